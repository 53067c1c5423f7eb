/*
 * Drives a live dialog, built on an emulated HID backend, and checks its layout, first state,
 * accessibility data, keyboard focus and mouse input. Qt Test calls init before each test function
 * and data row and cleanup after it, so every run starts from a new window. Controls are looked up
 * by id through Item and ItemAs. Tests that need the device's controls call Connect first; the
 * focus tests then read the order back through TabThrough, which turns focused widgets into ids
 * again.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/TestVorentaDlg.h"
#include "tests/ui/UiTestMain.h"

// Every control with an id, in template order.
static const std::vector<int> s_anControls = {IDC_READ_CARD_NUMBER,
                                              IDC_READ_DATA,
                                              IDC_DIRECTION_FORWARD,
                                              IDC_DIRECTION_REVERSE,
                                              IDC_FORMAT_HEX,
                                              IDC_FORMAT_DECIMAL,
                                              IDC_SET,
                                              IDC_PROGRESS,
                                              IDC_ULTRALIGHT_START_LABEL,
                                              IDC_ULTRALIGHT_STOP_LABEL,
                                              IDC_ULTRALIGHT_START,
                                              IDC_ULTRALIGHT_STOP,
                                              IDC_MIFARE_START_LABEL,
                                              IDC_MIFARE_STOP_LABEL,
                                              IDC_MIFARE_START,
                                              IDC_MIFARE_STOP,
                                              IDC_KEY_A,
                                              IDC_KEY_B,
                                              IDC_KEY,
                                              IDC_CONNECT,
                                              IDC_GET_BAUD,
                                              IDC_SET_BAUD,
                                              IDC_BAUD_RATE,
                                              IDC_EXIT};

class CVorentaDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheTemplateWindow();
    void startsDisconnectedWithOnlyConnectAndExitEnabled();
    void startsWithTheFirstOptionOfEachPairAndEmptyKey();
    void fillsTheListsInNumericOrder_data();
    void fillsTheListsInNumericOrder();
    void initialisesOnceOverRepeatedShows();
    void placesCaptionsWithoutClipping();
    void describesEveryControl();

    void tabsBetweenConnectAndExitWhileDisconnected();
    void tabsInLayoutOrderWhileConnected();
    void zeroSizeControlsTakeNoInput();
    void radioPairsExcludeAndTakeArrowKeys();
    void radioPairIsOneTabStopOnItsCheckedButton_data();
    void radioPairIsOneTabStopOnItsCheckedButton();
    void groupBoxesHoldTheirControls();
    void checkBoxesChangeNoOtherControl();
    void buttonsTakeClicksAnywhereInTheirRectangle();
    void keepsChoicesOverDisableAndEnable();

private:
    QWidget* Item(int nID) const { return m_pDlg->GetDlgItem(nID); }
    // Null when the widget is not a T, so T must be its class or a base of it, as QAbstractButton
    // is for check boxes and radio buttons alike.
    template <class T> T* ItemAs(int nID) const { return qobject_cast<T*>(Item(nID)); }
    void Connect();
    // A click where the control's caption begins, found by the window as a user's would be.
    void ClickOn(QWidget* pControl);
    // Presses Tab nCount times from the current focus; the ids the focus went through.
    std::vector<int> TabThrough(int nCount);

    // Declared before the dialog that is built on it, so it is destroyed after it. One backend
    // serves all the tests; init renews only the dialog.
    EmulatedHidBackend m_backend;
    std::unique_ptr<CTestVorentaDlg> m_pDlg;
    // The reverse of GetDlgItem, for TabThrough. Its keys are bare pointers into the current
    // dialog and mean nothing once that is reset.
    std::map<QWidget*, int> m_mapIDs;
};

void CVorentaDlgTest::init() {
    m_pDlg = std::make_unique<CTestVorentaDlg>(m_backend);
    m_pDlg->show();
    // Key presses and focus checks need an active window: until then QApplication::focusWidget()
    // can be null. When this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_pDlg.get()));
    // The keys left from the last dialog are dangling, and a new widget could get the same address
    // as an old one.
    m_mapIDs.clear();
    for (int nID : s_anControls)
        m_mapIDs[Item(nID)] = nID;
}

void CVorentaDlgTest::cleanup() {
    // Done here and not left to the next init, where the new dialog would be built while the old
    // one was still shown.
    m_pDlg.reset();
}

void CVorentaDlgTest::Connect() {
    m_pDlg->EnableDeviceControls(true);
}

void CVorentaDlgTest::ClickOn(QWidget* pControl) {
    // Eight pixels in from the left edge, at half the height. mapTo needs the dialog to be an
    // ancestor of the control.
    const QPoint ptInDialog = pControl->mapTo(m_pDlg.get(), QPoint(8, pControl->height() / 2));
    // Sent to the native window and not to the widget, so Qt's own hit test picks the receiver: a
    // widget lying over the control would take the click.
    QTest::mouseClick(m_pDlg->windowHandle(), Qt::LeftButton, {}, ptInDialog);
}

std::vector<int> CVorentaDlgTest::TabThrough(int nCount) {
    std::vector<int> anVisited;
    for (int i = 0; i < nCount; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const auto it = m_mapIDs.find(QApplication::focusWidget());
        // A widget without an id still takes a place in the list, as IDC_STATIC, which
        // s_anControls does not hold, so an unexpected stop shows up in the comparison.
        anVisited.push_back(it != m_mapIDs.end() ? it->second : IDC_STATIC);
    }
    return anVisited;
}

void CVorentaDlgTest::showsTheTemplateWindow() {
    QCOMPARE(m_pDlg->windowTitle(), QStringLiteral("TK318 Config-CN"));
    QCOMPARE(m_pDlg->minimumSize(), m_pDlg->maximumSize());
    const Qt::WindowFlags flags = m_pDlg->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // An icon made of pixmaps is not scaled up when a larger size is asked for, so a missing size
    // would come back smaller than nSize.
    for (int nSize : {16, 32, 48})
        QCOMPARE(m_pDlg->windowIcon().pixmap(nSize).size(), QSize(nSize, nSize));
    for (int nID : s_anControls)
        QVERIFY2(m_pDlg->rect().contains(Item(nID)->geometry().topLeft()),
                 qPrintable(QString::number(nID)));
}

void CVorentaDlgTest::startsDisconnectedWithOnlyConnectAndExitEnabled() {
    for (int nID : s_anControls)
        QVERIFY2(Item(nID)->isEnabled() == (nID == IDC_CONNECT || nID == IDC_EXIT),
                 qPrintable(QString::number(nID)));
    // Frames have to stay enabled, since a disabled parent keeps its children disabled whatever is
    // set on them.
    const QList<QGroupBox*> groupBoxes = m_pDlg->findChildren<QGroupBox*>();
    QCOMPARE(groupBoxes.size(), 6);
    for (QGroupBox* pGroupBox : groupBoxes)
        QVERIFY(pGroupBox->isEnabled());
    // The platform's first focus: the first enabled tab stop.
    QCOMPARE(QApplication::focusWidget(), Item(IDC_CONNECT));
}

void CVorentaDlgTest::startsWithTheFirstOptionOfEachPairAndEmptyKey() {
    const std::map<int, bool> mapChecked = {{IDC_READ_CARD_NUMBER, false},
                                            {IDC_READ_DATA, false},
                                            {IDC_DIRECTION_FORWARD, true},
                                            {IDC_DIRECTION_REVERSE, false},
                                            {IDC_FORMAT_HEX, true},
                                            {IDC_FORMAT_DECIMAL, false},
                                            {IDC_KEY_A, true},
                                            {IDC_KEY_B, false}};
    for (const auto& [nID, bChecked] : mapChecked)
        QVERIFY2(ItemAs<QAbstractButton>(nID)->isChecked() == bChecked,
                 qPrintable(QString::number(nID)));

    auto* pKey = ItemAs<QLineEdit>(IDC_KEY);
    QVERIFY(pKey->text().isEmpty());
    QCOMPARE(pKey->maxLength(), 12);
    QCOMPARE(ItemAs<QLineEdit>(IDC_BAUD_RATE)->text(), QStringLiteral("2400"));
    auto* pProgress = ItemAs<QProgressBar>(IDC_PROGRESS);
    QVERIFY(!pProgress->isTextVisible());
    // A QProgressBar that is new or reset holds a value one below its minimum, such as -1 for a
    // minimum of 0, and draws no progress.
    QVERIFY(pProgress->value() < pProgress->minimum());
}

void CVorentaDlgTest::fillsTheListsInNumericOrder_data() {
    QTest::addColumn<int>("nID");
    QTest::addColumn<int>("nCount");
    QTest::newRow("Ultralight start") << IDC_ULTRALIGHT_START << 16;
    QTest::newRow("Ultralight stop") << IDC_ULTRALIGHT_STOP << 16;
    QTest::newRow("Mifare start") << IDC_MIFARE_START << 256;
    QTest::newRow("Mifare stop") << IDC_MIFARE_STOP << 256;
}

void CVorentaDlgTest::fillsTheListsInNumericOrder() {
    QFETCH(int, nID);
    QFETCH(int, nCount);
    auto* pList = ItemAs<QComboBox>(nID);
    QVERIFY(!pList->isEditable());
    QCOMPARE(pList->count(), nCount);
    // Text and data must both equal the index, which rules out an order by text, where 10 would
    // come before 2.
    for (int n = 0; n < nCount; ++n) {
        QCOMPARE(pList->itemText(n), QString::number(n));
        // A missing value converts to 0, so entry 0 would pass without data; the entries from 1 up
        // show that it is set.
        QCOMPARE(pList->itemData(n).toInt(), n);
    }
    QCOMPARE(pList->currentIndex(), 0);
    QCOMPARE(pList->currentText(), QStringLiteral("0"));
}

void CVorentaDlgTest::initialisesOnceOverRepeatedShows() {
    Connect();
    ItemAs<QComboBox>(IDC_MIFARE_STOP)->setCurrentIndex(7);
    m_pDlg->hide();
    m_pDlg->show();
    // Filling the list a second time without clearing it would give 512 entries.
    QCOMPARE(ItemAs<QComboBox>(IDC_MIFARE_STOP)->count(), 256);
    QCOMPARE(ItemAs<QComboBox>(IDC_MIFARE_STOP)->currentIndex(), 7);
    QVERIFY(Item(IDC_SET)->isEnabled());
}

void CVorentaDlgTest::placesCaptionsWithoutClipping() {
    // The dialog font's metrics size the controls: each caption fits the control it is on.
    for (int nID : s_anControls) {
        QWidget* pControl = Item(nID);
        // isEmpty() is true when either side is zero or less. Lists, edit fields and the progress
        // bar are left out for having no caption.
        if (pControl->size().isEmpty() ||
            !(qobject_cast<QAbstractButton*>(pControl) || qobject_cast<QLabel*>(pControl)))
            continue;
        // sizeHint() follows from the caption and the font. A hint of 80 in a control 75 wide
        // fails, and is reported as 80 > 75 after the id.
        QVERIFY2(pControl->sizeHint().width() <= pControl->width(),
                 qPrintable(QStringLiteral("%1: %2 > %3")
                                .arg(nID)
                                .arg(pControl->sizeHint().width())
                                .arg(pControl->width())));
    }
}

void CVorentaDlgTest::describesEveryControl() {
    for (int nID : s_anControls)
        QVERIFY2(!Item(nID)->accessibleName().isEmpty(), qPrintable(QString::number(nID)));
    QCOMPARE(Item(IDC_READ_CARD_NUMBER)->toolTip(), QStringLiteral("Read card number"));
    QCOMPARE(Item(IDC_EXIT)->toolTip(), QStringLiteral("Exit"));
    QVERIFY(Item(IDC_KEY_A)->toolTip().isEmpty());
    // A list is named by the label beside it.
    QCOMPARE(Item(IDC_MIFARE_STOP)->accessibleName(),
             ItemAs<QLabel>(IDC_MIFARE_STOP_LABEL)->text());
    QCOMPARE(ItemAs<QLabel>(IDC_MIFARE_STOP_LABEL)->buddy(), Item(IDC_MIFARE_STOP));

    // Named in the captions' language where no caption or label names them; the English
    // meaning is the description.
    const std::map<int, std::pair<const char*, const char*>> mapNamed = {
        {IDC_KEY, {"密钥", "Key, 12 hex digits"}},
        {IDC_PROGRESS, {"进度", "Progress of a Set"}},
        {IDC_BAUD_RATE, {"波特率", "Baud rate"}}};
    for (const auto& [nID, names] : mapNamed) {
        // Asks the accessibility interface and not the widget's properties, so this is the answer
        // a screen reader gets.
        QAccessibleInterface* pControl = QAccessible::queryAccessibleInterface(Item(nID));
        QCOMPARE(pControl->text(QAccessible::Name), QString::fromUtf8(names.first));
        QCOMPARE(pControl->text(QAccessible::Description), QString::fromUtf8(names.second));
        QCOMPARE(Item(nID)->toolTip(), QString::fromUtf8(names.second));
    }
    for (QGroupBox* pFrame : m_pDlg->findChildren<QGroupBox*>()) {
        // A frame with no title shows nothing to name it, so it needs an accessible name. The
        // first character must lie above 0x7F, the end of ASCII.
        if (pFrame->title().isEmpty())
            QVERIFY2(pFrame->accessibleName().front().unicode() > 0x7F,
                     qPrintable(pFrame->accessibleName()));
    }
}

void CVorentaDlgTest::tabsBetweenConnectAndExitWhileDisconnected() {
    // The focus starts on IDC_CONNECT, and Tab passes over disabled controls. The third press
    // shows that the order closes into a ring of two.
    QCOMPARE(TabThrough(3), (std::vector<int>{IDC_EXIT, IDC_CONNECT, IDC_EXIT}));
}

void CVorentaDlgTest::tabsInLayoutOrderWhileConnected() {
    Connect();
    // Exit is the last stop, so the first Tab wraps to the top of the window and the list can
    // start there.
    Item(IDC_EXIT)->setFocus();
    // Row by row, each group's controls in their place; of each radio pair its checked button.
    const std::vector<int> anTabStops = {IDC_READ_CARD_NUMBER,
                                         IDC_DIRECTION_FORWARD,
                                         IDC_FORMAT_HEX,
                                         IDC_READ_DATA,
                                         IDC_ULTRALIGHT_START,
                                         IDC_ULTRALIGHT_STOP,
                                         IDC_MIFARE_START,
                                         IDC_MIFARE_STOP,
                                         IDC_KEY_A,
                                         IDC_KEY,
                                         IDC_SET,
                                         IDC_CONNECT,
                                         IDC_EXIT,
                                         IDC_READ_CARD_NUMBER};
    QCOMPARE(TabThrough(int(anTabStops.size())), anTabStops);
}

void CVorentaDlgTest::zeroSizeControlsTakeNoInput() {
    Connect();
    CMessageBoxWatcher watcher; // whatever the buttons' handlers report
    for (int nID : {IDC_GET_BAUD, IDC_SET_BAUD, IDC_BAUD_RATE}) {
        QWidget* pControl = Item(nID);
        QCOMPARE(pControl->size(), QSize(0, 0));
        // NoFocus keeps Tab and clicks from focusing the control, but not a call of setFocus(),
        // which is why that is tried as well.
        QCOMPARE(pControl->focusPolicy(), Qt::NoFocus);
        QVERIFY(pControl->testAttribute(Qt::WA_TransparentForMouseEvents));
        // A widget of zero size still counts as visible when shown, so this holds only if the
        // control is hidden explicitly.
        QVERIFY(!pControl->isVisible());
        pControl->setFocus(Qt::TabFocusReason);
        QVERIFY(!pControl->hasFocus());
        // None of the dialog's accessible children.
        QAccessibleInterface* pDialog = QAccessible::queryAccessibleInterface(m_pDlg.get());
        QCOMPARE(pDialog->indexOfChild(QAccessible::queryAccessibleInterface(pControl)), -1);
    }
    // The dialog's code still drives them.
    QSignalSpy clicked(ItemAs<QPushButton>(IDC_GET_BAUD), &QAbstractButton::clicked);
    // click() works on a hidden button but does nothing on a disabled one, so Connect() has to
    // come first.
    ItemAs<QPushButton>(IDC_GET_BAUD)->click();
    QCOMPARE(clicked.count(), 1);
}

void CVorentaDlgTest::radioPairsExcludeAndTakeArrowKeys() {
    Connect();
    // IDC_FORMAT_DECIMAL lies inside a frame made after it.
    auto* pDecimal = ItemAs<QRadioButton>(IDC_FORMAT_DECIMAL);
    ClickOn(pDecimal);
    QVERIFY(pDecimal->isChecked());
    QVERIFY(!ItemAs<QRadioButton>(IDC_FORMAT_HEX)->isChecked());
    QCOMPARE(QApplication::focusWidget(), pDecimal);
    // Radio buttons with one parent exclude each other by default. Each pair has to be a group of
    // its own for this click to leave the other two pairs as they were.
    QVERIFY(ItemAs<QRadioButton>(IDC_DIRECTION_FORWARD)->isChecked());
    QVERIFY(ItemAs<QRadioButton>(IDC_KEY_A)->isChecked());

    // The arrow keys move the check round the pair, either way.
    ClickOn(Item(IDC_KEY_A));
    // Each row gives a key and the button it must lead to, starting from A. The second Right and
    // the last Left wrap round the ends, and the moves finish on B.
    const std::vector<std::pair<Qt::Key, int>> aMoves = {{Qt::Key_Right, IDC_KEY_B},
                                                         {Qt::Key_Right, IDC_KEY_A},
                                                         {Qt::Key_Down, IDC_KEY_B},
                                                         {Qt::Key_Up, IDC_KEY_A},
                                                         {Qt::Key_Left, IDC_KEY_B}};
    for (const auto& [nKey, nID] : aMoves) {
        QTest::keyClick(QApplication::focusWidget(), nKey);
        QCOMPARE(QApplication::focusWidget(), Item(nID));
        QVERIFY(ItemAs<QRadioButton>(nID)->isChecked());
    }
    QVERIFY(!ItemAs<QRadioButton>(IDC_KEY_A)->isChecked());
    QVERIFY(pDecimal->isChecked());
}

void CVorentaDlgTest::radioPairIsOneTabStopOnItsCheckedButton_data() {
    QTest::addColumn<int>("nFirst");
    QTest::addColumn<int>("nSecond");
    QTest::newRow("direction") << IDC_DIRECTION_FORWARD << IDC_DIRECTION_REVERSE;
    QTest::newRow("format") << IDC_FORMAT_HEX << IDC_FORMAT_DECIMAL;
    QTest::newRow("key type") << IDC_KEY_A << IDC_KEY_B;
}

void CVorentaDlgTest::radioPairIsOneTabStopOnItsCheckedButton() {
    QFETCH(int, nFirst);
    QFETCH(int, nSecond);
    Connect();
    // The second button comes first because the pair starts with the first one checked; in this
    // order both calls to setChecked() change something.
    for (int nChecked : {nSecond, nFirst}) {
        ItemAs<QRadioButton>(nChecked)->setChecked(true);
        const int nOther = nChecked == nFirst ? nSecond : nFirst;
        QCOMPARE(Item(nChecked)->focusPolicy(), Qt::StrongFocus);
        // ClickFocus takes the button out of the Tab order but still lets a click focus it.
        QCOMPARE(Item(nOther)->focusPolicy(), Qt::ClickFocus);
        // Once round the window: the checked button is a stop, the other is none.
        Item(IDC_EXIT)->setFocus(Qt::TabFocusReason);
        // From Exit, 13 presses pass each stop once and end on Exit again. One more would count
        // the first stop, IDC_READ_CARD_NUMBER, twice.
        const std::vector<int> anVisited = TabThrough(13);
        QCOMPARE(std::count(anVisited.begin(), anVisited.end(), nChecked), 1);
        QCOMPARE(std::count(anVisited.begin(), anVisited.end(), nOther), 0);
    }
}

void CVorentaDlgTest::groupBoxesHoldTheirControls() {
    // A group is announced with the controls in it; nothing moves for it.
    const std::map<int, QString> mapGroup = {{IDC_READ_CARD_NUMBER, "卡号选项"},
                                             {IDC_DIRECTION_REVERSE, "卡号选项"},
                                             {IDC_FORMAT_DECIMAL, "卡号选项"},
                                             {IDC_READ_DATA, "数据选项"},
                                             {IDC_ULTRALIGHT_STOP, "数据选项"},
                                             {IDC_MIFARE_START_LABEL, "数据选项"},
                                             {IDC_KEY_B, "数据选项"},
                                             {IDC_KEY, "数据选项"}};
    for (const auto& [nID, strGroup] : mapGroup) {
        auto* pGroupBox = qobject_cast<QGroupBox*>(Item(nID)->parentWidget());
        QVERIFY2(pGroupBox, qPrintable(QString::number(nID)));
        QCOMPARE(pGroupBox->accessibleName(), strGroup);
        // A child's geometry is relative to its parent, so it is moved by the frame's position
        // before the two are compared: a control at (10, 20) in a frame at (100, 50) lies at (110,
        // 70). Its whole rectangle must be inside.
        QVERIFY(pGroupBox->geometry().contains(Item(nID)->geometry().translated(pGroupBox->pos())));
    }
    for (int nID : {IDC_CONNECT, IDC_EXIT, IDC_SET, IDC_PROGRESS})
        QCOMPARE(Item(nID)->parentWidget(), m_pDlg.get());
}

void CVorentaDlgTest::checkBoxesChangeNoOtherControl() {
    Connect();
    for (int nCheckBox : {IDC_READ_CARD_NUMBER, IDC_READ_DATA}) {
        for (int nClick = 0; nClick < 2; ++nClick) {
            ItemAs<QCheckBox>(nCheckBox)->click();
            for (int nID : s_anControls)
                QVERIFY2(Item(nID)->isEnabled(), qPrintable(QString::number(nID)));
        }
    }
}

void CVorentaDlgTest::buttonsTakeClicksAnywhereInTheirRectangle() {
    Connect();
    // Far right of the template's rectangle, well past the caption's end.
    const auto clickFarRight = [this](int nID) {
        QWidget* pControl = Item(nID);
        // Two pixels short of the width: in a control 100 wide x is 98, and 99 is the last column.
        QTest::mouseClick(
            m_pDlg->windowHandle(), Qt::LeftButton, {},
            pControl->mapTo(m_pDlg.get(), QPoint(pControl->width() - 2, pControl->height() / 2)));
    };
    clickFarRight(IDC_READ_CARD_NUMBER);
    QVERIFY(ItemAs<QCheckBox>(IDC_READ_CARD_NUMBER)->isChecked());
    // The far edge must clear the box as well as check it. The radio button gets one click only,
    // as another would leave it checked.
    clickFarRight(IDC_READ_CARD_NUMBER);
    QVERIFY(!ItemAs<QCheckBox>(IDC_READ_CARD_NUMBER)->isChecked());
    clickFarRight(IDC_DIRECTION_REVERSE);
    QVERIFY(ItemAs<QRadioButton>(IDC_DIRECTION_REVERSE)->isChecked());
}

void CVorentaDlgTest::keepsChoicesOverDisableAndEnable() {
    Connect();
    // Each value set here differs from the one the dialog starts with, so a return to the first
    // state would be noticed.
    ItemAs<QCheckBox>(IDC_READ_DATA)->setChecked(true);
    ItemAs<QRadioButton>(IDC_DIRECTION_REVERSE)->setChecked(true);
    ItemAs<QComboBox>(IDC_ULTRALIGHT_STOP)->setCurrentIndex(15);
    ItemAs<QLineEdit>(IDC_KEY)->setText(QStringLiteral("a0b1"));
    m_pDlg->EnableDeviceControls(false);
    for (int nID : s_anControls)
        QVERIFY2(Item(nID)->isEnabled() == (nID == IDC_CONNECT || nID == IDC_EXIT),
                 qPrintable(QString::number(nID)));
    m_pDlg->EnableDeviceControls(true);
    QVERIFY(ItemAs<QCheckBox>(IDC_READ_DATA)->isChecked());
    QVERIFY(ItemAs<QRadioButton>(IDC_DIRECTION_REVERSE)->isChecked());
    QCOMPARE(ItemAs<QComboBox>(IDC_ULTRALIGHT_STOP)->currentIndex(), 15);
    QCOMPARE(ItemAs<QLineEdit>(IDC_KEY)->text(), QStringLiteral("a0b1"));
}

UI_TEST_MAIN(CVorentaDlgTest)
#include "VorentaDlgTest.moc"
