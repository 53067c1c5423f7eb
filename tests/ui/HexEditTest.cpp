#include <algorithm>
#include <array>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/ui/UiTestMain.h"
#include "ui/HexEdit.h"

namespace {
const QString kClipboard = QStringLiteral("Zz:9");

// The text X11 gives with a key: a control character for Backspace, Delete and Ctrl+letter, the
// character itself for a printable key (a letter upper case only with Shift), none for the rest.
QString KeyText(QKeyCombination combination) {
    const int nKey = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (nKey == Qt::Key_Backspace)
        return QStringLiteral("\b");
    if (nKey == Qt::Key_Delete)
        return QStringLiteral("\x7f");
    if (nKey >= Qt::Key_A && nKey <= Qt::Key_Z) {
        if (modifiers & Qt::ControlModifier)
            return QChar(nKey - Qt::Key_A + 1);
        return QChar(modifiers & Qt::ShiftModifier ? nKey : nKey - Qt::Key_A + 'a');
    }
    if (nKey >= Qt::Key_Space && nKey <= Qt::Key_AsciiTilde)
        return QChar(nKey);
    return {};
}

// Clicks each key, written as QKeySequence writes it ("Shift+Left", "Num+5", "%"), modifier
// presses included.
void PressKeys(QWidget* pWidget, const QStringList& keys) {
    for (const QString& strKey : keys) {
        const QKeySequence sequence = QKeySequence::fromString(strKey);
        QVERIFY2(sequence.count() == 1, qPrintable(strKey));
        const QKeyCombination combination = sequence[0];
        QTest::sendKeyEvent(QTest::Click, pWidget, combination.key(), KeyText(combination),
                            combination.keyboardModifiers());
    }
}

// Ctrl+letter while Ctrl went down elsewhere: no press of Ctrl itself reaches the widget.
void ClickWithCtrlAlreadyDown(QWidget* pWidget, Qt::Key nKey) {
    const QString strText = KeyText(QKeyCombination(Qt::ControlModifier, nKey));
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::ControlModifier, strText);
    QKeyEvent release(QEvent::KeyRelease, nKey, Qt::ControlModifier, strText);
    QApplication::sendEvent(pWidget, &press);
    QApplication::sendEvent(pWidget, &release);
}

// Records the key presses that reach the watched object.
class CKeyPressRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress)
            m_anKeys.append(static_cast<QKeyEvent*>(pEvent)->key());
        return false;
    }

    QList<int> m_anKeys;
};
} // namespace

class CHexEditTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editingKeys_data();
    void editingKeys();
    void replacementArrivesPosted();
    void inputMethodTextIsFilteredAsTyped();
    void contextMenuPasteIsUnfilteredUpToTheLimit();
    void ctrlReleasedElsewhereDoesNotStopTheFilter();
    void ctrlPressedElsewhereStillWorksInTheEdit();
    void dialogKeysReachTheDialog_data();
    void dialogKeysReachTheDialog();
    void convertsTheEditText_data();
    void convertsTheEditText();

private:
    std::unique_ptr<QWidget> m_pWindow;
    CHexEdit* m_pEdit = nullptr;
    QLineEdit* m_pOther = nullptr;
};

void CHexEditTest::init() {
    m_pWindow = std::make_unique<QWidget>();
    auto* pLayout = new QVBoxLayout(m_pWindow.get());
    m_pEdit = new CHexEdit;
    m_pEdit->setMaxLength(12); // as the dialog sets it
    m_pOther = new QLineEdit;
    pLayout->addWidget(m_pEdit);
    pLayout->addWidget(m_pOther);
    m_pWindow->show();
    m_pWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pWindow.get()));
    m_pEdit->setFocus();
    QGuiApplication::clipboard()->setText(kClipboard);
}

void CHexEditTest::cleanup() {
    m_pWindow.reset();
}

