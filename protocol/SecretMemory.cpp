#include "protocol/SecretMemory.h"

void WipeText(std::string& text) {
    // Growing up to the capacity never moves the buffer, so every byte it held is reached.
    text.resize(text.capacity());
    WipeMemory(text.data(), text.size());
    text.clear();
}
