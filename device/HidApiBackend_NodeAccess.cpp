#include "device/HidApiBackend.h"

#include <fcntl.h>
#include <unistd.h>

// The kernel's own judgement, ACLs and all, with this process's effective ids, as an open uses.
bool CHidApiBackend::MayOpenDeviceNode(const std::string& strPath) {
    return ::faccessat(AT_FDCWD, strPath.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}
