#include "protocol/SecretMemory.h"

#include <windows.h>

void WipeMemory(void* pMemory, size_t nBytes) {
    if (pMemory && nBytes > 0)
        SecureZeroMemory(pMemory, nBytes);
}
