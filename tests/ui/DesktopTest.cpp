#include <array>
#include <map>
#include <optional>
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
#include "ui/UiLanguage.h"

// What only a real X server shows (run by on-xvfb.sh): the program starting on it, the four
// block and page lists dropped down in every style Qt has, each as tall as the template's
// dropped-down list, beneath its field; and, on an accessibility bus of its own
// (with-a11y-bus.sh), the connected window as assistive tools read it, in Chinese and in English.
class CDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void programStartsOnTheDisplay();
    void dropsDownAsTallAsTheTemplateSays_data();
    void dropsDownAsTallAsTheTemplateSays();
    void readsEveryControlOverTheAccessibilityBus_data();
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
enum { CHINESE, ENGLISH, LANGUAGES };
using CNames = std::array<const char*, LANGUAGES>;

// One control as the accessibility bus gives it in the connected window, with the settings
// that readsEveryControlOverTheAccessibilityBus makes, in the Chinese window and in the English
// one.
struct CAccessibleControl {
    int nID; // IDC_STATIC: a group box
    const char* pszRole;
    const char* pszValue; // a number's value, a text's content, "checked"
    bool bTabStop;
    CNames names;
    CNames group;      // the group box it is in, or the window's title
    CNames labelledBy; // the names of what labels it: its label, a titled group box; or ""
};

// The group boxes' names, and the window's title, in both windows.
constexpr CNames s_window = {"TK318 Config-CN", "TK318 Config-CN"};
constexpr CNames s_cardNumber = {"卡号选项", "Card-number options"};
constexpr CNames s_direction = {"卡号方向", "Card-number byte order"};
constexpr CNames s_format = {"卡号进制", "Card-number digits"};
constexpr CNames s_data = {"数据选项", "Data options"};
constexpr CNames s_ultralight = {"Ultralight", "Ultralight pages"};
constexpr CNames s_mifare = {"Mifare 1k / 4k", "Mifare 1k / 4k blocks"};
constexpr CNames s_none = {"", ""};

const CAccessibleControl s_aAccessibleControls[] = {
    // clang-format off
    {IDC_CONNECT,                "push button",  "",             true,  {"连接", "Connect"},                s_window,     s_none},
    {IDC_EXIT,                   "push button",  "",             true,  {"退出", "Exit"},                   s_window,     s_none},
    {IDC_STATIC,                 "panel",        "",             false, s_cardNumber,                       s_window,     s_none},
    {IDC_READ_CARD_NUMBER,       "check box",    "",             true,  {"读卡号", "Read card number"},     s_cardNumber, s_none},
    {IDC_STATIC,                 "panel",        "",             false, s_direction,                        s_cardNumber, s_none},
    {IDC_DIRECTION_FORWARD,      "radio button", "checked",      true,  {"顺方向读卡号", "Forward order"},  s_direction,  s_none},
    {IDC_DIRECTION_REVERSE,      "radio button", "",             false, {"反方向读卡号", "Reverse order"},  s_direction,  s_none},
    {IDC_STATIC,                 "panel",        "",             false, s_format,                           s_cardNumber, s_none},
    {IDC_FORMAT_HEX,             "radio button", "",             false, {"十六进制", "Hex"},                s_format,     s_none},
    {IDC_FORMAT_DECIMAL,         "radio button", "checked",      true,  {"十进制", "Decimal"},              s_format,     s_none},
    {IDC_STATIC,                 "panel",        "",             false, s_data,                             s_window,     s_none},
    {IDC_READ_DATA,              "check box",    "checked",      true,  {"读出数据", "Read out data"},      s_data,       s_none},
    {IDC_STATIC,                 "panel",        "",             false, s_ultralight,                       s_data,       s_none},
    {IDC_ULTRALIGHT_START_LABEL, "label",        "",             false, {"开始页(0-15)", "Start (0-15)"},   s_ultralight, s_ultralight},
    {IDC_ULTRALIGHT_START,       "combo box",    "0",            true,  {"开始页(0-15)", "Start (0-15)"},   s_ultralight, {"开始页(0-15),Ultralight", "Start (0-15),Ultralight pages"}},
    {IDC_ULTRALIGHT_STOP_LABEL,  "label",        "",             false, {"停止页(0-15)", "Stop (0-15)"},    s_ultralight, s_ultralight},
    {IDC_ULTRALIGHT_STOP,        "combo box",    "15",           true,  {"停止页(0-15)", "Stop (0-15)"},    s_ultralight, {"停止页(0-15),Ultralight", "Stop (0-15),Ultralight pages"}},
    {IDC_STATIC,                 "panel",        "",             false, s_mifare,                           s_data,       s_none},
    {IDC_MIFARE_START_LABEL,     "label",        "",             false, {"开始块(0-255)", "Start (0-255)"}, s_mifare,     s_mifare},
    {IDC_MIFARE_START,           "combo box",    "0",            true,  {"开始块(0-255)", "Start (0-255)"}, s_mifare,     {"开始块(0-255),Mifare 1k / 4k", "Start (0-255),Mifare 1k / 4k blocks"}},
    {IDC_MIFARE_STOP_LABEL,      "label",        "",             false, {"停止块(0-255)", "Stop (0-255)"},  s_mifare,     s_mifare},
    {IDC_MIFARE_STOP,            "combo box",    "200",          true,  {"停止块(0-255)", "Stop (0-255)"},  s_mifare,     {"停止块(0-255),Mifare 1k / 4k", "Stop (0-255),Mifare 1k / 4k blocks"}},
    {IDC_KEY_A,                  "radio button", "",             false, {"KeyA", "KeyA"},                   s_mifare,     s_mifare},
    {IDC_KEY_B,                  "radio button", "checked",      true,  {"KeyB", "KeyB"},                   s_mifare,     s_mifare},
    {IDC_KEY,                    "text",         "a0b1c2d3e4f5", true,  {"密钥", "Key"},                    s_mifare,     s_mifare},
    {IDC_SET,                    "push button",  "",             true,  {"设置", "Set"},                    s_window,     s_none},
    {IDC_PROGRESS,               "progress bar", "0",            false, {"进度", "Progress"},               s_window,     s_none},
    // clang-format on
};

