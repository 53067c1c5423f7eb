#include "protocol/SecretMemory.h"

#include <string.h>

void WipeMemory(void* pMemory, size_t nBytes) {
    if (pMemory && nBytes > 0)
        explicit_bzero(pMemory, nBytes);
}

void WipeText(std::string& text) {
    // Growing up to the capacity never moves the buffer, so every byte it held is reached.
    text.resize(text.capacity());
    WipeMemory(text.data(), text.size());
    text.clear();
}
