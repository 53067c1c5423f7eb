#include <map>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"

// The Set sequence and the reader thread's outcome display, on a connected emulated reader.
class CSetSequenceTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup by name around each test function, and again for each row of
    // a data-driven one, so a test meets no reports, boxes or bar positions of an earlier one.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row that slot adds.
    void sendsTheOptionsShown_data();
    void sendsTheOptionsShown();
    void fillsTheBarBeforeTheSuccessBox();
    void keepsEachPauseAfterALateStep();
    void emptiesTheBarBeforeTheFailureBox();
    void tellsAssistiveToolsOfAnEmptyBarAsZero();
    void silentReaderLeavesTheBarAtHalf();
    void showsTheOutcomeOfUnaskedReports_data();
    void showsTheOutcomeOfUnaskedReports();
    void judgesEachReportOnItsOwnBytes();
    void ignoresReportsOfOtherIds();
    void judgesEachReportAsLongAsItCame();
    void readsNoReportWhileABoxIsOpen();
    void pausesAfterReadsThatFailAtOnce();

    void failedWriteEmptiesTheBarAndSaysSo();
    void refusesAKeyWithOtherCharacters_data();
    void refusesAKeyWithOtherCharacters();
    void sendsAPastedKeyInCapitals();

private:
    // Callers cast the result with static_cast, which checks nothing at run time, so the ID must
    // belong to a control of the type they cast to.
    QWidget* Item(int nID) const { return m_pFixture->m_pDlg->GetDlgItem(nID); }
    // The watcher, which also notes where the bar stood as each box opened.
    void WatchBoxes();
    // The one interrupt report written since the dialog connected.
    QByteArray WrittenReport();
    static QByteArray OutputReport(const QByteArray& command);

    // The watcher's callback reads the bar through this pointer, so the fixture has to exist
    // before a box can open.
    std::unique_ptr<CReaderDialogFixture> m_pFixture;
    std::unique_ptr<CMessageBoxWatcher> m_pWatcher;
    // Filled by the callback set in WatchBoxes, one entry for each box in the order of Seen().
    // Tests that put their own watcher in m_pWatcher get no entries here.
    std::vector<int> m_anBarAtBox;
};

// The watcher starts before the dialog shows, so a box opened while connecting is answered too and
// does not block the test run.
void CSetSequenceTest::init() {
    m_pFixture = std::make_unique<CReaderDialogFixture>();
    WatchBoxes();
    QVERIFY(m_pFixture->ShowConnected());
}

void CSetSequenceTest::cleanup() {
    // A test that failed early leaves the reader thread amid its steps or its box, which the
    // dialog's end still waits for: boxes are answered by a watcher that touches nothing of the
    // test, whose locals are gone and whose fixture is being destroyed.
    m_pWatcher = std::make_unique<CMessageBoxWatcher>();
    m_pFixture.reset();
    m_pWatcher.reset();
    m_anBarAtBox.clear();
}

void CSetSequenceTest::WatchBoxes() {
    m_pWatcher = std::make_unique<CMessageBoxWatcher>([this](const CMessageBoxWatcher::SeenBox&) {
        m_anBarAtBox.push_back(m_pFixture->Progress().value());
    });
}

QByteArray CSetSequenceTest::WrittenReport() {
    const auto reports = m_pFixture->Reader().WrittenReports();
    // Any other count or channel gives an empty array, which differs from the 61 bytes of
    // OutputReport, so the caller's comparison fails.
    if (reports.size() != 1 || reports[0].nChannel != CEmulatedDevice::Channel::Interrupt)
        return {};
    // The array takes its own copy of the bytes, since the local list of reports goes when this
    // returns.
    return QByteArray(reinterpret_cast<const char*>(reports[0].abBytes.data()),
                      static_cast<qsizetype>(reports[0].abBytes.size()));
}

