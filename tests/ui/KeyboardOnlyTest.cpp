#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"

// The whole task done with the keyboard alone, by key events to whatever has the focus, as a
// window system gives them: connect, every setting, Set, the outcome box, Exit.
class CKeyboardOnlyTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configuresTheReaderWithKeysAlone();
    void enterAwayFromAButtonSendsNothing_data();
    void enterAwayFromAButtonSendsNothing();
    void aListIsNamedByItsLabelWithItsEntryAsValue();
    void showsTheFocusOnceTheKeyboardIsUsed();

private:
    QWidget* Item(int nID) const { return m_pFixture->m_pDlg->GetDlgItem(nID); }
    // Where the window system gives a key: to an open list, else to the focus.
    static QWidget* KeyboardReceiver() {
        if (QWidget* pPopup = QApplication::activePopupWidget())
            return pPopup->focusWidget() ? pPopup->focusWidget() : pPopup;
        return QApplication::focusWidget();
    }
    static void Press(Qt::Key nKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(KeyboardReceiver(), nKey, modifiers);
    }
    static void Type(const char* pszText) {
        QTest::keyClicks(KeyboardReceiver(), QString::fromLatin1(pszText));
    }
    // Tab until the focus is on nID; false when a round of the window never gets there.
    bool TabTo(int nID);
    // Connects with 连接 from the keyboard.
    bool ConnectByKeys();
    // The interrupt reports written to the reader, as hex.
    QStringList WrittenReports() const;

    std::unique_ptr<CReaderDialogFixture> m_pFixture;
};

void CKeyboardOnlyTest::init() {
    m_pFixture = std::make_unique<CReaderDialogFixture>();
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    QVERIFY(m_pFixture->Show());
    QVERIFY(QTest::qWaitForWindowActive(m_pFixture->m_pDlg.get()));
}

void CKeyboardOnlyTest::cleanup() {
    m_pFixture.reset();
}

bool CKeyboardOnlyTest::TabTo(int nID) {
    for (int i = 0; i < 20 && QApplication::focusWidget() != Item(nID); ++i)
        Press(Qt::Key_Tab);
    return QApplication::focusWidget() == Item(nID);
}

bool CKeyboardOnlyTest::ConnectByKeys() {
    // The window opens with the focus on 连接.
    if (QApplication::focusWidget() != Item(IDC_CONNECT))
        return false;
    Press(Qt::Key_Space);
    return m_pFixture->IsConnected();
}

QStringList CKeyboardOnlyTest::WrittenReports() const {
    QStringList listReports;
    for (const auto& report : m_pFixture->Reader().WrittenReports())
        listReports << QByteArray(reinterpret_cast<const char*>(report.abBytes.data()),
                                  qsizetype(report.abBytes.size()))
                           .toHex()
                           .toUpper();
    return listReports;
}

void CKeyboardOnlyTest::configuresTheReaderWithKeysAlone() {
    QVERIFY(ConnectByKeys());

    struct Step {
        int nID;
        std::vector<Qt::Key> anKeys;
    };
    const std::vector<Step> aSteps = {
        {IDC_READ_CARD_NUMBER, {Qt::Key_Space}},
        {IDC_DIRECTION_FORWARD, {Qt::Key_Right}}, // to 反方向读卡号
        {IDC_FORMAT_HEX, {Qt::Key_Down}},         // to 十进制
        {IDC_READ_DATA, {Qt::Key_Space}},
        {IDC_ULTRALIGHT_START, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}},
        {IDC_ULTRALIGHT_STOP, {Qt::Key_End}},
        {IDC_MIFARE_START, {Qt::Key_PageDown}}, // moves on; set exactly below, with the list open
        {IDC_MIFARE_STOP, {Qt::Key_End}},
        {IDC_KEY_A, {Qt::Key_Left}}, // round the pair, to KeyB
    };
    for (const Step& step : aSteps) {
        QVERIFY2(TabTo(step.nID), qPrintable(QString::number(step.nID)));
        for (Qt::Key nKey : step.anKeys)
            Press(nKey);
    }
    // An open list, chosen in with the arrows and Enter.
    auto* pMifareStart = static_cast<QComboBox*>(Item(IDC_MIFARE_START));
    QVERIFY(TabTo(IDC_MIFARE_START));
    Press(Qt::Key_Home);
    Press(Qt::Key_F4);
    QVERIFY(QTest::qWaitForWindowExposed(pMifareStart->view()->window()));
    for (int i = 0; i < 10; ++i)
        Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    QVERIFY(!pMifareStart->view()->isVisible());
    QCOMPARE(pMifareStart->currentIndex(), 10);
    QTRY_COMPARE(QApplication::focusWidget(), pMifareStart);

    QVERIFY(TabTo(IDC_KEY));
    Type("a0b1c2d3e4f5");
    QVERIFY(WrittenReports().isEmpty());

    QVERIFY(TabTo(IDC_SET));
    Press(Qt::Key_Space);
    // The outcome box takes the keyboard; Enter answers it.
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    auto* pBox = static_cast<QMessageBox*>(QApplication::activeModalWidget());
    QCOMPARE(pBox->text(), QStringLiteral("Device communicate success!"));
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == pBox);
    Press(Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The window manager gives the window the keyboard back; offscreen has none.
    m_pFixture->m_pDlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pFixture->m_pDlg.get()));

    const QByteArray report = QByteArray::fromHex("0211AA1001020201030F0AFF02A0B1C2D3E4F5")
                                  .leftJustified(61, '\0')
                                  .toHex()
                                  .toUpper();
    QCOMPARE(WrittenReports(), QStringList{QString::fromLatin1(report)});

    QSignalSpy finished(m_pFixture->m_pDlg.get(), &QDialog::finished);
    QVERIFY(TabTo(IDC_EXIT));
    Press(Qt::Key_Space);
    QCOMPARE(finished.count(), 1);
}

