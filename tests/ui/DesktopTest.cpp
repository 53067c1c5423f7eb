#include <map>
#include <set>
#include <tuple>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/BuiltProgram.h"
#include "tests/ui/DropDownCheck.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"

// What only a real X server shows (run by on-xvfb.sh): the program starting on it, the four
// block and page lists dropped down in every style Qt has, each as tall as the template's
// dropped-down list, beneath its field; and, on an accessibility bus of its own
// (with-a11y-bus.sh), the connected window as assistive tools read it.
class CDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void programStartsOnTheDisplay();
    void dropsDownAsTallAsTheTemplateSays_data();
    void dropsDownAsTallAsTheTemplateSays();
    void readsEveryControlOverTheAccessibilityBus();
    void tellsEachEntryAClosedListMovesToOverTheBus();

private:
    // Skips the case where no accessibility bus was started (with-a11y-bus.sh); fails so in CI.
    static bool HasAccessibilityBus();
    // Connected, with the keyboard.
    static bool ShowConnectedWindow(CReaderDialogFixture& fixture);
    // read-a11y-tree.py, on this process, with the arguments before its id.
    static void StartAccessibilityReader(QProcess& reader, QStringList arguments);
};

namespace {
// One control as the accessibility bus gives it in the connected window, with the settings
// that readsEveryControlOverTheAccessibilityBus makes. Names and captions are the Chinese
// window's.
struct CAccessibleControl {
    int nID;
    const char* pszRole;
    const char* pszName;
    const char* pszValue;      // a number's value, a text's content, "checked"
    const char* pszLabelledBy; // the label's name, or ""
    const char* pszGroup;      // the group box it is in, or the window's title
    bool bTabStop;
};

constexpr const char* s_pszWindow = "TK318 Config-CN";

const CAccessibleControl s_aAccessibleControls[] = {
    // clang-format off
    {IDC_CONNECT,                "push button",  "连接",           "",             "",              s_pszWindow, true},
    {IDC_EXIT,                   "push button",  "退出",           "",             "",              s_pszWindow, true},
    {IDC_READ_CARD_NUMBER,       "check box",    "读卡号",         "",             "",              "卡号选项",  true},
    {IDC_DIRECTION_FORWARD,      "radio button", "顺方向读卡号",   "checked",      "",              "卡号选项",  true},
    {IDC_DIRECTION_REVERSE,      "radio button", "反方向读卡号",   "",             "",              "卡号选项",  false},
    {IDC_FORMAT_HEX,             "radio button", "十六进制",       "",             "",              "卡号选项",  false},
    {IDC_FORMAT_DECIMAL,         "radio button", "十进制",         "checked",      "",              "卡号选项",  true},
    {IDC_READ_DATA,              "check box",    "读出数据",       "checked",      "",              "数据选项",  true},
    {IDC_ULTRALIGHT_START_LABEL, "label",        "开始页(0-15)",   "",             "",              "数据选项",  false},
    {IDC_ULTRALIGHT_START,       "combo box",    "开始页(0-15)",   "0",            "开始页(0-15)",  "数据选项",  true},
    {IDC_ULTRALIGHT_STOP_LABEL,  "label",        "停止页(0-15)",   "",             "",              "数据选项",  false},
    {IDC_ULTRALIGHT_STOP,        "combo box",    "停止页(0-15)",   "15",           "停止页(0-15)",  "数据选项",  true},
    {IDC_MIFARE_START_LABEL,     "label",        "开始块(0-255)",  "",             "",              "数据选项",  false},
    {IDC_MIFARE_START,           "combo box",    "开始块(0-255)",  "0",            "开始块(0-255)", "数据选项",  true},
    {IDC_MIFARE_STOP_LABEL,      "label",        "停止块(0-255)",  "",             "",              "数据选项",  false},
    {IDC_MIFARE_STOP,            "combo box",    "停止块(0-255)",  "200",          "停止块(0-255)", "数据选项",  true},
    {IDC_KEY_A,                  "radio button", "KeyA",           "",             "",              "数据选项",  false},
    {IDC_KEY_B,                  "radio button", "KeyB",           "checked",      "",              "数据选项",  true},
    {IDC_KEY,                    "text",         "密钥",           "a0b1c2d3e4f5", "",              "数据选项",  true},
    {IDC_SET,                    "push button",  "设置",           "",             "",              s_pszWindow, true},
    {IDC_PROGRESS,               "progress bar", "进度",           "0",            "",              s_pszWindow, false},
    // clang-format on
};

// Controls that the window keeps but never shows: none of them is on the bus.
const char* const s_apszUnseen[] = {"获得波特率", "设置波特率", "波特率"};
} // namespace

