/*
 * Plays a user and a USB bus against the dialog, and checks when it connects, what it says and
 * when its reader thread stops reading. A test attaches or detaches emulated devices, lets
 * DeliverDeviceEvents() bring the posted notices to the dialog, and then compares three witnesses:
 * the boxes the watcher saw, the backend's count of opens and the reader's count of reads. A read
 * count that no longer grows stands for a reader thread that has ended. Tests with a held box set
 * their timers before the removal, because delivering it does not return until the box has been
 * dismissed.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "device/HidStatus.h"
#include "protocol/PermissionHint.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"

// Connecting, plugging and unplugging, and the end of the dialog, on the emulated backend.
class CConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsDisconnectedWithTheReaderAttached();
    void connectsOrSaysWhy_data();
    void connectsOrSaysWhy();
    void ignoresConnectAndArrivalWhileConnected();
    void ignoresRemovalsWhileAReaderIsLeft();
    void unplugDisconnectsAndReplugConnects();
    void unplugOfTheConnectedReaderEndsItBesideAnother_data();
    void unplugOfTheConnectedReaderEndsItBesideAnother();
    void removalWhileDisconnectedShowsNothing();
    void unplugDuringAnOutcomeBoxWaitsForItsDismissal();
    void endingDuringAnUnplugsWaitShowsNoMessage();
    void endsWithoutMessageAndStopsReading_data();
    void endsWithoutMessageAndStopsReading();
    void endWakesTheReadOrWaitsOutItsTimeout_data();
    void endWakesTheReadOrWaitsOutItsTimeout();

    void permissionDeniedNamesTheNodeAndTheRule();
    void arrivalRetriesANodeNotYetAccessible();
    void arrivalReportsANodeThatStaysInaccessible();
    void unplugEndsTheRetries();

private:
    // Delivers what the emulator posted, such as a plug; boxes it opens are answered meanwhile.
    static void DeliverDeviceEvents() { QCoreApplication::sendPostedEvents(); }
    QStringList SeenTexts() const;
    void VerifyPermissionMessage(const CMessageBoxWatcher::SeenBox& box);

    std::unique_ptr<CReaderDialogFixture> m_pFixture;
    std::unique_ptr<CMessageBoxWatcher> m_pWatcher;
    QTemporaryDir m_dirRules; // the window's udev rules folder: the test's own, with no rule
};

// What sets off the attempt to connect in connectsOrSaysWhy().
enum class Trigger { ConnectButton, PlugReader, PlugOtherDevice };
// Lets a test data column hold a Trigger.
Q_DECLARE_METATYPE(Trigger)

void CConnectionTest::initTestCase() {
    // Set before the first dialog is made, and for the whole process: a rule installed on the
    // machine that runs the tests must not change the permission message.
    QVERIFY(m_dirRules.isValid());
    qputenv("TK318_UDEV_RULE_DIRS", QFile::encodeName(m_dirRules.path()));
}

void CConnectionTest::init() {
    m_pFixture = std::make_unique<CReaderDialogFixture>();
    m_pWatcher = std::make_unique<CMessageBoxWatcher>();
}

void CConnectionTest::cleanup() {
    // The dialog goes before the watcher, so a box opened while it ends would still be answered
    // instead of blocking the run.
    m_pFixture.reset();
    m_pWatcher.reset();
}

// The texts in the order in which the boxes appeared; comparing the whole list also catches a box
// too many.
QStringList CConnectionTest::SeenTexts() const {
    QStringList texts;
    for (const auto& box : m_pWatcher->Seen())
        texts << box.strText;
    return texts;
}

void CConnectionTest::startsDisconnectedWithTheReaderAttached() {
    m_pFixture->AttachReader();
    QVERIFY(m_pFixture->Show());
    DeliverDeviceEvents();
    QVERIFY(!m_pFixture->IsConnected());
    // Showing the dialog is not a reason to connect, even with exactly one reader there: it takes
    // the button or an arrival.
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 0u);
    QVERIFY(m_pWatcher->Seen().empty());
}

void CConnectionTest::connectsOrSaysWhy_data() {
    QTest::addColumn<int>("nReadersBefore"); // attached before the dialog shows
    QTest::addColumn<Trigger>("nTrigger");
    QTest::addColumn<int>("nOpenFailure"); // the status the open fails with, or 0
    QTest::addColumn<QString>("strMessage");
    QTest::addColumn<bool>("bConnected");

    const QString strNoDevice = "No device found.";
    const QString strError = "Error in connecting to device.";
    const int nFailed = HID_DEVICE_TRANSFER_FAILED;
    QTest::newRow("connect, no reader") << 0 << Trigger::ConnectButton << 0 << strNoDevice << false;
    // The dialog connects only when exactly one reader is attached; two are answered like none,
    // without an open.
    QTest::newRow("connect, two readers")
        << 2 << Trigger::ConnectButton << 0 << strNoDevice << false;
    QTest::newRow("connect, open fails")
        << 1 << Trigger::ConnectButton << nFailed << strError << false;
    QTest::newRow("connect") << 1 << Trigger::ConnectButton << 0 << QString() << true;
    QTest::newRow("reader plugged") << 0 << Trigger::PlugReader << 0 << QString() << true;
    QTest::newRow("reader plugged, open fails")
        << 0 << Trigger::PlugReader << nFailed << strError << false;
    // The arrival makes it two readers, so even the one that was there before is not opened.
    QTest::newRow("second reader plugged") << 1 << Trigger::PlugReader << 0 << strNoDevice << false;
    QTest::newRow("other device plugged, no reader")
        << 0 << Trigger::PlugOtherDevice << 0 << strNoDevice << false;
    // The arrival of any device makes the dialog look for its reader, so a mouse plugged in
    // connects the reader already attached.
    QTest::newRow("other device plugged beside the reader")
        << 1 << Trigger::PlugOtherDevice << 0 << QString() << true;
}

void CConnectionTest::connectsOrSaysWhy() {
    QFETCH(int, nReadersBefore);
    QFETCH(Trigger, nTrigger);
    QFETCH(int, nOpenFailure);
    QFETCH(QString, strMessage);
    QFETCH(bool, bConnected);

    for (int i = 0; i < nReadersBefore; ++i)
        m_pFixture->AttachReader();
    QVERIFY(m_pFixture->Show());
    // Set after the dialog is shown and before the trigger, so that it is the trigger's open that
    // fails.
    if (nOpenFailure != 0)
        m_pFixture->m_backend.FailNextOpen(static_cast<uint8_t>(nOpenFailure));
    switch (nTrigger) {
    case Trigger::ConnectButton:
        m_pFixture->Click(IDC_CONNECT);
        break;
    case Trigger::PlugReader:
        m_pFixture->AttachReader();
        break;
    case Trigger::PlugOtherDevice:
        m_pFixture->m_backend.AttachDevice(0x046D, 0xC077, "USB Optical Mouse");
        break;
    }
    // A plug is only posted so far; the button has already done its work within the click.
    DeliverDeviceEvents();

    QCOMPARE(SeenTexts(), strMessage.isEmpty() ? QStringList() : QStringList{strMessage});
    if (!strMessage.isEmpty()) {
        QCOMPARE(m_pWatcher->Seen()[0].strCaption, QString("Tavrel"));
        QCOMPARE(m_pWatcher->Seen()[0].nIcon, QMessageBox::NoIcon);
        QCOMPARE(m_pWatcher->Seen()[0].pOwner, m_pFixture->m_pDlg.get());
        // Only a denied permission adds a hint below the text; these failures have none.
        QVERIFY(m_pWatcher->Seen()[0].strInformativeText.isEmpty());
    }
    QCOMPARE(m_pFixture->IsConnected(), bConnected);
    // The count takes in successful opens alone: the rows with a failing open expect 0.
    QCOMPARE(m_pFixture->m_backend.OpenCount(), bConnected ? 1u : 0u);
}

void CConnectionTest::ignoresConnectAndArrivalWhileConnected() {
    QVERIFY(m_pFixture->ShowConnected());
    m_pFixture->Click(IDC_CONNECT);
    m_pFixture->m_backend.AttachDevice(0x046D, 0xC31C, "USB Keyboard");
    // While disconnected, this second reader would have brought "No device found."; with a
    // connection up, the arrival is passed over.
    m_pFixture->AttachReader();
    DeliverDeviceEvents();
    QVERIFY(m_pWatcher->Seen().empty());
    QVERIFY(m_pFixture->IsConnected());
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 1u);
}

void CConnectionTest::ignoresRemovalsWhileAReaderIsLeft() {
    EmulatedHidBackend& backend = m_pFixture->m_backend;
    // All three devices are attached before the dialog shows, so none of them counts as an arrival
    // that would connect it.
    const auto nKeyboard = backend.AttachDevice(0x046D, 0xC31C, "USB Keyboard");
    const auto nMouse = backend.AttachDevice(0x046D, 0xC077, "USB Optical Mouse");
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    QVERIFY(m_pFixture->Show());
    backend.Detach(nKeyboard);
    DeliverDeviceEvents();
    QVERIFY(!m_pFixture->IsConnected());

    m_pFixture->Click(IDC_CONNECT);
    backend.Detach(nMouse);
    DeliverDeviceEvents();
    QVERIFY(m_pFixture->IsConnected());
    QVERIFY(m_pWatcher->Seen().empty());
    // Still connected on the surface is not enough: the reader thread must also go on reading
    // after the mouse has gone.
    const uint64_t nReads = m_pFixture->Reader().ReadCount();
    // Idle, the read waits with no end: a report of another id, passed over, makes the next.
    m_pFixture->Reader().QueueInputReport({0x02, 0x00});
    QTRY_VERIFY(m_pFixture->Reader().ReadCount() > nReads);
}

void CConnectionTest::unplugDisconnectsAndReplugConnects() {
    QVERIFY(m_pFixture->ShowConnected());
    bool bConnectedAtMessage = true;
    uint64_t nReadsAtMessage = 0;
    // Takes the state at the moment the box is up, which shows the order: first the connection
    // ends and the thread with it, then the user is told. The flag starts as true, so a box that
    // never came would fail the test as well.
    m_pWatcher = std::make_unique<CMessageBoxWatcher>([&](const CMessageBoxWatcher::SeenBox&) {
        bConnectedAtMessage = m_pFixture->IsConnected();
        nReadsAtMessage = m_pFixture->Reader().ReadCount();
    });
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();
    QCOMPARE(SeenTexts(), QStringList{"Device disconnected."});
    QVERIFY(!bConnectedAtMessage);
    QVERIFY(!m_pFixture->IsConnected());
    // The reader thread ended before the message: it reads no more.
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(m_pFixture->Reader().ReadCount(), nReadsAtMessage);

    // From here on the checks look at the newly plugged reader, whose count of reads starts from
    // 0.
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    DeliverDeviceEvents();
    QVERIFY(m_pFixture->IsConnected());
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 2u);
    // Still the one message of the unplug: connecting again says nothing.
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    // The reads come from the reader thread, which may not have begun yet when the dialog is
    // already connected.
    QTRY_VERIFY(m_pFixture->Reader().ReadCount() > 0);
}

void CConnectionTest::unplugOfTheConnectedReaderEndsItBesideAnother_data() {
    QTest::addColumn<bool>("bAnnounced");
    QTest::newRow("removal announced") << true;
    // No removal reaches the dialog: its connection's read finds the device gone.
    QTest::newRow("removal unannounced") << false;
}

void CConnectionTest::unplugOfTheConnectedReaderEndsItBesideAnother() {
    QFETCH(bool, bAnnounced);
    QVERIFY(m_pFixture->ShowConnected());
    // Attached while connected, so it is passed over and stays unopened until the button is
    // pressed below.
    const EmulatedHidBackend::DeviceId nOtherReader = m_pFixture->AttachReader();
    DeliverDeviceEvents();
    if (!bAnnounced)
        m_pFixture->m_backend.WatchDevices({});
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    // Has to wait: without an announcement the news comes from the reader thread, at a time of its
    // own.
    QTRY_COMPARE(SeenTexts(), QStringList{"Device disconnected."});
    QVERIFY(!m_pFixture->IsConnected());
    QVERIFY(!m_pFixture->m_pDlg->GetDlgItem(IDC_KEY)->isEnabled());
    // Told once, and no connection of its own to the reader that stays.
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    // One reader is left, which is enough to connect, yet a removal must not open it: the user has
    // to ask.
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 1u);

    m_pFixture->m_nReader = nOtherReader;
    // With the first reader gone, the other is the only one, so the button finds it.
    m_pFixture->Click(IDC_CONNECT);
    QVERIFY(m_pFixture->IsConnected());
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 2u);
    QTRY_VERIFY(m_pFixture->Reader().ReadCount() > 0);
}

void CConnectionTest::removalWhileDisconnectedShowsNothing() {
    // Never connected, and after a disconnection: nothing ends, so nothing is said.
    const auto nMouse = m_pFixture->m_backend.AttachDevice(0x046D, 0xC077, "USB Optical Mouse");
    QVERIFY(m_pFixture->Show());
    // The mouse was attached before the dialog was shown, so its removal is the only event the
    // dialog gets.
    m_pFixture->m_backend.Detach(nMouse);
    DeliverDeviceEvents();
    QVERIFY(m_pWatcher->Seen().empty());
    QVERIFY(!m_pFixture->IsConnected());
    QVERIFY(!m_pFixture->m_pDlg->GetDlgItem(IDC_READ_DATA)->isEnabled());
}

void CConnectionTest::unplugDuringAnOutcomeBoxWaitsForItsDismissal() {
    const auto nMouse = m_pFixture->m_backend.AttachDevice(0x046D, 0xC077, "USB Optical Mouse");
    QVERIFY(m_pFixture->ShowConnected());
    // Stays at -1 if the disconnection box never appears, which the comparison at the end tells
    // from a count.
    int nBoxesOpenAtDisconnection = -1;
    m_pWatcher = std::make_unique<CMessageBoxWatcher>([&](const CMessageBoxWatcher::SeenBox& box) {
        // The watcher calls this for the outcome box as well, which is not the one to count at.
        if (box.strText != "Device disconnected.")
            return;
        nBoxesOpenAtDisconnection = 0;
        for (QWidget* pWindow : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(pWindow) && pWindow->isVisible())
                ++nBoxesOpenAtDisconnection;
    });
    // Keeps the outcome box open, and with it the reader thread waiting, until Release().
    m_pWatcher->Hold();
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate success!"));

    // The removal waits, in its own event loop, for the reader thread, which waits for the box;
    // a second removal meanwhile is left to the first.
    QTimer::singleShot(3 * CReaderDialogFixture::READ_TIMEOUT, [this, nMouse] {
        // Proves that the first removal is still waiting when the second one arrives: the
        // connection has not been ended yet.
        QVERIFY(m_pFixture->IsConnected());
        m_pFixture->m_backend.Detach(nMouse);
    });
    // Later than the second removal at three read timeouts, so that both fall into the time the
    // box is open.
    QTimer::singleShot(6 * CReaderDialogFixture::READ_TIMEOUT, [this] { m_pWatcher->Release(); });
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();
    QCOMPARE(SeenTexts(), (QStringList{"Device communicate success!", "Device disconnected."}));
    // The one box is the disconnection message itself; a count of 2 would mean that it came up
    // over the outcome box.
    QCOMPARE(nBoxesOpenAtDisconnection, 1);
    QVERIFY(!m_pFixture->IsConnected());
}

void CConnectionTest::endingDuringAnUnplugsWaitShowsNoMessage() {
    QVERIFY(m_pFixture->ShowConnected());
    // The open box holds up the reader thread, and so the end of the connection, for as long as
    // the test needs.
    m_pWatcher->Hold();
    m_pFixture->Click(IDC_SET);
    QTRY_COMPARE(m_pWatcher->Seen().size(), 1u);

    // The removal waits for the reader thread, which waits for the box; the dialog ends
    // meanwhile, and the box is dismissed after that.
    QTimer::singleShot(2 * CReaderDialogFixture::READ_TIMEOUT, [this] {
        QTimer::singleShot(2 * CReaderDialogFixture::READ_TIMEOUT,
                           [this] { m_pWatcher->Release(); });
        // The release has been scheduled before this call, so it comes even if the dialog's end
        // has to wait for the thread.
        m_pFixture->m_pDlg->reject();
    });
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();
    QTRY_VERIFY(m_pFixture->m_pDlg->isHidden());
    CReaderDialogFixture::WaitSomeReads();
    // The removal's wait ends after the dialog has, and then has no one to tell: only the outcome
    // box was seen.
    QCOMPARE(SeenTexts(), QStringList{"Device communicate success!"});
}

void CConnectionTest::endsWithoutMessageAndStopsReading_data() {
    QTest::addColumn<int>("nWay");
    QTest::newRow("exit button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("destroyed while shown") << 2;
}

void CConnectionTest::endsWithoutMessageAndStopsReading() {
    QFETCH(int, nWay);
    QVERIFY(m_pFixture->ShowConnected());
    // Makes sure that the thread is reading, or a count that stands still later would prove
    // nothing.
    QTRY_VERIFY(m_pFixture->Reader().ReadCount() > 0);
    switch (nWay) {
    case 0:
        m_pFixture->Click(IDC_EXIT);
        break;
    case 1:
        QTest::keyClick(m_pFixture->m_pDlg.get(), Qt::Key_Escape);
        break;
    default:
        // Destroys the dialog without closing it first, so its destructor alone has to end the
        // thread and the watch.
        m_pFixture->m_pDlg.reset();
        break;
    }
    // The third way leaves no dialog to ask.
    QVERIFY(!m_pFixture->m_pDlg || m_pFixture->m_pDlg->isHidden());
    QVERIFY(m_pWatcher->Seen().empty());
    // The reader thread has ended: the reader sees no more reads.
    const uint64_t nReads = m_pFixture->Reader().ReadCount();
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(m_pFixture->Reader().ReadCount(), nReads);
    // The watch has been released with it: a plug reaches no one.
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    // The old reader was detached first, so exactly one is attached: a dialog still watching would
    // connect to it and raise the count of opens to 2.
    m_pFixture->AttachReader();
    DeliverDeviceEvents();
    QCOMPARE(m_pFixture->m_backend.OpenCount(), 1u);
    QVERIFY(m_pWatcher->Seen().empty());
}

// Each row gives the bounds for an idle stretch of 350 ms and for the time the end may take. At
// 100 ms a read, about four begin in that stretch, at 0, 100, 200 and 300 ms; 3 to 6 leaves room
// for a slow or uneven machine. In the first row the timeout of 5000 ms is far above the limit of
// 1000 ms, so an end that waited it out would fail.
void CConnectionTest::endWakesTheReadOrWaitsOutItsTimeout_data() {
    QTest::addColumn<bool>("bWakeable");
    QTest::addColumn<int>("nReadTimeoutMs");
    QTest::addColumn<int>("nIdleReadsAtLeast"); // over the idle stretch
    QTest::addColumn<int>("nIdleReadsAtMost");
    QTest::addColumn<int>("nEndWithinMs");
    // Idle is one read with no end; the end wakes it, far sooner than its timeout.
    QTest::newRow("read that can be woken") << true << 5000 << 1 << 1 << 1000;
    // As a backend without the wake: reads end within their wait, and so does the end.
    QTest::newRow("read that cannot be woken") << false << 100 << 3 << 6 << 1000;
}

void CConnectionTest::endWakesTheReadOrWaitsOutItsTimeout() {
    QFETCH(bool, bWakeable);
    QFETCH(int, nReadTimeoutMs);
    QFETCH(int, nIdleReadsAtLeast);
    QFETCH(int, nIdleReadsAtMost);
    QFETCH(int, nEndWithinMs);
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    CEmulatedDevice& reader = m_pFixture->Reader();
    // Both settings come before the connection, so that they hold from the thread's first read.
    reader.SetReadTimeout(std::chrono::milliseconds(nReadTimeoutMs));
    reader.SetReadsWakeable(bWakeable);
    QVERIFY(m_pFixture->Show());
    m_pFixture->Click(IDC_CONNECT);
    QVERIFY(m_pFixture->IsConnected());
    QTRY_VERIFY(reader.ReadCount() > 0);
    QTest::qWait(350);
    // A read counts from its start: the single endless read of the first row already makes 1.
    const auto nIdleReads = static_cast<int>(reader.ReadCount());
    QVERIFY2(nIdleReads >= nIdleReadsAtLeast && nIdleReads <= nIdleReadsAtMost,
             qPrintable(QString::number(nIdleReads)));

    QElapsedTimer clock;
    clock.start();
    m_pFixture->Click(IDC_EXIT);
    // The click returns only when the dialog has ended, so the time taken includes the wait for
    // the reader thread.
    QVERIFY2(clock.elapsed() < nEndWithinMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_pFixture->m_pDlg->isHidden());
    const uint64_t nReads = reader.ReadCount();
    CReaderDialogFixture::WaitSomeReads();
    QCOMPARE(reader.ReadCount(), nReads);
}

// A failed check in here leaves only this function; the test is marked as failed, but its caller
// runs on.
void CConnectionTest::VerifyPermissionMessage(const CMessageBoxWatcher::SeenBox& box) {
    QCOMPARE(box.strText, QString("Error in connecting to device."));
    QCOMPARE(box.strCaption, QString("Tavrel"));
    // Laid out as the box's label does it, at widths from narrow to wide: no name, path or
    // command of the hint is broken over two lines.
    QTextDocument hint;
    QTextOption wrapAsTheLabel = hint.defaultTextOption();
    wrapAsTheLabel.setWrapMode(QTextOption::WordWrap);
    hint.setDefaultTextOption(wrapAsTheLabel);
    // The same question a label with automatic format asks, so that markup is laid out as markup
    // and plain text as plain text.
    if (Qt::mightBeRichText(box.strInformativeText))
        hint.setHtml(box.strInformativeText);
    else
        hint.setPlainText(box.strInformativeText);
    // The text as the user reads it, without tags; its indexes are also positions in the document,
    // which the search for lines below depends on.
    const QString strShown = hint.toPlainText();
    const QString strNode =
        QString::fromStdString(m_pFixture->m_backend.Device(m_pFixture->m_nReader).Info().strPath);
    // The node, and the rule to install with the commands that install it, where the system has
    // such rules.
    QStringList wholeLines;
    // The dialog's hint comes from the same description, so the test takes from it which strings
    // must stay whole, and then pins them to literal values so that the description cannot drift
    // unnoticed.
    for (const CHintParagraph& paragraph : DescribePermissionDenied(strNode.toStdString()))
        for (const std::string& strLine : paragraph.astrWholeLines)
            wholeLines << QString::fromStdString(strLine);
    // value() gives an empty string for an empty list, so a missing node fails the comparison
    // instead of ending the program.
    QCOMPARE(wholeLines.value(0), strNode);
#ifndef Q_OS_WIN
    QCOMPARE(wholeLines.mid(1),
             QStringList({TK318_UDEV_RULE_FILE, "sudo cp res/60-tk318.rules /etc/udev/rules.d/",
                          "sudo udevadm control --reload"}));
#endif
    // 181 widths in steps of 3, since a break may show at some widths only.
    for (int nWidth = 60; nWidth <= 600; nWidth += 3) {
        hint.setTextWidth(nWidth);
        hint.size(); // lays the text out
        for (const QString& strWhole : wholeLines) {
            const int nStart = strShown.indexOf(strWhole);
            QVERIFY2(nStart >= 0, qPrintable(strShown + " lacks " + strWhole));
            // The layout belongs to one paragraph and counts from its start, so the paragraph's
            // position is taken off: text at 40 in a paragraph that begins at 25 is at 15.
            const QTextBlock block = hint.findBlock(nStart);
            const QTextLayout* pLayout = block.layout();
            const int nFirstLine =
                pLayout->lineForTextPosition(nStart - block.position()).lineNumber();
            // The last character itself, hence the minus 1; the position after it could already
            // lie on the next line.
            const int nLastLine =
                pLayout->lineForTextPosition(nStart + int(strWhole.size()) - 1 - block.position())
                    .lineNumber();
            QVERIFY(nFirstLine >= 0);
            QVERIFY2(nFirstLine == nLastLine,
                     qPrintable(QString("%1 broken at width %2").arg(strWhole).arg(nWidth)));
        }
    }
}

void CConnectionTest::permissionDeniedNamesTheNodeAndTheRule() {
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    QVERIFY(m_pFixture->Show());
    // After a press of the button a denied open is reported at once; only an arrival is tried
    // again, as the next tests show.
    m_pFixture->m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
    m_pFixture->Click(IDC_CONNECT);
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    VerifyPermissionMessage(m_pWatcher->Seen()[0]);
    QVERIFY(!m_pFixture->IsConnected());
}

void CConnectionTest::arrivalRetriesANodeNotYetAccessible() {
    QVERIFY(m_pFixture->Show());
    // Refuses a single open, the one made on arrival, so the first retry gets through.
    m_pFixture->m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    DeliverDeviceEvents();
    QVERIFY(!m_pFixture->IsConnected());
    // Runs the event loop until a retry has connected; the first refusal must have passed without
    // a word.
    QTRY_VERIFY(m_pFixture->IsConnected());
    QVERIFY(m_pWatcher->Seen().empty());
}

void CConnectionTest::arrivalReportsANodeThatStaysInaccessible() {
    QVERIFY(m_pFixture->Show());
    QTimer denyEveryOpen;
    // FailNextOpen() covers one open only, so it is renewed every 5 ms to refuse the retries too.
    connect(&denyEveryOpen, &QTimer::timeout,
            [this] { m_pFixture->m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED); });
    denyEveryOpen.start(5);
    // Covers the open made on arrival, which may come before the timer's first tick.
    m_pFixture->m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    // The message comes only once the retries are used up, so the wait may last 10 seconds instead
    // of the usual 5.
    QTRY_COMPARE_WITH_TIMEOUT(m_pWatcher->Seen().size(), 1u, 10000);
    VerifyPermissionMessage(m_pWatcher->Seen()[0]);
    QVERIFY(!m_pFixture->IsConnected());
}

void CConnectionTest::unplugEndsTheRetries() {
    QVERIFY(m_pFixture->Show());
    m_pFixture->m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    DeliverDeviceEvents();
    // Unplugged straight after the refused open, without a wait in between, so that the retry is
    // still to come.
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();
    // A retry left running would find no reader and say so.
    QTest::qWait(300);
    // This also rules out "Device disconnected.": no connection had been made that could end.
    QVERIFY(m_pWatcher->Seen().empty());
    QVERIFY(!m_pFixture->IsConnected());
}

UI_TEST_MAIN(CConnectionTest)
#include "ConnectionTest.moc"