void CKeyboardOnlyTest::enterAwayFromAButtonSendsNothing_data() {
    QTest::addColumn<int>("nID");
    QTest::addColumn<int>("nKey");
    for (int nID : {IDC_KEY, IDC_READ_DATA, IDC_DIRECTION_FORWARD, IDC_MIFARE_STOP}) {
        QTest::addRow("Enter on %d", nID) << nID << int(Qt::Key_Return);
        QTest::addRow("keypad Enter on %d", nID) << nID << int(Qt::Key_Enter);
    }
}

void CKeyboardOnlyTest::enterAwayFromAButtonSendsNothing() {
    QFETCH(int, nID);
    QFETCH(int, nKey);
    QVERIFY(ConnectByKeys());
    QVERIFY(TabTo(IDC_KEY));
    Type("a0b1");
    QSignalSpy finished(m_pFixture->m_pDlg.get(), &QDialog::finished);
    QVERIFY(TabTo(nID));
    Press(Qt::Key(nKey), nKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    m_pFixture->WaitSomeReads();
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_pFixture->m_pDlg->isVisible());
    QVERIFY(WrittenReports().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void CKeyboardOnlyTest::aListIsNamedByItsLabelWithItsEntryAsValue() {
    // That the change is told over the bus, the Desktop test shows.
    QVERIFY(ConnectByKeys());
    QVERIFY(TabTo(IDC_MIFARE_STOP));
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Up);
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(Item(IDC_MIFARE_STOP));
    QCOMPARE(pList->role(), QAccessible::ComboBox);
    QCOMPARE(pList->text(QAccessible::Name), QStringLiteral("停止块(0-255)"));
    QCOMPARE(pList->text(QAccessible::Value), QStringLiteral("1"));
    QAccessibleValueInterface* pValue = pList->valueInterface();
    QVERIFY(pValue);
    QCOMPARE(pValue->currentValue().toInt(), 1);
    QCOMPARE(pValue->minimumValue().toInt(), 0);
    QCOMPARE(pValue->maximumValue().toInt(), 255);
}

void CKeyboardOnlyTest::showsTheFocusOnceTheKeyboardIsUsed() {
    CVorentaDlg& dlg = *m_pFixture->m_pDlg;
    const auto visibleFrames = [&dlg] {
        QList<QFocusFrame*> listVisible;
        for (QFocusFrame* pFrame : dlg.findChildren<QFocusFrame*>())
            if (pFrame->isVisible())
                listVisible << pFrame;
        return listVisible;
    };
    // As the window opens, and for the mouse, nothing is drawn.
    QVERIFY(visibleFrames().isEmpty());
    QTest::mouseClick(Item(IDC_EXIT)->parentWidget()->window()->windowHandle(), Qt::LeftButton, {},
                      QPoint(1, 1));
    QVERIFY(visibleFrames().isEmpty());

    QVERIFY(ConnectByKeys());
    for (int nID : {IDC_EXIT, IDC_READ_CARD_NUMBER, IDC_MIFARE_START, IDC_KEY}) {
        QVERIFY(TabTo(nID));
        const QList<QFocusFrame*> listFrames = visibleFrames();
        QCOMPARE(listFrames.size(), 1);
        QWidget* pFocus = Item(nID);
        // Two pixels of the highlight colour all round the control.
        const QRect rcFrame(pFocus->mapTo(&dlg, QPoint(-2, -2)), pFocus->size() + QSize(4, 4));
        QCOMPARE(QRect(listFrames.front()->mapTo(&dlg, QPoint(0, 0)), listFrames.front()->size()),
                 rcFrame);
        const QImage image = dlg.grab().toImage();
        const QColor colour = dlg.palette().color(QPalette::Active, QPalette::Highlight);
        for (const QPoint& pt : {rcFrame.topLeft(), rcFrame.bottomRight() - QPoint(1, 1),
                                 QPoint(rcFrame.center().x(), rcFrame.top() + 1)})
            QCOMPARE(image.pixelColor(pt * image.devicePixelRatio()), colour);
    }
}

UI_TEST_MAIN(CKeyboardOnlyTest)
#include "KeyboardOnlyTest.moc"
