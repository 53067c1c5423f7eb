#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "tests/stress/ReadStops.h"
#include "tests/stress/StressWatchdog.h"
#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"

// Long runs of what a user does to the dialog on the emulated reader, each step checked against
// the rules. The choices come from a fixed seed, printed, so that a failing run can be repeated.
class CStressTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectSetReplyUnplugCycles();
    void dialogOpensAndClosesWhileConnected();
    void readStopsAtRandomMoments();

private:
    enum class Reply { Acknowledge, Failure, OtherId, Silence };
    enum class Ending { ExitButton, Escape, CloseBox, Enter, Destroy };

    struct CSetCycle {
        Reply nReply;
        bool bUnplugWhileBoxOpen; // the outcome box is still open when the reader goes
        bool bReconnectByButton;  // "连接" pressed before the arrival is delivered
    };

    CSetCycle PickSetCycle();
    void RunSetCycle(const CSetCycle& cycle, int nCycle);
    void SetAndCheckReply(const CSetCycle& cycle);
    void UnplugAndCheck(const CSetCycle& cycle);
    void ReconnectAndCheck(const CSetCycle& cycle, int nCycle);
    void OpenConnectAndClose(Ending nEnding, int nCycle);

    // Every control that needs a reader is enabled (connected) or disabled (not).
    void VerifyDeviceControls(const CVorentaDlg& dlg, bool bEnabled) const;
    QStringList SeenTextsSince(size_t nFirst) const;
    static void DeliverDeviceEvents() { QCoreApplication::sendPostedEvents(); }
    static qsizetype TopLevelCount() { return QApplication::topLevelWidgets().size(); }

    std::unique_ptr<CReaderDialogFixture> m_pFixture;
    std::unique_ptr<CMessageBoxWatcher> m_pWatcher;
    std::mt19937 m_random;

    // Noted as a box opens, while it is still open.
    int m_nBarAtBox = -1;
    bool m_bControlsEnabledAtBox = false;
    uint64_t m_nReadsAtDisconnection = 0;
};

namespace {
constexpr unsigned STRESS_SEED = 318;
// The same counts in every build: under the sanitizers a cycle is barely slower, since most
// of it is the Set's designed 10 ms pauses.
constexpr int SET_CYCLES = 1000;
constexpr int DIALOG_CYCLES = 1000;
constexpr int READ_STOPS = 5000;
// A woken read returns at once; a lost wake would leave it waiting for good.
constexpr auto READ_STOP_LIMIT = std::chrono::seconds(2);
// A cycle takes a few hundred milliseconds; this much means it hangs.
constexpr auto CYCLE_LIMIT = std::chrono::seconds(30);
constexpr int OUTCOME_TIMEOUT_MS = 10000;

const QString SUCCESS_TEXT = QStringLiteral("Device communicate success!");
const QString FAILURE_TEXT = QStringLiteral("Device communicate failed!");
const QString DISCONNECTED_TEXT = QStringLiteral("Device disconnected.");

constexpr int DEVICE_CONTROLS[] = {IDC_READ_CARD_NUMBER,
                                   IDC_DIRECTION_FORWARD,
                                   IDC_DIRECTION_REVERSE,
                                   IDC_FORMAT_HEX,
                                   IDC_FORMAT_DECIMAL,
                                   IDC_READ_DATA,
                                   IDC_ULTRALIGHT_START,
                                   IDC_ULTRALIGHT_STOP,
                                   IDC_ULTRALIGHT_START_LABEL,
                                   IDC_ULTRALIGHT_STOP_LABEL,
                                   IDC_MIFARE_START,
                                   IDC_MIFARE_STOP,
                                   IDC_MIFARE_START_LABEL,
                                   IDC_MIFARE_STOP_LABEL,
                                   IDC_KEY_A,
                                   IDC_KEY_B,
                                   IDC_KEY,
                                   IDC_PROGRESS,
                                   IDC_GET_BAUD,
                                   IDC_SET_BAUD,
                                   IDC_BAUD_RATE,
                                   IDC_SET};

// An input report of another id than 1 that otherwise reads as the acknowledgement.
const std::vector<uint8_t> OTHER_ID_REPORT{0x02, 0x03, 0xAA, 0x10, 0x00};

const char* ReplyName(int nReply) {
    static const char* const apszNames[] = {"acknowledgement", "failure", "other id", "silence"};
    return apszNames[nReply];
}
} // namespace

