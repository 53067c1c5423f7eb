#include "protocol/SecretMemory.h"

#include <string.h>

void WipeMemory(void* pMemory, size_t nBytes) {
    if (pMemory && nBytes > 0)
        explicit_bzero(pMemory, nBytes);
}
