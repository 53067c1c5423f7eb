/*
 * Types into and clicks the dialog's baud-rate controls, then checks both ends: the report that
 * reached the emulated reader, and the text and message boxes left in the window. init() and
 * cleanup() run around each data row too, so every row gets a freshly connected dialog and reader.
 * The tests lean on the value that both start with, 2400: after a failed or odd answer the edit
 * must still show it.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "tests/ui/MessageBoxWatcher.h"
#include "tests/ui/ReaderDialogFixture.h"
#include "tests/ui/UiTestMain.h"

// The zero-size baud-rate controls IDC_GET_BAUD, IDC_SET_BAUD and IDC_BAUD_RATE, on a connected
// emulated reader.
class CBaudRateControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setsAndGetsTheValue_data();
    void setsAndGetsTheValue();
    void failedTransfersKeepTheValueAndSaySo();
    void answersWithoutARateKeepTheValueAndSaySo_data();
    void answersWithoutARateKeepTheValueAndSaySo();
    void refusedTextSendsNothing();

private:
    QLineEdit& BaudEdit() const {
        return *static_cast<QLineEdit*>(m_pFixture->m_pDlg->GetDlgItem(IDC_BAUD_RATE));
    }
    // Clears the edit first, since typed keys would otherwise add to the old text; the keys pass
    // through the edit's own key handling, as a user's do.
    void Type(const QString& strText) {
        BaudEdit().clear();
        QTest::keyClicks(&BaudEdit(), strText);
    }
    // The last report sent over the control channel, in hex.
    QByteArray LastControlReport();

    std::unique_ptr<CReaderDialogFixture> m_pFixture;
    std::unique_ptr<CMessageBoxWatcher> m_pWatcher;
};

void CBaudRateControlsTest::init() {
    m_pFixture = std::make_unique<CReaderDialogFixture>();
    m_pWatcher = std::make_unique<CMessageBoxWatcher>();
    QVERIFY(m_pFixture->ShowConnected());
}

void CBaudRateControlsTest::cleanup() {
    // The dialog goes first, so that a box opened while it ends would still find the watcher.
    m_pFixture.reset();
    m_pWatcher.reset();
}

QByteArray CBaudRateControlsTest::LastControlReport() {
    // Empty both when nothing was written and when the last report took another channel, so a
    // comparison with an expected report then fails.
    const auto reports = m_pFixture->Reader().WrittenReports();
    if (reports.empty() || reports.back().nChannel != CEmulatedDevice::Channel::Control)
        return {};
    const auto& abBytes = reports.back().abBytes;
    return QByteArray(reinterpret_cast<const char*>(abBytes.data()),
                      static_cast<qsizetype>(abBytes.size()))
        .toHex();
}

// Expected bytes as hex: the id FD, the rate in four bytes with the highest first, then zeros up
// to 61 bytes. For 9600, which is 0x2580, the head is FD 00 00 25 80.
static QByteArray BaudReport(const char* pszHead) {
    QByteArray report = QByteArray::fromHex(pszHead);
    report.resize(61, '\0');
    return report.toHex();
}

void CBaudRateControlsTest::setsAndGetsTheValue_data() {
    QTest::addColumn<QString>("strValue");
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("power-on value") << QString("2400") << BaudReport("FD00000960");
    QTest::newRow("9600") << QString("9600") << BaudReport("FD00002580");
    QTest::newRow("17 bits") << QString("65536") << BaudReport("FD00010000");
    QTest::newRow("zero") << QString("0") << BaudReport("FD00000000");
    QTest::newRow("largest") << QString("4294967295") << BaudReport("FDFFFFFFFF");
}

void CBaudRateControlsTest::setsAndGetsTheValue() {
    QFETCH(QString, strValue);
    QFETCH(QByteArray, report);
    Type(strValue);
    m_pFixture->Click(IDC_SET_BAUD);
    QCOMPARE(LastControlReport(), report);
    QCOMPARE(QString::number(m_pFixture->Reader().BaudRate()), strValue);

    // Read back from the reader over whatever the edit holds now.
    Type("1");
    // The edit holds 1 by now, so the old value can only come back from the reader.
    m_pFixture->Click(IDC_GET_BAUD);
    QCOMPARE(BaudEdit().text(), strValue);
    QVERIFY(m_pWatcher->Seen().empty());
}

void CBaudRateControlsTest::failedTransfersKeepTheValueAndSaySo() {
    m_pFixture->Reader().SetFailControlTransfers(true);
    m_pFixture->Click(IDC_GET_BAUD);
    QCOMPARE(BaudEdit().text(), QString("2400"));
    m_pFixture->Click(IDC_SET_BAUD);
    QCOMPARE(m_pWatcher->Seen().size(), 2u);
    for (const auto& box : m_pWatcher->Seen()) {
        QCOMPARE(box.strText, QString("Device communicate failed!"));
        QCOMPARE(box.strCaption, QString("Tavrel"));
        QCOMPARE(box.nIcon, QMessageBox::Critical);
    }

    // The value held is still 2400, not the zeros of the failed request.
    m_pFixture->m_pDlg->UpdateData(false);
    // UpdateData(false) has refilled the edit from the dialog's own variable, which the text
    // checked above could not vouch for.
    QCOMPARE(BaudEdit().text(), QString("2400"));
}

void CBaudRateControlsTest::answersWithoutARateKeepTheValueAndSaySo_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("the id alone") << QByteArray::fromHex("FE");
    QTest::newRow("three bytes") << QByteArray::fromHex("FE0025");
    // Long enough for a rate, but under the wrong id: the length alone must not let 0x12345678
    // into the edit.
    QTest::newRow("another id") << QByteArray::fromHex("0112345678");
}

void CBaudRateControlsTest::answersWithoutARateKeepTheValueAndSaySo() {
    QFETCH(QByteArray, answer);
    m_pFixture->Reader().SetBaudRateAnswer(std::vector<uint8_t>(answer.begin(), answer.end()));
    m_pFixture->Click(IDC_GET_BAUD);
    QCOMPARE(BaudEdit().text(), QString("2400"));
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Device communicate failed!"));
}

void CBaudRateControlsTest::refusedTextSendsNothing() {
    Type("9600");
    m_pFixture->Click(IDC_SET_BAUD);
    Type("fast");
    m_pFixture->Click(IDC_SET_BAUD);
    QCOMPARE(m_pWatcher->Seen().size(), 1u);
    QCOMPARE(m_pWatcher->Seen()[0].strText, QString("Please enter a positive integer."));
    QCOMPARE(m_pWatcher->Seen()[0].strCaption, QCoreApplication::applicationName());
    // The one report is that of the accepted 9600; the refused text added none, and it stays
    // selected in the edit for retyping.
    QCOMPARE(m_pFixture->Reader().WrittenReports().size(), 1u);
    QCOMPARE(m_pFixture->Reader().BaudRate(), 9600u);
    QCOMPARE(BaudEdit().selectedText(), QString("fast"));
}

UI_TEST_MAIN(CBaudRateControlsTest)
#include "BaudRateControlsTest.moc"
