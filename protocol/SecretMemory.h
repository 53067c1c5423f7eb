#pragma once

#include <cstddef>
#include <string>
#include <utility>

// Zeroes memory that held the card key, in a way the compiler may not drop as a dead store.
void WipeMemory(void* pMemory, size_t nBytes);
// The whole buffer of the string, past its size up to its capacity, then empties it.
void WipeText(std::string& text);

// Runs a wipe when the scope ends, by a return or an exception alike.
template <typename Wipe> class CWipeOnExit {
public:
    explicit CWipeOnExit(Wipe wipe) : m_wipe(std::move(wipe)) {}
    ~CWipeOnExit() { m_wipe(); }
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;

private:
    Wipe m_wipe;
};
