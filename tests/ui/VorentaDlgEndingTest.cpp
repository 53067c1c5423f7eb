/*
 * Opens a new dialog for each row and checks how the typed baud rate gets into it and back, which
 * clicks and keys end it, and with what result. The dialog is made and destroyed around every row,
 * so no text, focus or list choice carries over, while m_backend stays the same for the whole run.
 * Signal spies and message-box watchers are in place before the action under test, so that nothing
 * it causes is missed.
 */
#include <algorithm>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"

// The data exchange of the baud-rate edit, and every way the dialog ends.
class CVorentaDlgEndingTest : public QObject {
    Q_OBJECT

public:
    enum class Way { ExitButton, Escape, CloseBox, Enter, KeypadEnter };
    Q_ENUM(Way)

private slots:
    // Qt Test calls init and cleanup around each row of a table, not once for the whole table.
    void init();
    void cleanup();

    void exchangesTheBaudRateText_data();
    void exchangesTheBaudRateText();
    void endsEachWay_data();
    void endsEachWay();
    void enterOnConnectPressesItAndStaysOpen();
    void keysInAnOpenListActOnTheList_data();
    void keysInAnOpenListActOnTheList();

private:
    // The pointer belongs to the present dialog and must not be kept beyond the row.
    QWidget* Item(int nID) const { return m_pDlg->GetDlgItem(nID); }
    void Focus(int nID);

    // Members are destroyed in reverse order, so the backend, declared first, is still there while
    // a dialog goes.
    EmulatedHidBackend m_backend;
    std::unique_ptr<CTestVorentaDlg> m_pDlg;
};

void CVorentaDlgEndingTest::init() {
    m_pDlg = std::make_unique<CTestVorentaDlg>(m_backend);
    // open() shows the dialog and returns, where exec() would keep the test waiting. The keyboard
    // focus follows the active window, hence the wait.
    m_pDlg->open();
    QVERIFY(QTest::qWaitForWindowActive(m_pDlg.get()));
    // The baud-rate edit takes typing only while a reader is connected.
    m_pDlg->EnableDeviceControls(true);
}

void CVorentaDlgEndingTest::cleanup() {
    m_pDlg.reset();
}

// The focus may need some turns of the event loop to arrive, so it is waited for; a key sent too
// early would test another control.
void CVorentaDlgEndingTest::Focus(int nID) {
    Item(nID)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), Item(nID));
}

void CVorentaDlgEndingTest::exchangesTheBaudRateText_data() {
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<bool>("bAccepted");
    // What the edit shows once the dialog has written its number back. In the refused rows this is
    // 2400, the number it held before.
    QTest::addColumn<QString>("strShownAfter");
    // The space in front and the word behind are dropped, and 9600 is taken.
    QTest::newRow("number and more") << " 9600 baud" << true << "9600";
    QTest::newRow("no number") << "fast" << false << "2400";
    QTest::newRow("negative") << "-9600" << false << "2400";
    // This is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits it would
    // be 0, so it has to be refused and not shortened.
    QTest::newRow("beyond 32 bits") << "4294967296" << false << "2400";
}

void CVorentaDlgEndingTest::exchangesTheBaudRateText() {
    QFETCH(QString, strTyped);
    QFETCH(bool, bAccepted);
    QFETCH(QString, strShownAfter);
    auto* pBaudRate = qobject_cast<QLineEdit*>(Item(IDC_BAUD_RATE));
    pBaudRate->setText(strTyped);
    // Puts the focus on another control, so that the check after a refusal can tell whether it was
    // moved.
    Focus(IDC_KEY);

    CMessageBoxWatcher watcher;
    // With true the text goes from the edit into the dialog, and the result says whether it was
    // taken; with false the dialog's number goes back into the edit.
    QCOMPARE(m_pDlg->UpdateData(true), bAccepted);
    if (bAccepted) {
        QVERIFY(watcher.Seen().empty());
    } else {
        QCOMPARE(watcher.Seen().size(), size_t{1});
        const CMessageBoxWatcher::SeenBox& box = watcher.Seen().front();
        QCOMPARE(box.strText, QStringLiteral("Please enter a positive integer."));
        QCOMPARE(box.strCaption, QCoreApplication::applicationName());
        QCOMPARE(box.nIcon, QMessageBox::Warning);
        QCOMPARE(box.pOwner, m_pDlg.get());
        // The refused text is selected, though the unseen edit cannot take the focus.
        QCOMPARE(pBaudRate->selectedText(), strTyped);
        QCOMPARE(m_pDlg->focusWidget(), Item(IDC_KEY));
    }
    // Overwrites the typed text and so shows what was stored: 9600 after " 9600 baud", still 2400
    // after "fast".
    m_pDlg->UpdateData(false);
    QCOMPARE(pBaudRate->text(), strShownAfter);
}

