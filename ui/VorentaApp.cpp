#include "ui/VorentaApp.h"

#include <cstdio>
#include <memory>

#include <QApplication>

#include "device/EmulatedHidBackend.h"
#include "device/HidBackend.h"
#include "ui/AppCommandLine.h"
#include "ui/UiLanguage.h"
#include "ui/VorentaDlg.h"
#include "ui/WaylandClientRace.h"
#include "ui/WindowSystemStart.h"

CVorentaApp::CVorentaApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

bool CVorentaApp::InitInstance() {
    const CAppCommandLine commandLine = ReadAppCommandLine(m_argc, m_argv);
    if (commandLine.nExitCode) {
        m_nExitCode = *commandLine.nExitCode;
        return false;
    }
    if (!HasDisplay(m_argc, m_argv)) {
        std::fputs("tk318-config: no display to open the window on (DISPLAY is not set)\n", stderr);
        m_nExitCode = 1;
        return false;
    }

    AvoidWaylandClientRace(m_argc, m_argv);
    // A display that cannot be opened is told of in one line, and the exit status is 1.
    std::unique_ptr<QApplication> pApplication;
    {
        const CWindowSystemStart start(DescribeDisplay(m_argc, m_argv));
        pApplication = std::make_unique<QApplication>(m_argc, m_argv);
    }
    // The application's name stays Qt's: the executable's file name, which captions the
    // data-exchange prompt.
    QApplication::setApplicationVersion(QStringLiteral(TK318_VERSION));
    // Wayland finds the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TK318_APP_ID));

    // Chosen before the dialog is built, which translates its texts as it makes its controls.
    const CUiTranslation translation(UserUiLanguages(commandLine.strLanguages));

    // An emulated reader is attached from the start, as a real one that is plugged in.
    std::unique_ptr<EmulatedHidBackend> pEmulated;
    if (commandLine.bEmulate) {
        pEmulated = std::make_unique<EmulatedHidBackend>();
        pEmulated->AttachReader();
    }
    CVorentaDlg dlg(pEmulated ? *pEmulated : HidBackend::System());
    // The program ends here, when the dialog has.
    dlg.exec();
    return false;
}