void CDesktopTest::programStartsOnTheDisplay() {
    QProcess app;
    StartBuiltProgram(app, QStringLiteral(TK318_CONFIG_EXECUTABLE), {});
    QVERIFY(app.waitForStarted());
    // Its dialog waits for the user; a failed start would have ended it by now.
    QVERIFY(!app.waitForFinished(2000));
    app.kill();
    QVERIFY(app.waitForFinished());
    const QByteArray abError = app.readAllStandardError();
    QVERIFY2(!abError.contains("tk318-config:"), abError.constData());
}

void CDesktopTest::dropsDownAsTallAsTheTemplateSays_data() {
    QTest::addColumn<QString>("strStyle");
    QTest::addColumn<int>("nID");
    QTest::addColumn<int>("nCurrent"); // the entry selected as the list drops down
    for (const QString& strStyle : QStyleFactory::keys()) {
        for (int nID : {IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP})
            for (int nCurrent : {0, 15})
                QTest::addRow("%s %d at %d", qPrintable(strStyle), nID, nCurrent)
                    << strStyle << nID << nCurrent;
        for (int nID : {IDC_MIFARE_START, IDC_MIFARE_STOP})
            for (int nCurrent : {0, 200, 255})
                QTest::addRow("%s %d at %d", qPrintable(strStyle), nID, nCurrent)
                    << strStyle << nID << nCurrent;
    }
}

void CDesktopTest::dropsDownAsTallAsTheTemplateSays() {
    QFETCH(QString, strStyle);
    QFETCH(int, nID);
    QFETCH(int, nCurrent);
    QApplication::setStyle(strStyle);
    EmulatedHidBackend backend;
    CTestVorentaDlg dlg(backend);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.EnableDeviceControls(true);
    CheckDropsDownAsTheTemplateSays(dlg, nID, nCurrent);
}

bool CDesktopTest::HasAccessibilityBus() {
    if (!qEnvironmentVariableIsEmpty("TK318_A11Y_BUS"))
        return true;
    if (qgetenv("CI") == "true")
        QTest::qFail("no accessibility bus (at-spi2-core, dbus, python3-pyatspi)", __FILE__,
                     __LINE__);
    else
        QTest::qSkip("no accessibility bus (at-spi2-core, dbus, python3-pyatspi)", __FILE__,
                     __LINE__);
    return false;
}

bool CDesktopTest::ShowConnectedWindow(CReaderDialogFixture& fixture) {
    if (!fixture.ShowConnected())
        return false;
    fixture.m_pDlg->activateWindow();
    return QTest::qWaitForWindowActive(fixture.m_pDlg.get());
}

void CDesktopTest::StartAccessibilityReader(QProcess& reader, QStringList arguments) {
    arguments.prepend(QStringLiteral(TK318_A11Y_READER));
    arguments << QString::number(QCoreApplication::applicationPid());
    reader.start(QStringLiteral("/usr/bin/python3"), arguments);
}