// Builds the whole report expected for a command. The second byte, 0x11, is 17, the length of each
// command in the rows below; 2 + 17 makes 19 bytes, and zeros fill the rest up to 61.
QByteArray CSetSequenceTest::OutputReport(const QByteArray& command) {
    QByteArray report = QByteArray::fromHex("0211") + command;
    report.resize(61, '\0');
    return report;
}

// Each row holds the clicks, list entries and typed key, and the 17 command bytes they must give.
// The clicks start from the dialog's opening state, so the first row also pins the defaults.
void CSetSequenceTest::sendsTheOptionsShown_data() {
    QTest::addColumn<QList<int>>("anClicked");
    // IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP, IDC_MIFARE_START, IDC_MIFARE_STOP
    QTest::addColumn<QList<int>>("anListEntries");
    QTest::addColumn<QString>("strKey"); // typed
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("as the dialog opens")
        << QList<int>{} << QList<int>{0, 0, 0, 0} << QString()
        << QByteArray::fromHex("AA10000101000000000001000000000000");
    QTest::newRow("card number off, reverse and decimal")
        << QList<int>{IDC_DIRECTION_REVERSE, IDC_FORMAT_DECIMAL} << QList<int>{0, 0, 0, 0}
        << QString() << QByteArray::fromHex("AA10000202000000000001000000000000");
    // A start above its stop is sent as chosen: entries 15, 0, 255 and 0 become 0F 00 FF 00. The
    // twelve key digits fill the last six bytes.
    QTest::newRow("all on, ranges reversed, key B and a full key")
        << QList<int>{IDC_READ_CARD_NUMBER, IDC_READ_DATA, IDC_KEY_B} << QList<int>{15, 0, 255, 0}
        << QString("0123456789ab") << QByteArray::fromHex("AA10010101010F00FF00020123456789AB");
    // The ranges 3, 7, 10 and 200 are sent as 03 07 0A C8 although reading data is off. An odd
    // last digit becomes a byte of its own: "abc" gives AB 0C, and zeros fill the other four key
    // bytes.
    QTest::newRow("data off keeps its ranges, odd key")
        << QList<int>{} << QList<int>{3, 7, 10, 200} << QString("abc")
        << QByteArray::fromHex("AA100001010003070AC801AB0C00000000");
}

void CSetSequenceTest::sendsTheOptionsShown() {
    QFETCH(QList<int>, anClicked);
    QFETCH(QList<int>, anListEntries);
    QFETCH(QString, strKey);
    QFETCH(QByteArray, command);

    // Without an answer no outcome box opens, so the check for no boxes at the end holds for the
    // whole Set.
    m_pFixture->Reader().SetAnswer(ReaderAnswer::Silent);
    for (int nID : anClicked)
        m_pFixture->Click(nID);
    const int anLists[] = {IDC_ULTRALIGHT_START, IDC_ULTRALIGHT_STOP, IDC_MIFARE_START,
                           IDC_MIFARE_STOP};
    for (int i = 0; i < 4; ++i)
        static_cast<QComboBox*>(Item(anLists[i]))->setCurrentIndex(anListEntries[i]);
    QTest::keyClicks(Item(IDC_KEY), strKey);

    m_pFixture->Click(IDC_SET);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(WrittenReport().toHex(' '), OutputReport(command).toHex(' '));
    QVERIFY(m_pWatcher->Seen().empty());
}

