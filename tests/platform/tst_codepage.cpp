/*
 * Checks CodePage's conversions between QString and a multi-byte code page. Each data row is
 * converted both ways and its byte length is compared. Stray or cut-off bytes must decode to
 * U+FFFD instead of vanishing. Truncation to a byte budget must never split a character.
 */
#include "CodePage.h"

#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void strayByteBecomesReplacement();
    void truncate_data();
    void truncate();
};

void TestCodePage::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "abc" << QByteArray("abc");
    QTest::newRow("gbk") << "中文" << QByteArray::fromHex("d6d0cec4");
    QTest::newRow("full-width space") << "\u3000" << QByteArray::fromHex("a1a1");
    // The QString of the supplementary row below holds a surrogate pair of two UTF-16 units but
    // encodes to one four-byte sequence, so byteLength has to count 4 bytes, not the QString's
    // length of 2.
    QTest::newRow("four-byte bmp") << "\u0100" << QByteArray::fromHex("81308b38");
    QTest::newRow("supplementary")
        << QString::fromUtf8("\U0001F600") << QByteArray::fromHex("9439fc36");
}

void TestCodePage::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CodePage::fromUnicode(text), bytes);
    QCOMPARE(CodePage::toUnicode(bytes), text);
    QCOMPARE(CodePage::byteLength(text), bytes.size());
}

void TestCodePage::strayByteBecomesReplacement() {
    QCOMPARE(CodePage::toUnicode(QByteArray("a\x80"
                                            "b")),
             QString("a\uFFFD"
                     "b"));
    // Cut off at the end: still there, never dropped.
    QCOMPARE(CodePage::toUnicode(QByteArray("a\x81")), QString("a\uFFFD"));
    // A lead byte followed by a byte that cannot finish a sequence gives one replacement for the
    // lead, and the second byte is then decoded on its own as "0".
    QCOMPARE(CodePage::toUnicode(QByteArray("\x81\x30")), QString("\uFFFD0"));
}

void TestCodePage::truncate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "ab中" << 4 << "ab中";
    QTest::newRow("never half a gbk char") << "ab中" << 3 << "ab";
    // "a" is 1 byte and the next character is 4, giving 5 in all; with 4 allowed only "a" fits,
    // because the character is never partly kept.
    QTest::newRow("never part of a four-byte char") << "a\u0100" << 4 << "a";
    // "x" (1 byte) plus the supplementary character (4 bytes) makes exactly 5, so both UTF-16
    // units stay together and "y" is dropped.
    QTest::newRow("surrogate pair kept whole")
        << QString::fromUtf8("x\U0001F600y") << 5 << QString::fromUtf8("x\U0001F600");
    // Zero and negative budgets both give an empty string, even for a character that would need
    // only two bytes.
    QTest::newRow("zero") << "中" << 0 << "";
    QTest::newRow("negative") << "abc" << -2 << "";
}

void TestCodePage::truncate() {
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    QCOMPARE(CodePage::truncateToBytes(text, maxBytes), expected);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