void CHexEditTest::editingKeys_data() {
    QTest::addColumn<QString>("strStart");
    QTest::addColumn<int>("nCursor");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("strExpected");
    QTest::addColumn<int>("nExpectedCursor");
    QTest::addColumn<QString>("strExpectedSelection");
    QTest::addColumn<QString>("strExpectedClipboard");

    const QString strNone;
    QTest::newRow("digits and a to f as typed")
        << "" << 0 << QStringList{"0", "9", "A", "F"} << "09af" << 4 << strNone << kClipboard;
    QTest::newRow("A to F arrive as a to f, in typed order")
        << "" << 0 << QStringList{"1", "Shift+A", "2", "Shift+F", "B"} << "1a2fb" << 5 << strNone
        << kClipboard;
    QTest::newRow("keypad digits type")
        << "" << 0 << QStringList{"Num+1", "Num+0"} << "10" << 2 << strNone << kClipboard;
    QTest::newRow("other characters change nothing")
        << "12" << 1 << QStringList{"%", "'", "Space", "Shift+G", "G", "-", ".", "Shift+Z"} << "12"
        << 1 << strNone << kClipboard;
    QTest::newRow("Backspace and Delete delete")
        << "0123" << 2 << QStringList{"Backspace", "Del"} << "03" << 1 << strNone << kClipboard;
    QTest::newRow("Left and Right move the caret")
        << "0123" << 2 << QStringList{"Left", "Left", "Right"} << "0123" << 1 << strNone
        << kClipboard;
    QTest::newRow("Shift+Left selects") << "0123" << 2 << QStringList{"Shift+Left", "Shift+Left"}
                                        << "0123" << 0 << "01" << kClipboard;
    QTest::newRow("Shift+Right selects")
        << "0123" << 2 << QStringList{"Shift+Right"} << "0123" << 3 << "2" << kClipboard;
    QTest::newRow("Home, End, Up, Down, Page Up, Page Down and Insert do nothing")
        << "0123" << 2 << QStringList{"Home",   "End", "Up",         "Down",     "PgUp",
                                      "PgDown", "Ins", "Shift+Home", "Shift+End"}
        << "0123" << 2 << strNone << kClipboard;
    QTest::newRow("Shift+Insert does not paste")
        << "12" << 2 << QStringList{"Shift+Ins"} << "12" << 2 << strNone << kClipboard;
    QTest::newRow("Shift+Delete cuts")
        << "0123" << 2 << QStringList{"Shift+Left", "Shift+Del"} << "023" << 1 << strNone << "1";
    QTest::newRow("Ctrl+Home and Ctrl+End move the caret")
        << "0123" << 2 << QStringList{"Ctrl+Home", "Del", "Ctrl+End", "Backspace"} << "12" << 2
        << strNone << kClipboard;
    QTest::newRow("Ctrl+Shift+Home and Ctrl+Shift+End select")
        << "0123" << 2 << QStringList{"Ctrl+Shift+End", "Ctrl+Shift+Home"} << "0123" << 0 << "01"
        << kClipboard;
    QTest::newRow("Ctrl+Insert copies")
        << "0123" << 4 << QStringList{"Shift+Left", "Ctrl+Ins"} << "0123" << 3 << "3"
        << "3";
    QTest::newRow("Ctrl+C copies")
        << "0123" << 4 << QStringList{"Shift+Left", "Shift+Left", "Ctrl+C"} << "0123" << 2 << "23"
        << "23";
    QTest::newRow("Ctrl+X cuts") << "0123" << 4 << QStringList{"Shift+Left", "Ctrl+X"} << "012" << 3
                                 << strNone << "3";
    QTest::newRow("Ctrl+V pastes the clipboard unfiltered")
        << "12" << 2 << QStringList{"Ctrl+V"} << "12Zz:9" << 6 << strNone << kClipboard;
    QTest::newRow("Ctrl+Z undoes")
        << "12" << 2 << QStringList{"Ctrl+V", "Ctrl+Z"} << "12" << 2 << strNone << kClipboard;
    QTest::newRow("Ctrl with any other letter passes")
        << "0123" << 2 << QStringList{"Ctrl+A"} << "0123" << 4 << "0123" << kClipboard;
    QTest::newRow("a thirteenth typed character is not taken")
        << "0123456789ab" << 12 << QStringList{"5", "Shift+C"} << "0123456789ab" << 12 << strNone
        << kClipboard;
    QTest::newRow("a paste inserts only what fits")
        << "0123456789" << 10 << QStringList{"Ctrl+V"} << "0123456789Zz" << 12 << strNone
        << kClipboard;
}

void CHexEditTest::editingKeys() {
    QFETCH(QString, strStart);
    QFETCH(int, nCursor);
    QFETCH(QStringList, keys);

    m_pEdit->setText(strStart);
    m_pEdit->setCursorPosition(nCursor);
    PressKeys(m_pEdit, keys);
    QCoreApplication::processEvents(); // the posted replacements

    QTEST(m_pEdit->text(), "strExpected");
    QTEST(m_pEdit->cursorPosition(), "nExpectedCursor");
    QTEST(m_pEdit->selectedText(), "strExpectedSelection");
    QTEST(QGuiApplication::clipboard()->text(), "strExpectedClipboard");
}

void CHexEditTest::replacementArrivesPosted() {
    PressKeys(m_pEdit, {"Shift+C"});
    QCOMPARE(m_pEdit->text(), QString());
    QTRY_COMPARE(m_pEdit->text(), QStringLiteral("c"));
}