// Controls that the window keeps but never shows: none of them is on the bus.
const char* const s_apszUnseen[LANGUAGES][3] = {{"获得波特率", "设置波特率", "波特率"},
                                                {"Get baud rate", "Set baud rate", "Baud rate"}};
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

void CDesktopTest::readsEveryControlOverTheAccessibilityBus_data() {
    QTest::addColumn<int>("nLanguage");
    QTest::newRow("Chinese") << int(CHINESE);
    QTest::newRow("English") << int(ENGLISH);
}

void CDesktopTest::readsEveryControlOverTheAccessibilityBus() {
    QFETCH(int, nLanguage);
    if (!HasAccessibilityBus())
        return;
    std::optional<CUiTranslation> translation;
    if (nLanguage == ENGLISH)
        translation.emplace(QStringList{QStringLiteral("en")});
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

    struct CRead {
        QString strValue, strLabelledBy, strParent;
    };
    std::map<std::pair<QString, QString>, CRead> mapRead; // by role and name
    std::map<QString, std::set<QString>> mapChildren;     // names by their parent's name
    for (const QString& strLine : QString::fromUtf8(reader.readAllStandardOutput()).split('\n')) {
        const QStringList fields = strLine.split('\t');
        if (fields.size() != 8)
            continue;
        // A well-formed tree: each object tells the parent it was found under, and its place.
        QVERIFY2(fields[5] == fields[4] && fields[7] == fields[6], qPrintable(strLine));
        mapRead[{fields[0], fields[1]}] = {fields[2], fields[3], fields[4]};
        mapChildren[fields[4]].insert(fields[1]);
    }
    std::map<QString, std::set<QString>> mapTableChildren;
    for (const CAccessibleControl& control : s_aAccessibleControls) {
        const QString strName = QString::fromUtf8(control.names[nLanguage]);
        const QString strControl = QStringLiteral("%1 %2").arg(control.nID).arg(strName);
        const auto it = mapRead.find({control.pszRole, strName});
        QVERIFY2(it != mapRead.end(), qPrintable(strControl));
        const CRead& read = it->second;
        QVERIFY2(read.strValue == QString::fromUtf8(control.pszValue),
                 qPrintable(strControl + ": " + read.strValue));
        QVERIFY2(read.strLabelledBy == QString::fromUtf8(control.labelledBy[nLanguage]),
                 qPrintable(strControl + ": " + read.strLabelledBy));
        const QString strGroup = QString::fromUtf8(control.group[nLanguage]);
        QVERIFY2(read.strParent == strGroup, qPrintable(strControl + ": " + read.strParent));
        mapTableChildren[strGroup].insert(strName);
    }
    // Each group box holds what the table puts in it, and nothing else.
    for (const auto& [strGroup, setChildren] : mapTableChildren)
        if (strGroup != QString::fromUtf8(s_window[nLanguage]))
            QCOMPARE(mapChildren[strGroup], setChildren);
    for (const auto& [key, read] : mapRead)
        for (const char* pszUnseen : s_apszUnseen[nLanguage])
            QVERIFY2(key.second != QString::fromUtf8(pszUnseen), pszUnseen);

    // Once round the window with Tab, from Exit: each tab stop once, nothing else.
    item(IDC_EXIT)->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> setVisited;
    for (size_t i = 0; i < std::size(s_aAccessibleControls); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        setVisited.insert(QApplication::focusWidget());
    }
    for (const CAccessibleControl& control : s_aAccessibleControls)
        if (control.nID != IDC_STATIC)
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