void CVorentaDlgEndingTest::endsEachWay_data() {
    QTest::addColumn<Way>("nWay");
    QTest::addColumn<int>("nFocus");
    QTest::addColumn<QString>("strBaudRate");
    QTest::addColumn<int>("nResult"); // -1: the dialog stays open
    // QDialog::Rejected is 0, so the sign for a dialog that stays open has to lie below it.
    const int nOpen = -1;
    QTest::newRow("exit button") << Way::ExitButton << IDC_CONNECT << "2400"
                                 << int(QDialog::Rejected);
    QTest::newRow("Escape") << Way::Escape << IDC_KEY << "2400" << int(QDialog::Rejected);
    QTest::newRow("close box") << Way::CloseBox << IDC_KEY << "2400" << int(QDialog::Rejected);
    // Enter away from a push button does nothing: the dialog has no default button.
    QTest::newRow("Enter in the key edit") << Way::Enter << IDC_KEY << "2400" << nOpen;
    QTest::newRow("Enter on a check box") << Way::Enter << IDC_READ_DATA << "2400" << nOpen;
    QTest::newRow("keypad Enter on a list")
        << Way::KeypadEnter << IDC_MIFARE_STOP << "2400" << nOpen;
    QTest::newRow("Enter, baud text refused") << Way::Enter << IDC_KEY << "x" << nOpen;
    // With "x" in the edit a data exchange would bring up the warning. The dialog must end without
    // a box, so leaving it may not read the edit.
    QTest::newRow("Escape, baud text refused")
        << Way::Escape << IDC_KEY << "x" << int(QDialog::Rejected);
    QTest::newRow("Enter on the exit button")
        << Way::Enter << IDC_EXIT << "x" << int(QDialog::Rejected);
}

void CVorentaDlgEndingTest::endsEachWay() {
    QFETCH(Way, nWay);
    QFETCH(int, nFocus);
    QFETCH(QString, strBaudRate);
    QFETCH(int, nResult);
    qobject_cast<QLineEdit*>(Item(IDC_BAUD_RATE))->setText(strBaudRate);
    Focus(nFocus);
    QSignalSpy finished(m_pDlg.get(), &QDialog::finished);
    CMessageBoxWatcher watcher;

    switch (nWay) {
    case Way::ExitButton:
        qobject_cast<QPushButton*>(Item(IDC_EXIT))->click();
        break;
    case Way::Escape:
        QTest::keyClick(Item(nFocus), Qt::Key_Escape);
        break;
    case Way::CloseBox:
        // close() sends the close event that the window's close box would send.
        m_pDlg->close();
        break;
    case Way::Enter:
        QTest::keyClick(Item(nFocus), Qt::Key_Return);
        break;
    case Way::KeypadEnter:
        // The keypad's Enter has a key code of its own, Key_Enter and not Key_Return, so it is
        // tried separately.
        QTest::keyClick(Item(nFocus), Qt::Key_Enter, Qt::KeypadModifier);
        break;
    }

    if (nResult < 0) {
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_pDlg->isVisible());
        QVERIFY(watcher.Seen().empty());
    } else {
        // The signal must come exactly once, so an ending that is handled twice fails too. Its
        // first argument is the result code.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.front().front().toInt(), nResult);
        QVERIFY(!m_pDlg->isVisible());
        QVERIFY(watcher.Seen().empty());
    }
}

