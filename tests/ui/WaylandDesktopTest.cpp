#include <functional>
#include <memory>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/BuiltProgram.h"
#include "tests/ui/CompositorKeys.h"
#include "tests/ui/DropDownCheck.h"
#include "tests/ui/LastFrameHold.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"
#include "ui/WaylandClientRace.h"

// What only a Wayland compositor shows (run by on-wayland.sh, on sway): the program's window as
// the compositor sees it, a list dropped down beneath its field, keys typed into an open list,
// and the box that says no reader was found. Keys are typed through the compositor (wtype), as a
// user's are: which surface gets the keyboard is the compositor's choice, and that is what is
// under test. On a Qt whose Wayland client races, a window is hidden only once its last frame
// has been shown, and it draws no other before it goes (HoldLastFrameUntilHidden).
class CWaylandDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void showsAFixedWindowNamedAsItsDesktopEntry();
    void startsOnXWaylandWhereQtWouldAbortOnWayland();
    void dropsDownBeneathItsField_data();
    void dropsDownBeneathItsField();
    void keysInAnOpenListLeaveTheWindowOpen_data();
    void keysInAnOpenListLeaveTheWindowOpen();
    void noDeviceBoxIsModalOverTheWindow();

private:
    // Shows the dialog on the emulated backend, until the compositor has given it the keyboard.
    bool ShowDialog();

    EmulatedHidBackend m_backend;
    std::unique_ptr<CTestVorentaDlg> m_pDlg;
};

// The compositor's windows (sway's views), each with its app_id, title ("name"), geometry and
// focus, as swaymsg gives them.
static QJsonArray SwayViews() {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {"-r", "-t", "get_tree"});
    if (!swaymsg.waitForFinished() || swaymsg.exitStatus() != QProcess::NormalExit ||
        swaymsg.exitCode() != 0) {
        qWarning("swaymsg get_tree failed (%s, exit code %d): %s",
                 qPrintable(swaymsg.errorString()), swaymsg.exitCode(),
                 swaymsg.readAllStandardError().constData());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("swaymsg get_tree gave no tree: %s", qPrintable(error.errorString()));
        return {};
    }
    QJsonArray views;
    const std::function<void(const QJsonObject&)> collect = [&](const QJsonObject& node) {
        if (node.contains(QStringLiteral("shell")))
            views.append(node);
        for (const char* pszNodes : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(pszNodes)).toArray())
                collect(child.toObject());
    };
    collect(tree.object());
    return views;
}

static QJsonObject SwayView(const QString& strKey, const QString& strValue) {
    for (const QJsonValue& view : SwayViews()) {
        if (view.toObject().value(strKey).toString() == strValue)
            return view.toObject();
    }
    return {};
}

// Waits for the compositor to list a window, and keeps its answer: asked again, sway could be
// slow to answer (swaymsg gives up after 3 s), and a lost answer would read as no window.
static bool WaitForSwayView(const QString& strKey, const QString& strValue, QJsonObject& view) {
    return QTest::qWaitFor(
        [&] {
            view = SwayView(strKey, strValue);
            return !view.isEmpty();
        },
        15000);
}

void CWaylandDesktopTest::cleanup() {
    if (m_pDlg && m_pDlg->isVisible())
        QVERIFY(HoldLastFrameUntilHidden(m_pDlg.get()));
    m_pDlg.reset();
}

static bool IsFocused(const QString& strTitle) {
    return SwayView(QStringLiteral("name"), strTitle).value(QStringLiteral("focused")).toBool();
}

bool CWaylandDesktopTest::ShowDialog() {
    m_pDlg = std::make_unique<CTestVorentaDlg>(m_backend);
    m_pDlg->show();
    return QTest::qWaitForWindowExposed(m_pDlg.get()) &&
           QTest::qWaitFor([this] { return IsFocused(m_pDlg->windowTitle()); });
}

