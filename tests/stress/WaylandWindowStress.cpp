#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/CompositorKeys.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "ui/VorentaDlg.h"
#include "ui/WaylandClientRace.h"

// The window on a Wayland session, many times over, at a machine's speed: each run a process of
// its own that starts as tk318-config starts, connects to an emulated reader, opens a list (F4)
// and closes it with keys typed through the compositor in one burst, sets with the outcome box
// answered at once, unplugs and replugs the reader, and closes with Escape. Lists and boxes
// are hidden within a frame of their last paint, the moment at which Qt's Wayland client before
// 6.4.3 meets its race (an abort in libwayland).
// Run by on-wayland.sh --xwayland: first as tk318-config chooses the platform, then with
// QT_QPA_PLATFORM=wayland; prints a table of the runs and their aborts. Fails on any abort where
// the window system was left to tk318-config, and on any run that ends otherwise than with 0.
// usage: tk318_wayland_window_stress [RUNS]   (of each platform choice; default 200)
namespace {
constexpr int ROUNDS_PER_RUN = 3;

[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "tk318_wayland_window_stress: on %s, %s\n",
                 qPrintable(QGuiApplication::platformName()), pszWhat);
    std::exit(3);
}

// Counts the times a window is shown.
class CShowCounter : public QObject {
public:
    explicit CShowCounter(QWidget* pWindow) { pWindow->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* pEvent) override {
        m_nShown += pEvent->type() == QEvent::Show ? 1 : 0;
        return false;
    }
    int m_nShown = 0;
};

// A list drops down from a window that has the keyboard.
void WaitForKeyboard(const CVorentaDlg& dlg) {
    if (!QTest::qWaitFor([&dlg] { return QGuiApplication::focusWindow() == dlg.windowHandle(); }))
        Fail("the window did not get the keyboard");
}

// Waits until the dialog is the only window up, with Set as the reader leaves it.
void WaitForDialogAlone(const CVorentaDlg& dlg, bool bConnected) {
    if (!QTest::qWaitFor([&] {
            return QApplication::activeModalWidget() == &dlg &&
                   dlg.GetDlgItem(IDC_SET)->isEnabled() == bConnected;
        }))
        Fail(bConnected ? "the reader did not connect" : "the reader's removal was not shown");
}

void RunWindow(CVorentaDlg& dlg, EmulatedHidBackend& backend, EmulatedHidBackend::DeviceId id) {
    WaitForKeyboard(dlg);
    qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_CONNECT))->click();
    WaitForDialogAlone(dlg, true);
    // One list a run: the keyboard that types into it goes with its keys, and the window has
    // none until the next is made.
    const int anLists[] = {IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP, IDC_MIFARE_START,
                           IDC_MIFARE_STOP};
    const qint64 nRun = QCoreApplication::applicationPid();
    auto* pList = qobject_cast<QComboBox*>(dlg.GetDlgItem(anLists[nRun % 4]));
    pList->setFocus(Qt::TabFocusReason);
    const CShowCounter shown(pList->view()->window());
    // One burst, opened from the keyboard as a user opens it (so it is the popup a user gets):
    // the list dropped down, redrawn twice and closed before the compositor has shown it.
    if (!TypeKeys({"F4", "Down", "Down", nRun % 8 < 4 ? "Escape" : "Return"}) ||
        !QTest::qWaitFor([pList] { return !pList->view()->isVisible(); }))
        Fail("keys typed did not close a list");
    if (shown.m_nShown == 0)
        Fail("a list did not drop down");
    for (int nRound = 0; nRound < ROUNDS_PER_RUN; ++nRound) {
        // Returns once the outcome box has been answered.
        qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_SET))->click();
        backend.Detach(id);
        WaitForDialogAlone(dlg, false);
        id = backend.AttachReader();
        WaitForDialogAlone(dlg, true);
    }
    QTest::keyClick(&dlg, Qt::Key_Escape);
}

int RunOnce(int argc, char** argv) {
    AvoidWaylandClientRace(argc, argv);
    QApplication application(argc, argv);
    std::printf("%s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    EmulatedHidBackend backend;
    const EmulatedHidBackend::DeviceId id = backend.AttachReader();
    CVorentaDlg dlg(backend);
    const CMessageBoxWatcher watcher;
    QTimer::singleShot(0, &dlg, [&] { RunWindow(dlg, backend, id); });
    dlg.exec();
    return 0;
}

struct CTally {
    int nRuns = 0, nAborts = 0, nOtherFailures = 0;
};

// Runs this program once with the environment given; counts its ending under the platform it
// reported.
void RunChild(const QProcessEnvironment& environment, const QString& strChoice,
              std::map<QString, CTally>& tallies) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--once"});
    child.waitForFinished(60000);
    const QString strPlatform = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    CTally& tally = tallies[strChoice + " -> " + (strPlatform.isEmpty() ? "?" : strPlatform)];
    ++tally.nRuns;
    if (child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGABRT)
        ++tally.nAborts;
    else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ++tally.nOtherFailures;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argc, argv);
    QCoreApplication application(argc, argv);
    const int nRuns = argc > 1 ? std::atoi(argv[1]) : 200;

    QProcessEnvironment left = QProcessEnvironment::systemEnvironment();
    left.remove("QT_QPA_PLATFORM");
    left.insert("XDG_SESSION_TYPE", "wayland");
    QProcessEnvironment wayland = left;
    wayland.insert("QT_QPA_PLATFORM", "wayland");
    const QString strLeft = QStringLiteral("left to tk318-config");
    const QString strWayland = QStringLiteral("QT_QPA_PLATFORM=wayland");

    std::map<QString, CTally> tallies;
    for (int i = 0; i < nRuns; ++i) {
        RunChild(left, strLeft, tallies);
        RunChild(wayland, strWayland, tallies);
    }
    std::printf("Qt %s, %d runs of each\n\n| platform | runs | aborts | other failures |\n"
                "|---|---|---|---|\n",
                qVersion(), nRuns);
    bool bPassed = true;
    for (const auto& [strPlatform, tally] : tallies) {
        std::printf("| %s | %d | %d | %d |\n", qPrintable(strPlatform), tally.nRuns, tally.nAborts,
                    tally.nOtherFailures);
        bPassed = bPassed && tally.nOtherFailures == 0 &&
                  (tally.nAborts == 0 || !strPlatform.startsWith(strLeft));
    }
    return bPassed ? 0 : 1;
}
