#include "ui/WaylandClientRace.h"

#include <cstdio>
#include <cstring>

#include <QLibraryInfo>
#include <QtGlobal>

bool QtCarriesWaylandClientRace(const QVersionNumber& qtVersion) {
    // The first Qt whose Wayland client guards the frame callback on both threads.
    static const QVersionNumber s_firstMendedQt(6, 4, 3);
    return qtVersion < s_firstMendedQt;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
namespace {
// Qt takes its options with one dash or two.
bool HasArgument(int argc, char** argv, const char* pszOption) {
    for (int i = 1; i < argc; ++i) {
        const char* pszArgument = argv[i];
        if (pszArgument[0] == '-' && pszArgument[1] == '-')
            ++pszArgument;
        if (std::strcmp(pszArgument, pszOption) == 0)
            return true;
    }
    return false;
}
} // namespace
#endif

bool ShouldStartOnXWayland(const QVersionNumber& qtVersion, int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!QtCarriesWaylandClientRace(qtVersion) || HasArgument(argc, argv, "-platform") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    // Qt takes a session of this type to Wayland; XWayland gives it the display named here.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           !qEnvironmentVariableIsEmpty("DISPLAY");
#else
    (void)qtVersion;
    (void)argc;
    (void)argv;
    return false;
#endif
}

void AvoidWaylandClientRace(int argc, char** argv) {
    const QVersionNumber qtVersion = QLibraryInfo::version();
    if (!ShouldStartOnXWayland(qtVersion, argc, argv))
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::fprintf(stderr,
                 "tk318-config: Qt %s can abort on Wayland as a window closes; starting on "
                 "XWayland (QT_QPA_PLATFORM=wayland starts on Wayland)\n",
                 qPrintable(qtVersion.toString()));
}
