#include "cli/CtlOutput.h"

#include <cerrno>
#include <cstring>

bool WriteOutput(std::ostream& out, std::ostream& err, std::string_view text) {
    errno = 0;
    if (out.write(text.data(), static_cast<std::streamsize>(text.size())) && out.flush())
        return true;
    const int error = errno;
    err << "tk318ctl: writing the output failed";
    if (error != 0)
        err << ": " << std::strerror(error);
    err << std::endl;
    return false;
}