void CSetSequenceTest::fillsTheBarBeforeTheSuccessBox() {
    QProgressBar& bar = m_pFixture->Progress();
    QSignalSpy spy(&bar, &QProgressBar::valueChanged);
    // When each step was shown, to see the 10 ms pacing of both halves.
    QElapsedTimer clock;
    std::map<int, qint64> stepShownAt;
    QObject context; // the connection goes with this test, which may end amid the steps
    connect(&bar, &QProgressBar::valueChanged, &context,
            [&](int nPos) { stepShownAt[nPos] = clock.elapsed(); });
    clock.start();
    m_pFixture->Click(IDC_SET);
    QVERIFY(clock.elapsed() >= 100); // ten steps, each followed by its pause, before the send
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    const auto& box = m_pWatcher->Seen()[0];
    QCOMPARE(box.strText, QString("Device communicate success!"));
    QCOMPARE(box.strCaption, QString("Tavrel"));
    QCOMPARE(box.nIcon, QMessageBox::NoIcon);
    QCOMPARE(box.pOwner, m_pFixture->m_pDlg.get());
    QCOMPARE(m_anBarAtBox, std::vector<int>{100});
    QTRY_VERIFY(m_pFixture->IsBarEmpty());

    QList<int> anSteps;
    for (const QList<QVariant>& args : spy)
        anSteps << args[0].toInt();
    QCOMPARE(anSteps, (QList<int>{5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                  55, 60, 65, 70, 75, 80, 85, 90, 95, 100}));
    QCOMPARE(bar.minimum(), 1);
    QCOMPARE(bar.maximum(), 100);
    QVERIFY(stepShownAt[50] - stepShownAt[5] >= 80);
    QVERIFY(stepShownAt[100] - stepShownAt[55] >= 80);
}

// Holds up the GUI thread once in the second half and checks that the steps after it do not hurry
// to catch up. A pause counted from a fixed schedule, not from the step before, would fail here.
void CSetSequenceTest::keepsEachPauseAfterALateStep() {
    QProgressBar& bar = m_pFixture->Progress();
    QElapsedTimer clock;
    std::map<int, qint64> stepShownAtNs;
    qint64 nBoxShownAtNs = -1;
    QObject context; // the connection goes with this test
    connect(&bar, &QProgressBar::valueChanged, &context, [&](int nPos) {
        stepShownAtNs[nPos] = clock.nsecsElapsed();
        // Then the GUI thread is busy elsewhere, as in a second Set's first half: the next
        // step of the reader thread's half takes effect late.
        if (nPos == 60)
            QTimer::singleShot(0, &context, [] { QThread::msleep(60); });
    });
    // Takes the place of the watcher from init, to note the time of the box instead of the bar's
    // position.
    m_pWatcher = std::make_unique<CMessageBoxWatcher>(
        [&](const CMessageBoxWatcher::SeenBox&) { nBoxShownAtNs = clock.nsecsElapsed(); });
    clock.start();
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QTRY_VERIFY(m_pFixture->IsBarEmpty());

    // Proves that the 60 ms sleep did delay step 65; without that the checks below would show
    // nothing about late steps.
    QVERIFY(stepShownAtNs[65] - stepShownAtNs[60] >= 50'000'000); // late indeed
    // Each step after the late one, and the box after the last, still has its own pause.
    constexpr qint64 PAUSE_NS = 9'500'000; // 10 ms, less what the clock may round away
    for (int nPos = 70; nPos <= 100; nPos += 5)
        QVERIFY2(stepShownAtNs[nPos] - stepShownAtNs[nPos - 5] >= PAUSE_NS,
                 qPrintable(QString("%1: %2 us")
                                .arg(nPos)
                                .arg((stepShownAtNs[nPos] - stepShownAtNs[nPos - 5]) / 1000)));
    QVERIFY(nBoxShownAtNs - stepShownAtNs[100] >= PAUSE_NS);
}

// On a refusal the order is the reverse of a success: the bar is emptied first and the box opens
// after it.
void CSetSequenceTest::emptiesTheBarBeforeTheFailureBox() {
    m_pFixture->Reader().SetAnswer(ReaderAnswer::Fail);
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate failed!"));
    QCOMPARE(m_pWatcher->Seen()[0].strCaption, QString("Tavrel"));
    QCOMPARE(m_pWatcher->Seen()[0].nIcon, QMessageBox::Critical);
    // An emptied bar stands below its minimum of 1, not on it, hence the strict comparison.
    QVERIFY(m_anBarAtBox[0] < m_pFixture->Progress().minimum());
}

