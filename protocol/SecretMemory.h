#pragma once

#include <cstddef>
#include <string>

// Zeroes memory that held the card key, in a way the compiler may not drop as a dead store.
void WipeMemory(void* pMemory, size_t nBytes);
// The whole buffer of the string, past its size up to its capacity, then empties it.
void WipeText(std::string& text);