void CDesktopTest::readsEveryControlOverTheAccessibilityBus() {
    if (!HasAccessibilityBus())
        return;
    CReaderDialogFixture fixture;
    QVERIFY(ShowConnectedWindow(fixture));
    CVorentaDlg& dlg = *fixture.m_pDlg;
    const auto item = [&dlg](int nID) { return dlg.GetDlgItem(nID); };
    static_cast<QAbstractButton*>(item(IDC_FORMAT_DECIMAL))->setChecked(true);
    static_cast<QAbstractButton*>(item(IDC_KEY_B))->setChecked(true);
    static_cast<QAbstractButton*>(item(IDC_READ_DATA))->setChecked(true);
    static_cast<QComboBox*>(item(IDC_ULTRALIGHT_STOP))->setCurrentIndex(15);
    static_cast<QComboBox*>(item(IDC_MIFARE_STOP))->setCurrentIndex(200);
    static_cast<QLineEdit*>(item(IDC_KEY))->setText(QStringLiteral("a0b1c2d3e4f5"));

    // The reader is another process: this one's event loop answers it while it reads.
    QProcess reader;
    StartAccessibilityReader(reader, {});
    QVERIFY(reader.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 30000);
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());

    // (role, name) -> (value, labelled by, group)
    std::map<std::pair<QString, QString>, std::tuple<QString, QString, QString>> mapRead;
    for (const QString& strLine : QString::fromUtf8(reader.readAllStandardOutput()).split('\n')) {
        const QStringList fields = strLine.split('\t');
        if (fields.size() == 5)
            mapRead[{fields[0], fields[1]}] = {fields[2], fields[3], fields[4]};
    }
    for (const CAccessibleControl& control : s_aAccessibleControls) {
        const QString strControl = QString::number(control.nID);
        const auto it = mapRead.find({control.pszRole, QString::fromUtf8(control.pszName)});
        QVERIFY2(it != mapRead.end(), qPrintable(strControl));
        const auto& [strValue, strLabelledBy, strGroup] = it->second;
        QVERIFY2(strValue == QString::fromUtf8(control.pszValue),
                 qPrintable(strControl + ": " + strValue));
        QVERIFY2(strLabelledBy == QString::fromUtf8(control.pszLabelledBy),
                 qPrintable(strControl + ": " + strLabelledBy));
        QVERIFY2(strGroup == QString::fromUtf8(control.pszGroup),
                 qPrintable(strControl + ": " + strGroup));
    }
    for (const auto& [key, read] : mapRead)
        for (const char* pszUnseen : s_apszUnseen)
            QVERIFY2(key.second != QString::fromUtf8(pszUnseen), pszUnseen);

    // Once round the window with Tab, from 退出: each tab stop once, nothing else.
    item(IDC_EXIT)->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> setVisited;
    for (size_t i = 0; i < std::size(s_aAccessibleControls); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        setVisited.insert(QApplication::focusWidget());
    }
    for (const CAccessibleControl& control : s_aAccessibleControls)
        QVERIFY2(setVisited.count(item(control.nID)) == (control.bTabStop ? 1u : 0u),
                 qPrintable(QString::number(control.nID)));
}

void CDesktopTest::tellsEachEntryAClosedListMovesToOverTheBus() {
    if (!HasAccessibilityBus())
        return;
    CReaderDialogFixture fixture;
    QVERIFY(ShowConnectedWindow(fixture));
    CVorentaDlg& dlg = *fixture.m_pDlg;
    auto* pList = static_cast<QComboBox*>(dlg.GetDlgItem(IDC_MIFARE_STOP));
    pList->setFocus(Qt::TabFocusReason);

    QProcess listener;
    StartAccessibilityReader(listener, {QStringLiteral("--listen")});
    QVERIFY(listener.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), 10000);
    QCOMPARE(listener.readLine().trimmed(), QByteArray("ready"));
    // The program learns of a new listener through the registry's signal, in its own time: keys
    // are pressed until it tells of the first, and from then on of each.
    for (int i = 0; i < 20 && !listener.canReadLine(); ++i) {
        QTest::keyClick(pList, Qt::Key_Down);
        if (QTest::qWaitFor([&listener] { return listener.canReadLine(); }, 500))
            break;
    }
    QVERIFY(listener.canReadLine());
    // Told of in order: the last of those is of the entry the list is at.
    const QString strAt = QStringLiteral("\t%1").arg(pList->currentIndex());
    const auto readsLineEndingWith = [&listener](const QString& strEnd) {
        return QTest::qWaitFor(
            [&] {
                return listener.canReadLine() &&
                       QString::fromUtf8(listener.readLine()).trimmed().endsWith(strEnd);
            },
            5000);
    };
    QVERIFY(readsLineEndingWith(strAt));

    const int nFrom = pList->currentIndex();
    for (const auto& [nKey, nEntry] :
         {std::pair{Qt::Key_Down, nFrom + 1}, std::pair{Qt::Key_Down, nFrom + 2},
          std::pair{Qt::Key_Up, nFrom + 1}}) {
        QTest::keyClick(pList, nKey);
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), 5000);
        QCOMPARE(QString::fromUtf8(listener.readLine()).trimmed(),
                 QStringLiteral("combo box\t停止块(0-255)\t%1").arg(nEntry));
    }
    listener.closeWriteChannel();
    QVERIFY(listener.waitForFinished());
}

UI_TEST_MAIN(CDesktopTest)
#include "DesktopTest.moc"
