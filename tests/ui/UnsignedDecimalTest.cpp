/*
 * Pins down which texts ScanUnsignedDecimal reads as a 32-bit number and which give no value. Each
 * row pairs raw bytes with the expected optional, and a single test function compares them.
 */
#include <optional>
#include <string>

#include <QTest>

#include "tests/ui/UiTestMain.h"
#include "ui/UnsignedDecimal.h"

// addColumn accepts only types known to Qt's meta-type system, and QFETCH reads the value back by
// that type.
Q_DECLARE_METATYPE(std::optional<uint32_t>)

class CUnsignedDecimalTest : public QObject {
    Q_OBJECT

private slots:
    void scansLikeTheDataExchange_data();
    void scansLikeTheDataExchange();
};

void CUnsignedDecimalTest::scansLikeTheDataExchange_data() {
    QTest::addColumn<QByteArray>("strText");
    QTest::addColumn<std::optional<uint32_t>>("nExpected");
    // A typed empty optional, because a row's values must match the column's type exactly;
    // std::nullopt would not.
    const std::optional<uint32_t> none;

    QTest::newRow("digits") << QByteArray("2400") << std::optional<uint32_t>(2400);
    QTest::newRow("zero") << QByteArray("0") << std::optional<uint32_t>(0);
    QTest::newRow("leading blanks") << QByteArray(" \t\r\n 9600") << std::optional<uint32_t>(9600);
    QTest::newRow("rest ignored") << QByteArray("115200 baud") << std::optional<uint32_t>(115200);
    QTest::newRow("digits then minus") << QByteArray("12-3") << std::optional<uint32_t>(12);
    QTest::newRow("plus sign") << QByteArray(" +19200") << std::optional<uint32_t>(19200);
    // Thirteen digits, yet the value fits: the limit is on the value, not on the length.
    QTest::newRow("leading zeros")
        << QByteArray("0004294967295") << std::optional<uint32_t>(4294967295u);
    QTest::newRow("largest") << QByteArray("4294967295") << std::optional<uint32_t>(4294967295u);

    // No digits means no value, which differs from a zero.
    QTest::newRow("empty") << QByteArray("") << none;
    QTest::newRow("blanks only") << QByteArray("   ") << none;
    QTest::newRow("letters first") << QByteArray("abc12") << none;
    QTest::newRow("blank between sign and digits") << QByteArray("+ 5") << none;
    QTest::newRow("sign alone") << QByteArray("+") << none;
    QTest::newRow("two signs") << QByteArray("+-3") << none;
    // A leading minus is refused even before 0, while one after digits only ends the number, as in
    // "12-3".
    QTest::newRow("minus") << QByteArray("-1") << none;
    QTest::newRow("minus zero") << QByteArray(" -0") << none;
    // 4294967296 is 2^32, which would wrap to 0 if cut to 32 bits.
    QTest::newRow("one beyond 32 bits") << QByteArray("4294967296") << none;
    QTest::newRow("far beyond 64 bits") << QByteArray("123456789012345678901234567890") << none;
    QTest::newRow("full-width digits") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << none;
}

void CUnsignedDecimalTest::scansLikeTheDataExchange() {
    QFETCH(QByteArray, strText);
    QFETCH(std::optional<uint32_t>, nExpected);
    QCOMPARE(ScanUnsignedDecimal(std::string_view(strText.constData(), strText.size())), nExpected);
}

UI_TEST_MAIN(CUnsignedDecimalTest)
#include "UnsignedDecimalTest.moc"