// What assistive tools are told of the bar: its value in its range, and its text.
static QString AccessibleValue(QAccessibleInterface* pBar) {
    const QAccessibleValueInterface* pValue = pBar->valueInterface();
    return QStringLiteral("%1 in %2..%3, %4")
        .arg(pValue->currentValue().toInt())
        .arg(pValue->minimumValue().toInt())
        .arg(pValue->maximumValue().toInt())
        .arg(pBar->text(QAccessible::Value));
}

// After a Set the bar's range is 1..100 and its empty value lies below that. Assistive tools must
// still hear 0 in 0..100, the same as before the first Set.
void CSetSequenceTest::tellsAssistiveToolsOfAnEmptyBarAsZero() {
    // Qt keeps and frees this interface, so the test must not delete it.
    QAccessibleInterface* pBar = QAccessible::queryAccessibleInterface(&m_pFixture->Progress());
    QCOMPARE(pBar->role(), QAccessible::ProgressBar);
    // AccessibleValue uses the value interface without checking it for null, so this has to come
    // first.
    QVERIFY(pBar->valueInterface());
    QCOMPARE(AccessibleValue(pBar), QString("0 in 0..100, 0%")); // before the first Set

    QString strAtBox;
    // The text is taken while the box is open, as the bar is emptied once the box is answered.
    m_pWatcher = std::make_unique<CMessageBoxWatcher>(
        [&](const CMessageBoxWatcher::SeenBox&) { strAtBox = AccessibleValue(pBar); });
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(strAtBox, QString("100 in 0..100, 100%"));
    QTRY_VERIFY(m_pFixture->IsBarEmpty());
    QCOMPARE(AccessibleValue(pBar), QString("0 in 0..100, 0%")); // after it, in the range 1..100
}

// With no answer the bar stays where the click left it, at 50, and no box opens, however many
// reads time out.
void CSetSequenceTest::silentReaderLeavesTheBarAtHalf() {
    QProgressBar& bar = m_pFixture->Progress();
    m_pFixture->Reader().SetAnswer(ReaderAnswer::Silent);
    m_pFixture->Click(IDC_SET);
    QCOMPARE(bar.value(), 50);
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(bar.value(), 50);
    QVERIFY(m_pWatcher->Seen().empty());

    // The next Set starts from the beginning, and its answer completes the bar.
    m_pFixture->Reader().SetAnswer(ReaderAnswer::Acknowledge);
    QSignalSpy spy(&bar, &QProgressBar::valueChanged);
    m_pFixture->Click(IDC_SET);
    // The first value is 5, not 55: the new Set does not go on from the half left by the silent
    // one.
    QCOMPARE(spy.first()[0].toInt(), 5);
    QTRY_COMPARE(m_anBarAtBox, std::vector<int>{100});
}

// The first two rows differ only in the fifth byte: 00 counts as success, 01 as failure. A report
// with the right first byte but other data counts as a failure, not as noise to skip.
void CSetSequenceTest::showsTheOutcomeOfUnaskedReports_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("strText");
    QTest::newRow("acknowledgement")
        << QByteArray::fromHex("0103AA1000") << QString("Device communicate success!");
    QTest::newRow("refusal") << QByteArray::fromHex("0103AA1001")
                             << QString("Device communicate failed!");
    QTest::newRow("other data") << QByteArray::fromHex("0104DEADBEEF")
                                << QString("Device communicate failed!");
}

// The reader thread judges reports whether or not a Set was pressed; the empty list of written
// reports shows that none was.
void CSetSequenceTest::showsTheOutcomeOfUnaskedReports() {
    QFETCH(QByteArray, report);
    QFETCH(QString, strText);
    m_pFixture->Reader().QueueInputReport({report.begin(), report.end()});
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, strText);
    QVERIFY(m_pFixture->Reader().WrittenReports().empty());
}