void CWaylandDesktopTest::showsAFixedWindowNamedAsItsDesktopEntry() {
    const QString strDesktopFile = qEnvironmentVariable("TK318_DESKTOP_FILE");
    QFile desktopFile(strDesktopFile);
    QVERIFY2(desktopFile.open(QIODevice::ReadOnly), qPrintable(strDesktopFile));
    QString strName;
    for (const QByteArray& abLine : desktopFile.readAll().split('\n')) {
        if (abLine.startsWith("Name="))
            strName = QString::fromUtf8(abLine.mid(5));
    }
    const QString strAppId = QFileInfo(strDesktopFile).completeBaseName();

    QProcess app;
    StartBuiltProgram(app, qEnvironmentVariable("TK318_CONFIG_EXECUTABLE"), {});
    QVERIFY(app.waitForStarted());
    QJsonObject view;
    QVERIFY2(WaitForSwayView(QStringLiteral("app_id"), strAppId, view), qPrintable(strAppId));
    QCOMPARE(view.value(QStringLiteral("name")).toString(), strName);
    // sway floats a window whose least and greatest sizes are the same.
    QCOMPARE(view.value(QStringLiteral("type")).toString(), QStringLiteral("floating_con"));
    const QJsonObject size = view.value(QStringLiteral("geometry")).toObject();
    QVERIFY(size.value(QStringLiteral("width")).toInt() > 0);

    // Asked to take another size, the window keeps its own.
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("[app_id=\"%1\"]").arg(strAppId),
                                              "resize", "set", "1000", "800"});
    QVERIFY(swaymsg.waitForFinished());
    QCOMPARE(swaymsg.exitCode(), 0);
    QTest::qWait(1000);
    view = SwayView(QStringLiteral("app_id"), strAppId);
    QCOMPARE(view.value(QStringLiteral("geometry")).toObject(), size);
    QVERIFY(app.state() == QProcess::Running);
    app.kill();
    QVERIFY(app.waitForFinished());
    const QByteArray abError = app.readAllStandardError();
    QVERIFY2(!abError.contains("tk318-config:"), abError.constData());
}

// Left to choose its window system in a Wayland session with XWayland, tk318-config takes
// XWayland on a Qt whose Wayland client can abort as a window closes, and says so.
void CWaylandDesktopTest::startsOnXWaylandWhereQtWouldAbortOnWayland() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "on-wayland.sh --xwayland gives DISPLAY");
    const bool bXWayland = QtCarriesWaylandClientRace(QLibraryInfo::version());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    QProcess app;
    app.setProcessEnvironment(environment);
    StartBuiltProgram(app, qEnvironmentVariable("TK318_CONFIG_EXECUTABLE"), {});
    QVERIFY(app.waitForStarted());
    const QString strTitle = QStringLiteral("TK318 Config-CN");
    QJsonObject view;
    QVERIFY2(WaitForSwayView(QStringLiteral("name"), strTitle, view), qPrintable(strTitle));
    QCOMPARE(view.value(QStringLiteral("shell")).toString(),
             bXWayland ? QStringLiteral("xwayland") : QStringLiteral("xdg_shell"));
    app.kill();
    QVERIFY(app.waitForFinished());
    const QByteArray abError = app.readAllStandardError();
    QCOMPARE(abError.contains("starting on XWayland (QT_QPA_PLATFORM=wayland starts on Wayland)"),
             bXWayland);
}

void CWaylandDesktopTest::dropsDownBeneathItsField_data() {
    QTest::addColumn<int>("nID");
    QTest::addColumn<int>("nCurrent"); // the entry selected as the list drops down
    for (int nID : {IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP})
        QTest::addRow("%d at 15", nID) << nID << 15;
    for (int nID : {IDC_MIFARE_START, IDC_MIFARE_STOP})
        QTest::addRow("%d at 200", nID) << nID << 200;
}

void CWaylandDesktopTest::dropsDownBeneathItsField() {
    QFETCH(int, nID);
    QFETCH(int, nCurrent);
    QVERIFY(ShowDialog());
    m_pDlg->EnableDeviceControls(true);
    CheckDropsDownAsTheTemplateSays(*m_pDlg, nID, nCurrent);
}