void CVorentaDlgEndingTest::enterOnConnectPressesItAndStaysOpen() {
    QSignalSpy clicked(qobject_cast<QPushButton*>(Item(IDC_CONNECT)), &QAbstractButton::clicked);
    QSignalSpy finished(m_pDlg.get(), &QDialog::finished);
    CMessageBoxWatcher watcher; // no reader: connecting reports so
    Focus(IDC_CONNECT);
    QTest::keyClick(Item(IDC_CONNECT), Qt::Key_Return);
    // Enter must arrive as one click, neither none nor two, and must not end the dialog besides.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pDlg->isVisible());
}

void CVorentaDlgEndingTest::keysInAnOpenListActOnTheList_data() {
    QTest::addColumn<int>("nID");
    QTest::addColumn<bool>("bToTheWindow"); // or to the field
    QTest::addColumn<QList<int>>("anKeys");
    QTest::addColumn<int>("nMoved"); // how far the choice moved; -1: none taken
    // Two lists, two ways for the keys to arrive and five key sequences give 20 rows.
    for (int nID : {IDC_ULTRALIGHT_START, IDC_MIFARE_STOP}) {
        for (bool bToTheWindow : {false, true}) {
            const char* pszWay = bToTheWindow ? "to the window" : "to the field";
            QTest::addRow("%d %s: Escape", nID, pszWay)
                << nID << bToTheWindow << QList<int>{Qt::Key_Escape} << -1;
            // Down moves only the highlight while the list is open; Escape then drops it, and the
            // choice stays where it was.
            QTest::addRow("%d %s: Down Down Escape", nID, pszWay)
                << nID << bToTheWindow << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape}
                << -1;
            // Taking the entry already chosen moves nothing but is still a choice, hence 0 and not
            // -1.
            QTest::addRow("%d %s: Enter", nID, pszWay)
                << nID << bToTheWindow << QList<int>{Qt::Key_Return} << 0;
            QTest::addRow("%d %s: Down Down Enter", nID, pszWay)
                << nID << bToTheWindow << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                << 2;
            QTest::addRow("%d %s: Down keypad Enter", nID, pszWay)
                << nID << bToTheWindow << QList<int>{Qt::Key_Down, Qt::Key_Enter} << 1;
        }
    }
}

// Where the compositor leaves the keyboard with the window while its list is open (sway), the
// keys come to the window, not to the list's own: Qt gives the shortcut override to the open
// list, which closes on Enter and Escape, and then the press to the field. A key may also come
// to the field whole. Either way it must act on the list and leave the window open.
void CVorentaDlgEndingTest::keysInAnOpenListActOnTheList() {
    QFETCH(int, nID);
    QFETCH(bool, bToTheWindow);
    QFETCH(QList<int>, anKeys);
    QFETCH(int, nMoved);
    auto* pList = qobject_cast<QComboBox*>(Item(nID));
    // Not the first entry, so that a choice reset to 0 cannot pass for one left alone.
    const int nBefore = 3;
    pList->setCurrentIndex(nBefore);
    Focus(nID);
    QSignalSpy finished(m_pDlg.get(), &QDialog::finished);
    QSignalSpy activated(pList, &QComboBox::activated);
    pList->showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(pList->view()->window()));
    for (int nKey : anKeys) {
        // The list must still be open before each key, so only the last key of a sequence may
        // close it.
        QVERIFY(pList->view()->isVisible());
        const Qt::KeyboardModifiers modifiers =
            nKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // The first call sends the key in at the window, and Qt finds the receiver; the second
        // hands it straight to the field.
        if (bToTheWindow)
            QTest::keyClick(m_pDlg->windowHandle(), Qt::Key(nKey), modifiers);
        else
            QTest::keyClick(pList, Qt::Key(nKey), modifiers);
    }
    QVERIFY(!pList->view()->isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pDlg->isVisible());
    // The maximum turns -1 into no movement: Escape leaves 3, and Down Down Enter gives 3 + 2 = 5.
    QCOMPARE(pList->currentIndex(), nBefore + std::max(nMoved, 0));
    // activated comes with every choice the user makes, even of the same entry, so 0 expects one
    // signal and only -1 expects none.
    QCOMPARE(activated.count(), nMoved < 0 ? 0 : 1);
    // Closed again, the list leaves Enter to the dialog, which has no default button.
    QTest::keyClick(pList, Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pDlg->isVisible());
}

UI_TEST_MAIN(CVorentaDlgEndingTest)
#include "VorentaDlgEndingTest.moc"