void CSetSequenceTest::judgesEachReportOnItsOwnBytes() {
    // A short report read after an acknowledgement lands on its leftovers in the buffer.
    const QString strSuccess = "Device communicate success!";
    const QString strFailed = "Device communicate failed!";
    // "0103AA10" lacks only the fifth byte. A 00 left by the report before it, or by clearing the
    // buffer, would complete an acknowledgement, so only the received length tells the two apart.
    for (const char* pszReport : {"0103AA1000", "0103AA10", "0103AA1000", "01"}) {
        const QByteArray report = QByteArray::fromHex(pszReport);
        m_pFixture->Reader().QueueInputReport({report.begin(), report.end()});
    }
    QTRY_COMPARE(m_pWatcher->Seen().size(), 4u);
    QStringList texts;
    for (const auto& box : m_pWatcher->Seen())
        texts << box.strText;
    QCOMPARE(texts, (QStringList{strSuccess, strFailed, strSuccess, strFailed}));
}

// Reports whose first byte is not 01 are read and dropped without a box. Two of these carry the
// bytes of an acknowledgement after it, so the first byte alone must rule them out.
void CSetSequenceTest::ignoresReportsOfOtherIds() {
    for (const char* pszReport : {"0203AA1000", "FE00002580", "0003AA1000"}) {
        const QByteArray report = QByteArray::fromHex(pszReport);
        m_pFixture->Reader().QueueInputReport({report.begin(), report.end()});
    }
    // Read after those, this one's box is the only one.
    const QByteArray acknowledgement = QByteArray::fromHex("0103AA1000");
    m_pFixture->Reader().QueueInputReport({acknowledgement.begin(), acknowledgement.end()});
    QTRY_COMPARE(m_pFixture->Reader().PendingInputReports(), 0u);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate success!"));
    // An empty bar means that the box is done with and the thread can read on; the wait after it
    // gives a wrong extra box time to appear.
    QTRY_VERIFY(m_pFixture->IsBarEmpty());
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
}

