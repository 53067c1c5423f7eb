#include "ui/VorentaApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

#include "device/HidBackend.h"
#include "ui/VorentaDlg.h"

// Qt aborts when it finds no window system to show on; we would rather say so and exit.
static bool HasDisplay(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    }
    for (const char* pszVariable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* pszValue = std::getenv(pszVariable);
        if (pszValue && *pszValue)
            return true;
    }
    return false;
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}

CVorentaApp::CVorentaApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

bool CVorentaApp::InitInstance() {
    if (!HasDisplay(m_argc, m_argv)) {
        std::fputs("tk318-config: no display to open the window on (DISPLAY is not set)\n", stderr);
        m_nExitCode = 1;
        return false;
    }

    QApplication application(m_argc, m_argv);
    // The application's name stays Qt's: the executable's file name, which captions the
    // data-exchange prompt.
    QApplication::setApplicationVersion(QStringLiteral(TK318_VERSION));
    // Wayland finds the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TK318_APP_ID));

    CVorentaDlg dlg(HidBackend::System());
    // The program ends here, when the dialog has.
    dlg.exec();
    return false;
}