void CWaylandDesktopTest::keysInAnOpenListLeaveTheWindowOpen_data() {
    QTest::addColumn<int>("nID");
    QTest::addColumn<QStringList>("keys"); // typed once F4 has opened the list; the last closes it
    QTest::addColumn<int>("nMoved");       // how far the choice moved
    for (int nID : {IDC_ULTRALIGHT_STOP, IDC_MIFARE_START}) {
        QTest::addRow("%d Escape", nID) << nID << QStringList{"Escape"} << 0;
        QTest::addRow("%d Down Down Escape", nID)
            << nID << QStringList{"Down", "Down", "Escape"} << 0;
        QTest::addRow("%d Down Down Enter", nID)
            << nID << QStringList{"Down", "Down", "Return"} << 2;
    }
}

void CWaylandDesktopTest::keysInAnOpenListLeaveTheWindowOpen() {
    QFETCH(int, nID);
    QFETCH(QStringList, keys);
    QFETCH(int, nMoved);
    QVERIFY(ShowDialog());
    m_pDlg->EnableDeviceControls(true);
    auto* pList = qobject_cast<QComboBox*>(m_pDlg->GetDlgItem(nID));
    pList->setCurrentIndex(5);
    pList->setFocus(Qt::TabFocusReason);
    QSignalSpy finished(m_pDlg.get(), &QDialog::finished);

    // The list is opened from the keyboard, as a user opens it: Qt makes a list opened by input a
    // popup that holds the compositor's keyboard grab (opened before any input, it would be a
    // window of its own). The last key closes it once it is shown with the others' moves.
    QWidget* pPopup = pList->view()->window();
    const int nDowns = static_cast<int>(keys.count(QStringLiteral("Down")));
    QVERIFY(TypeKeys(QStringList{QStringLiteral("F4")} + keys, [&] {
        return QTest::qWaitFor([pPopup] { return pPopup->isVisible(); }) &&
               QTest::qWaitForWindowExposed(pPopup) &&
               QTest::qWaitFor([&] { return pList->view()->currentIndex().row() == 5 + nDowns; }) &&
               HoldLastFrameUntilHidden(pPopup);
    }));
    QTRY_VERIFY(!pList->view()->isVisible());
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pDlg->isVisible());
    QCOMPARE(pList->currentIndex(), 5 + nMoved);
    // Closed, the list leaves the keys to the window: Enter, away from a push button, does
    // nothing there, and Escape ends it.
    QVERIFY(HoldLastFrameUntilHidden(m_pDlg.get()));
    QVERIFY(TypeKeys({"Return", "Escape"}));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.front().front().toInt(), int(QDialog::Rejected));
}

void CWaylandDesktopTest::noDeviceBoxIsModalOverTheWindow() {
    QVERIFY(ShowDialog());
    QSignalSpy finished(m_pDlg.get(), &QDialog::finished);
    bool bChecked = false;
    CMessageBoxWatcher watcher([&](const CMessageBoxWatcher::SeenBox& seen) {
        QMessageBox* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(pBox);
        QCOMPARE(pBox->text(), seen.strText);
        QVERIFY(pBox->windowModality() != Qt::NonModal);
        QCOMPARE(pBox->windowHandle()->transientParent(), m_pDlg->windowHandle());
        // The compositor has it over the window, with the keyboard: Enter answers the box and
        // leaves the window open.
        QVERIFY(QTest::qWaitFor([&] { return IsFocused(pBox->windowTitle()); }));
        QVERIFY(HoldLastFrameUntilHidden(pBox));
        QVERIFY(TypeKeys({"Return"}));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        bChecked = true;
    });
    watcher.Hold();
    qobject_cast<QPushButton*>(m_pDlg->GetDlgItem(IDC_CONNECT))->click();
    QVERIFY(bChecked);
    QCOMPARE(watcher.Seen().size(), size_t{1});
    QCOMPARE(watcher.Seen().front().strText, QStringLiteral("No device found."));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pDlg->isVisible());
}

UI_TEST_MAIN(CWaylandDesktopTest)
#include "WaylandDesktopTest.moc"