void CHexEditTest::inputMethodTextIsFilteredAsTyped() {
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1g\u4E2DA2"));
    QApplication::sendEvent(m_pEdit, &commit);
    QCOMPARE(m_pEdit->text(), QStringLiteral("12"));
    QTRY_COMPARE(m_pEdit->text(), QStringLiteral("12a"));
}

void CHexEditTest::contextMenuPasteIsUnfilteredUpToTheLimit() {
    QGuiApplication::clipboard()->setText(QStringLiteral("Ab:Cd-Ef-1234"));
    const QPoint point = m_pEdit->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, m_pEdit->mapToGlobal(point));
    QApplication::sendEvent(m_pEdit, &request);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const QList<QAction*> actions = pMenu->actions();
    const auto itPaste = std::find_if(actions.begin(), actions.end(), [](const QAction* pAction) {
        return pAction->text().startsWith(QStringLiteral("&Paste"));
    });
    QVERIFY(itPaste != actions.end());
    QAction* pPaste = *itPaste;
    pPaste->trigger();
    pMenu->close();
    QCOMPARE(m_pEdit->text(), QStringLiteral("Ab:Cd-Ef-123"));
}

void CHexEditTest::ctrlReleasedElsewhereDoesNotStopTheFilter() {
    QTest::keyPress(m_pEdit, Qt::Key_Control);
    QTest::mouseClick(m_pOther, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(m_pOther->hasFocus());
    QTest::keyRelease(m_pOther, Qt::Key_Control);
    QTest::mouseClick(m_pEdit, Qt::LeftButton);
    QVERIFY(m_pEdit->hasFocus());

    PressKeys(m_pEdit, {"G", "Shift+G", "Home", "5"});
    QCOMPARE(m_pEdit->text(), QStringLiteral("5"));
}

void CHexEditTest::ctrlPressedElsewhereStillWorksInTheEdit() {
    QGuiApplication::clipboard()->setText(QStringLiteral("Ab:Cd"));
    QTest::keyPress(m_pOther, Qt::Key_Control);
    QTest::mouseClick(m_pEdit, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(m_pEdit->hasFocus());

    ClickWithCtrlAlreadyDown(m_pEdit, Qt::Key_V);
    QCOMPARE(m_pEdit->text(), QStringLiteral("Ab:Cd"));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    ClickWithCtrlAlreadyDown(m_pEdit, Qt::Key_A);
    ClickWithCtrlAlreadyDown(m_pEdit, Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ab:Cd"));
    ClickWithCtrlAlreadyDown(m_pEdit, Qt::Key_X);
    QCOMPARE(m_pEdit->text(), QString());
    QTest::keyRelease(m_pEdit, Qt::Key_Control);
}

void CHexEditTest::dialogKeysReachTheDialog_data() {
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<bool>("bReachesDialog");
    QTest::newRow("Return") << "Return" << true;
    QTest::newRow("keypad Enter") << "Num+Enter" << true;
    QTest::newRow("Escape") << "Esc" << true;
    QTest::newRow("a typed digit") << "1" << false;
    QTest::newRow("a swallowed character") << "G" << false;
    QTest::newRow("a swallowed key") << "Home" << false;
}

void CHexEditTest::dialogKeysReachTheDialog() {
    QFETCH(QString, strKey);
    QFETCH(bool, bReachesDialog);
    CKeyPressRecorder recorder;
    m_pWindow->installEventFilter(&recorder);
    PressKeys(m_pEdit, {strKey});
    QCOMPARE(recorder.m_anKeys.contains(QKeySequence::fromString(strKey)[0].key()), bReachesDialog);
}

void CHexEditTest::convertsTheEditText_data() {
    QTest::addColumn<QString>("strText");
    QTest::addColumn<QByteArray>("abExpected");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("mixed case, odd length") << "aBc" << QByteArray("\xAB\x0C", 2);
    // One character per UTF-16 unit, so twelve units never give more than six bytes.
    QTest::newRow("characters beyond Latin-1")
        << QStringLiteral("\u4E2D\u6587123456789A") << QByteArray("\x00\x12\x34\x56\x78\x9A", 6);
}

void CHexEditTest::convertsTheEditText() {
    QFETCH(QString, strText);
    QFETCH(QByteArray, abExpected);
    m_pEdit->setText(strText);
    std::array<uint8_t, 8> abOut;
    abOut.fill(0xA5);
    QCOMPARE(HexTextToBytes(*m_pEdit, abOut.data()), abExpected.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(abOut.data()), abExpected.size()),
             abExpected);
    QCOMPARE(abOut[abExpected.size()], uint8_t{0xA5});
}

UI_TEST_MAIN(CHexEditTest)
#include "HexEditTest.moc"
