#include "ui/WindowSystemStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace {
// Owns copies of its strings, because the context's pointers need not outlive the handler call.
struct CHeldMessage {
    QtMsgType nType;
    std::string strFile, strFunction, strCategory;
    int nLine;
    QString strText;
};

std::mutex s_mutex;
std::string s_strDisplay;
std::vector<CHeldMessage> s_vecHeld;
QtMessageHandler s_pfnPrevious = nullptr;

// The first platform Qt was to try whose plugin is not installed, as Qt names it in its warning;
// empty when every plugin was there.
std::string FindMissingPlatform() {
    static const QString strMissing = QStringLiteral("Could not find the Qt platform plugin \"");
    // Reads the held messages without locking: the caller already holds s_mutex, and locking it
    // twice would deadlock.
    for (const CHeldMessage& message : s_vecHeld) {
        const qsizetype nStart = message.strText.indexOf(strMissing);
        if (nStart < 0)
            continue;
        // For a text ending in plugin "wayland-egl" in "", nName is just past the opening quote
        // and the next quote ends the name, giving wayland-egl.
        const qsizetype nName = nStart + strMissing.size();
        return message.strText.mid(nName, message.strText.indexOf('"', nName) - nName)
            .toStdString();
    }
    return {};
}

void HoldMessage(QtMsgType nType, const QMessageLogContext& context, const QString& strText) {
    std::lock_guard lock(s_mutex);
    if (nType == QtFatalMsg) {
        // Qt's own lines would follow with an abort; nothing is left to tidy up.
        const std::string strPlatform = FindMissingPlatform();
        if (strPlatform.starts_with("wayland"))
            std::fprintf(
                stderr,
                "tk318-config: the display %s needs Qt's Wayland platform plugin, which is "
                "not installed (install qt6-wayland)\n",
                s_strDisplay.c_str());
        else if (!strPlatform.empty())
            std::fprintf(stderr, "tk318-config: Qt's \"%s\" platform plugin is not installed\n",
                         strPlatform.c_str());
        else
            std::fprintf(stderr, "tk318-config: could not open the display %s\n",
                         s_strDisplay.c_str());
        // _Exit runs no destructors or exit handlers, so the lock held here cannot block the way
        // out.
        std::_Exit(1);
    }
    // Qt may leave these pointers null, and a std::string must not be built from null.
    const auto text = [](const char* psz) { return std::string(psz ? psz : ""); };
    s_vecHeld.push_back({nType, text(context.file), text(context.function), text(context.category),
                         context.line, strText});
}

// The value of Qt's option "-name", which Qt also takes as "--name".
const char* ArgumentValue(int argc, char** argv, const char* pszOption) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* pszArgument = std::strncmp(argv[i], "--", 2) == 0 ? argv[i] + 1 : argv[i];
        if (std::strcmp(pszArgument, pszOption) == 0)
            return argv[i + 1];
    }
    return nullptr;
}

const char* NonEmpty(const char* psz) {
    return psz && *psz ? psz : nullptr;
}
} // namespace

bool HasDisplay(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (ArgumentValue(argc, argv, "-platform") || ArgumentValue(argc, argv, "-display"))
        return true;
    for (const char* pszVariable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (NonEmpty(std::getenv(pszVariable)))
            return true;
    }
    return false;
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}

std::string DescribeDisplay(int argc, char** argv) {
    if (const char* pszDisplay = ArgumentValue(argc, argv, "-display"))
        return pszDisplay;
    // The argument outranks the variable, as in Qt.
    const char* pszPlatform = ArgumentValue(argc, argv, "-platform");
    if (!pszPlatform)
        pszPlatform = NonEmpty(std::getenv("QT_QPA_PLATFORM"));
    // A platform may carry options after a colon.
    const std::string_view platform =
        pszPlatform ? std::string_view(pszPlatform).substr(0, std::strcspn(pszPlatform, ":"))
                    : std::string_view();
    const char* pszX = NonEmpty(std::getenv("DISPLAY"));
    const char* pszWayland = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (platform.starts_with("wayland") && pszWayland)
        return pszWayland;
    // With no platform chosen, DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0 give ":0", as X is tested
    // first.
    if ((platform.empty() || platform.starts_with("xcb")) && pszX)
        return pszX;
    if (platform.empty() && pszWayland)
        return pszWayland;
    return "of the \"" + std::string(platform) + "\" platform";
}

CWindowSystemStart::CWindowSystemStart(std::string strDisplay) {
    // Set before the handler goes in, since HoldMessage may read it from then on.
    s_strDisplay = std::move(strDisplay);
    s_pfnPrevious = qInstallMessageHandler(HoldMessage);
}

CWindowSystemStart::~CWindowSystemStart() {
    // Restored first, so that messages logged during the replay go straight out instead of being
    // held.
    qInstallMessageHandler(s_pfnPrevious);
    std::vector<CHeldMessage> vecHeld;
    {
        // The lock covers only the swap; the previous handler runs without it.
        std::lock_guard lock(s_mutex);
        vecHeld.swap(s_vecHeld);
    }
    for (const CHeldMessage& message : vecHeld) {
        const QMessageLogContext context(message.strFile.c_str(), message.nLine,
                                         message.strFunction.c_str(), message.strCategory.c_str());
        s_pfnPrevious(message.nType, context, message.strText);
    }
}