void CSetSequenceTest::judgesEachReportAsLongAsItCame() {
    // An acknowledgement longer than the reader declares, then a short report that is none:
    // the short one must not borrow the rest of the one before it.
    std::vector<uint8_t> acknowledgement(100, 0x5A);
    // The first five bytes make the acknowledgement, and the 95 filler bytes after them must not
    // spoil it. The next report, 01 03 AA, would pass as a success if the old 10 00 were still
    // counted.
    std::copy_n(std::begin({0x01, 0x03, 0xAA, 0x10, 0x00}), 5, acknowledgement.begin());
    m_pFixture->Reader().QueueInputReport(acknowledgement);
    m_pFixture->Reader().QueueInputReport({0x01, 0x03, 0xAA});
    QTRY_COMPARE(m_pWatcher->Seen().size(), 2u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate success!"));
    QCOMPARE(m_pWatcher->Seen()[1].strText, QString("Device communicate failed!"));
}

// The thread waits for its box to be answered before it reads again, so a queued report stays with
// the reader and the boxes come one at a time.
void CSetSequenceTest::readsNoReportWhileABoxIsOpen() {
    const QByteArray refusal = QByteArray::fromHex("0103AA1001");
    m_pWatcher->Hold();
    m_pFixture->Reader().QueueInputReport({refusal.begin(), refusal.end()});
    m_pFixture->Reader().QueueInputReport({refusal.begin(), refusal.end()});
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    // Counted once the box is open; an equal count after several read timeouts shows that the
    // thread is waiting, not merely finding nothing.
    const uint64_t nReads = m_pFixture->Reader().ReadCount();
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(m_pFixture->Reader().ReadCount(), nReads);
    QCOMPARE(m_pFixture->Reader().PendingInputReports(), 1u);

    // Dismissed, the box lets the thread read on, and the second report gets its own box.
    m_pWatcher->Release();
    QTRY_COMPARE(m_pWatcher->Seen().size(), 2u);
    QCOMPARE(m_pFixture->Reader().PendingInputReports(), 0u);
}

void CSetSequenceTest::pausesAfterReadsThatFailAtOnce() {
    m_pFixture->Reader().SetFailReads(true);
    const uint64_t nReads = m_pFixture->Reader().ReadCount();
    // At one read each 10 ms, 200 ms give about 20 reads; the limit of 30 leaves some margin.
    QTest::qWait(200);
    // About one read each 10 ms pause; spinning would make thousands.
    QVERIFY2(m_pFixture->Reader().ReadCount() - nReads <= 30,
             qPrintable(QString::number(m_pFixture->Reader().ReadCount() - nReads)));

    // The thread must outlive the failed reads: with reads working again, a Set gets its answer as
    // usual.
    m_pFixture->Reader().SetFailReads(false);
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate success!"));
}

// A failed write is reported from within the click, which returns only after the box is answered.
// That is why the checks here need no QTRY.
void CSetSequenceTest::failedWriteEmptiesTheBarAndSaysSo() {
    m_pFixture->Reader().SetFailWrites(true);
    m_pFixture->Click(IDC_SET);
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate failed!"));
    QCOMPARE(m_pWatcher->Seen()[0].nIcon, QMessageBox::Critical);
    QVERIFY(m_anBarAtBox[0] < m_pFixture->Progress().minimum());
    QVERIFY(m_pFixture->IsBarEmpty());
}

void CSetSequenceTest::refusesAKeyWithOtherCharacters_data() {
    QTest::addColumn<QString>("strPasted");
    QTest::newRow("a letter beyond f") << QString("12g4");
    QTest::newRow("a blank") << QString("12 34");
    QTest::newRow("Chinese characters") << QString::fromUtf8("ab密钥");
}

// The key is checked when Set is pressed, before the bar moves or anything is written. The paste
// matters: the field takes the wrong characters as they are, which the comparison of its text
// confirms first.
void CSetSequenceTest::refusesAKeyWithOtherCharacters() {
    QFETCH(QString, strPasted);
    QGuiApplication::clipboard()->setText(strPasted);
    auto* pKey = static_cast<QLineEdit*>(Item(IDC_KEY));
    QTest::keySequence(pKey, QKeySequence::Paste);
    QCOMPARE(pKey->text(), strPasted);
    const int nBarBefore = m_pFixture->Progress().value();

    m_pFixture->Click(IDC_SET);
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText,
             QString("The key may hold only hex digits: 0-9, a-f and A-F."));
    QCOMPARE(m_pWatcher->Seen()[0].strCaption, QString("Tavrel"));
    QCOMPARE(m_pFixture->Progress().value(), nBarBefore);
    QVERIFY(m_pFixture->Reader().WrittenReports().empty());
    // The focus is on the key field, so the user can correct the key at once.
    QCOMPARE(m_pFixture->m_pDlg->focusWidget(), pKey);
}

void CSetSequenceTest::sendsAPastedKeyInCapitals() {
    // Typing makes a-f of A-F; a paste keeps capitals, which count as the same digits.
    QGuiApplication::clipboard()->setText("ABCDEF012345");
    QTest::keySequence(Item(IDC_KEY), QKeySequence::Paste);
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate success!"));
    // The key starts at byte 13: two bytes of report header, then eleven command bytes before it.
    // toHex writes small letters, so the expected text is in small letters too.
    QCOMPARE(WrittenReport().mid(13, 6).toHex(), QByteArray("abcdef012345"));
}

// The .moc include below is needed because the Q_OBJECT class is declared in a source file, not in
// a header.
UI_TEST_MAIN(CSetSequenceTest)
#include "SetSequenceTest.moc"