void CStressTest::init() {
    m_random.seed(STRESS_SEED);
    m_pFixture = std::make_unique<CReaderDialogFixture>();
    m_pWatcher = std::make_unique<CMessageBoxWatcher>([this](const CMessageBoxWatcher::SeenBox&) {
        if (!m_pFixture->m_pDlg)
            return;
        m_nBarAtBox = m_pFixture->Progress().value();
        m_bControlsEnabledAtBox = m_pFixture->IsConnected();
        m_nReadsAtDisconnection = m_pFixture->Reader().ReadCount();
    });
}

void CStressTest::cleanup() {
    m_pFixture.reset();
    m_pWatcher.reset();
}

void CStressTest::VerifyDeviceControls(const CVorentaDlg& dlg, bool bEnabled) const {
    for (int nID : DEVICE_CONTROLS)
        QVERIFY2(dlg.GetDlgItem(nID)->isEnabled() == bEnabled, qPrintable(QString::number(nID)));
    QVERIFY(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    QVERIFY(dlg.GetDlgItem(IDC_EXIT)->isEnabled());
}

QStringList CStressTest::SeenTextsSince(size_t nFirst) const {
    QStringList texts;
    for (size_t i = nFirst; i < m_pWatcher->Seen().size(); ++i)
        texts << m_pWatcher->Seen()[i].strText;
    return texts;
}

CStressTest::CSetCycle CStressTest::PickSetCycle() {
    CSetCycle cycle;
    cycle.nReply = static_cast<Reply>(std::uniform_int_distribution(0, 3)(m_random));
    const bool bBoxOpens = cycle.nReply == Reply::Acknowledge || cycle.nReply == Reply::Failure;
    cycle.bUnplugWhileBoxOpen = bBoxOpens && std::uniform_int_distribution(0, 2)(m_random) == 0;
    cycle.bReconnectByButton = std::uniform_int_distribution(0, 1)(m_random) == 1;
    return cycle;
}

void CStressTest::connectSetReplyUnplugCycles() {
    qInfo("seed %u, %d cycles of connect, Set, reply, unplug", STRESS_SEED, SET_CYCLES);
    QVERIFY(m_pFixture->ShowConnected());
    const qsizetype nWindows = TopLevelCount();
    CStressWatchdog watchdog(CYCLE_LIMIT);
    int anReplies[4] = {};
    int nUnpluggedWithBox = 0;
    int nReconnectedByButton = 0;

    for (int nCycle = 0; nCycle < SET_CYCLES; ++nCycle) {
        const CSetCycle cycle = PickSetCycle();
        ++anReplies[static_cast<int>(cycle.nReply)];
        nUnpluggedWithBox += cycle.bUnplugWhileBoxOpen;
        nReconnectedByButton += cycle.bReconnectByButton;
        const QString strCycle =
            QString("cycle %1 (seed %2: %3%4, reconnect by %5)")
                .arg(nCycle)
                .arg(STRESS_SEED)
                .arg(ReplyName(static_cast<int>(cycle.nReply)))
                .arg(cycle.bUnplugWhileBoxOpen ? ", unplugged with the box open" : "")
                .arg(cycle.bReconnectByButton ? "the button" : "the arrival");
        watchdog.Kick(strCycle.toStdString());
        RunSetCycle(cycle, nCycle);
        if (QTest::currentTestFailed()) {
            qWarning("failed in %s", qPrintable(strCycle));
            return;
        }
    }
    qInfo("replies: %d %s, %d %s, %d %s, %d %s; %d unplugged with the box open, %d reconnected "
          "by the button",
          anReplies[0], ReplyName(0), anReplies[1], ReplyName(1), anReplies[2], ReplyName(2),
          anReplies[3], ReplyName(3), nUnpluggedWithBox, nReconnectedByButton);
    // Every box was deleted once dismissed: only the dialog's window is left.
    QTRY_COMPARE(TopLevelCount(), nWindows);
}

void CStressTest::RunSetCycle(const CSetCycle& cycle, int nCycle) {
    const EmulatedHidBackend::DeviceId nReader = m_pFixture->m_nReader;
    SetAndCheckReply(cycle);
    if (QTest::currentTestFailed())
        return;
    UnplugAndCheck(cycle);
    if (QTest::currentTestFailed())
        return;
    const uint64_t nReadsAtDisconnection = m_nReadsAtDisconnection;
    ReconnectAndCheck(cycle, nCycle);
    if (QTest::currentTestFailed())
        return;
    // The unplugged reader's thread ended before "Device disconnected.": it has read no more,
    // also while the new connection ran.
    QCOMPARE(m_pFixture->m_backend.Device(nReader).ReadCount(), nReadsAtDisconnection);
}

void CStressTest::SetAndCheckReply(const CSetCycle& cycle) {
    CEmulatedDevice& reader = m_pFixture->Reader();
    switch (cycle.nReply) {
    case Reply::Acknowledge:
        reader.SetAnswer(ReaderAnswer::Acknowledge);
        break;
    case Reply::Failure:
        reader.SetAnswer(ReaderAnswer::Fail);
        break;
    case Reply::OtherId:
        reader.SetAnswer(ReaderAnswer::Custom, OTHER_ID_REPORT);
        break;
    case Reply::Silence:
        reader.SetAnswer(ReaderAnswer::Silent);
        break;
    }
    if (cycle.bUnplugWhileBoxOpen)
        m_pWatcher->Hold();
    const size_t nSeenBefore = m_pWatcher->Seen().size();
    m_pFixture->Click(IDC_SET);

    switch (cycle.nReply) {
    case Reply::Acknowledge:
    case Reply::Failure: {
        QTRY_COMPARE_WITH_TIMEOUT(m_pWatcher->Seen().size(), nSeenBefore + 1, OUTCOME_TIMEOUT_MS);
        const CMessageBoxWatcher::SeenBox& box = m_pWatcher->Seen().back();
        const bool bSuccess = cycle.nReply == Reply::Acknowledge;
        QCOMPARE(box.strText, bSuccess ? SUCCESS_TEXT : FAILURE_TEXT);
        QCOMPARE(box.strCaption, QString("Tavrel"));
        QCOMPARE(box.nIcon, bSuccess ? QMessageBox::NoIcon : QMessageBox::Critical);
        QCOMPARE(box.pOwner, m_pFixture->m_pDlg.get());
        // Full before the success box, empty before the failure box.
        QCOMPARE(m_nBarAtBox, bSuccess ? 100 : 0);
        if (!cycle.bUnplugWhileBoxOpen)
            QTRY_VERIFY_WITH_TIMEOUT(m_pFixture->IsBarEmpty(), OUTCOME_TIMEOUT_MS);
        break;
    }
    case Reply::OtherId:
        // Read and passed over.
        QTRY_COMPARE_WITH_TIMEOUT(reader.PendingInputReports(), 0u, OUTCOME_TIMEOUT_MS);
        QCOMPARE(m_pFixture->Progress().value(), 50);
        break;
    case Reply::Silence:
        QCOMPARE(m_pFixture->Progress().value(), 50);
        break;
    }
    QCOMPARE(reader.WrittenReports().size(), 1u);
}

void CStressTest::UnplugAndCheck(const CSetCycle& cycle) {
    const size_t nSeenBefore = m_pWatcher->Seen().size();
    if (cycle.bUnplugWhileBoxOpen) {
        // The removal waits, in its own event loop, for the reader thread, which waits for the
        // box; the user dismisses it a moment later.
        const int nDismissAfterMs = std::uniform_int_distribution(0, 30)(m_random);
        QTimer::singleShot(nDismissAfterMs, [this] { m_pWatcher->Release(); });
    }
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();

    // Any box the reply might still have opened would show up before the disconnection.
    QCOMPARE(SeenTextsSince(nSeenBefore), QStringList{DISCONNECTED_TEXT});
    QVERIFY(!m_bControlsEnabledAtBox);
    VerifyDeviceControls(*m_pFixture->m_pDlg, false);
}

void CStressTest::ReconnectAndCheck(const CSetCycle& cycle, int nCycle) {
    const size_t nSeenBefore = m_pWatcher->Seen().size();
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    if (cycle.bReconnectByButton)
        m_pFixture->Click(IDC_CONNECT);
    DeliverDeviceEvents();

    QCOMPARE(SeenTextsSince(nSeenBefore), QStringList{});
    VerifyDeviceControls(*m_pFixture->m_pDlg, true);
    // The device object was closed at the unplug, or this open would have been refused.
    QCOMPARE(m_pFixture->m_backend.OpenCount(), static_cast<uint32_t>(nCycle + 2));
}

void CStressTest::dialogOpensAndClosesWhileConnected() {
    qInfo("seed %u, %d dialogs opened, connected and closed", STRESS_SEED, DIALOG_CYCLES);
    m_pFixture->m_pDlg.reset();
    const qsizetype nWindows = TopLevelCount();
    CStressWatchdog watchdog(CYCLE_LIMIT);
    EmulatedHidBackend::DeviceId nPreviousReader = -1;
    uint64_t nPreviousReads = 0;

    for (int nCycle = 0; nCycle < DIALOG_CYCLES; ++nCycle) {
        const auto nEnding = static_cast<Ending>(std::uniform_int_distribution(0, 4)(m_random));
        const QString strCycle = QString("dialog %1 (seed %2, ending %3)")
                                     .arg(nCycle)
                                     .arg(STRESS_SEED)
                                     .arg(static_cast<int>(nEnding));
        watchdog.Kick(strCycle.toStdString());
        OpenConnectAndClose(nEnding, nCycle);
        if (nPreviousReader >= 0 && !QTest::currentTestFailed())
            QCOMPARE(m_pFixture->m_backend.Device(nPreviousReader).ReadCount(), nPreviousReads);
        if (QTest::currentTestFailed()) {
            qWarning("failed in %s", qPrintable(strCycle));
            return;
        }
        nPreviousReader = m_pFixture->m_nReader;
        nPreviousReads = m_pFixture->Reader().ReadCount();
    }
    QVERIFY(m_pWatcher->Seen().empty());
    QTRY_COMPARE(TopLevelCount(), nWindows);
}

void CStressTest::OpenConnectAndClose(Ending nEnding, int nCycle) {
    // A reader of its own for each dialog: once the dialog has gone, its reads must stop.
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    m_pFixture->m_pDlg = std::make_unique<CVorentaDlg>(m_pFixture->m_backend);
    CVorentaDlg& dlg = *m_pFixture->m_pDlg;
    QVERIFY(m_pFixture->Show());
    m_pFixture->Click(IDC_CONNECT);
    VerifyDeviceControls(dlg, true);
    QCOMPARE(m_pFixture->m_backend.OpenCount(), static_cast<uint32_t>(nCycle + 1));
    QTRY_VERIFY(m_pFixture->Reader().ReadCount() > 0);
    // The end at a random moment of the read: while it waits, or, after a report of another
    // id, as it returns or the next begins. Only the wake ends a read that waits with no end.
    if (std::uniform_int_distribution(0, 1)(m_random) == 1)
        m_pFixture->Reader().QueueInputReport(OTHER_ID_REPORT);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution(0, 400)(m_random)));
    QElapsedTimer stop;
    stop.start();

    switch (nEnding) {
    case Ending::ExitButton:
        m_pFixture->Click(IDC_EXIT);
        break;
    case Ending::Escape:
        QTest::keyClick(&dlg, Qt::Key_Escape);
        break;
    case Ending::CloseBox:
        dlg.close();
        break;
    case Ending::Enter:
        // Enter presses the push button that has the focus; anywhere else it does nothing.
        dlg.GetDlgItem(IDC_EXIT)->setFocus();
        QTest::keyClick(dlg.GetDlgItem(IDC_EXIT), Qt::Key_Return);
        break;
    case Ending::Destroy:
        break;
    }
    if (nEnding != Ending::Destroy) {
        QVERIFY(dlg.isHidden());
        QCOMPARE(dlg.result(), QDialog::Rejected);
    }
    m_pFixture->m_pDlg.reset();
    QVERIFY2(std::chrono::milliseconds(stop.elapsed()) < READ_STOP_LIMIT,
             qPrintable(QString::number(stop.elapsed())));
    QVERIFY(m_pWatcher->Seen().empty());

    // The watch went with the dialog: this unplug reaches no one.
    m_pFixture->m_backend.Detach(m_pFixture->m_nReader);
    DeliverDeviceEvents();
    QVERIFY(m_pWatcher->Seen().empty());
}

void CStressTest::readStopsAtRandomMoments() {
    m_pFixture->m_pDlg.reset();
    m_pFixture->m_nReader = m_pFixture->AttachReader();
    CHIDDevice device(m_pFixture->m_backend);
    QCOMPARE(device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    QVERIFY(device.CanWakeRead());
    CEmulatedDevice& reader = m_pFixture->Reader();
    const CReadStopsResult result = RunReadStops(device, READ_STOPS, READ_STOP_LIMIT,
                                                 [&] { reader.QueueInputReport(OTHER_ID_REPORT); });
    qInfo("%d stops, %d lost, longest %lld us", result.nStops, result.nLost,
          static_cast<long long>(result.longest.count()));
    QCOMPARE(result.nStops, READ_STOPS);
    QCOMPARE(result.nLost, 0);
}

UI_TEST_MAIN(CStressTest)
#include "StressTest.moc"
