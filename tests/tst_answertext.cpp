// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AnswerText.h"

#include <QtTest>

// The body's decoding by itself, so that each platform's converters (iconv
// on Linux, the code pages on Windows) are held to the same texts.
class AnswerTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldDecodeAsEveryPlatformDoes_data();
    void shouldDecodeAsEveryPlatformDoes();
};

void AnswerTextTest::shouldDecodeAsEveryPlatformDoes_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const auto bytes = [](const char *data, int size) { return QByteArray(data, size); };
    QTest::newRow("no charset: utf-8") << QByteArray("text/plain") << QByteArray("203.0.113.7") << "203.0.113.7";
    QTest::newRow("unknown charset: utf-8")
        << QByteArray("text/plain; charset=x-no-such-charset") << QByteArray("\xE5\xA4\x96") << QStringLiteral("外");
    QTest::newRow("malformed utf-8 replaced") << QByteArray("text/plain; charset=utf-8")
                                              << QByteArray("a\xFF"
                                                            "b\xC3")
                                              << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("gbk") << QByteArray("text/plain; charset=GBK") << QByteArray("\xCD\xE2\xCD\xF8")
                         << QStringLiteral("外网");
    QTest::newRow("gbk labelled gb2312") << QByteArray("text/html; charset=\"gb2312\"") << QByteArray("\xE9\x46")
                                         << QStringLiteral("镕");
    QTest::newRow("gbk cut in a character")
        << QByteArray("text/plain; charset=gbk") << QByteArray("\xCD\xE2\xCD") << QStringLiteral("外\uFFFD");
    QTest::newRow("gbk byte that begins nothing, between letters") << QByteArray("text/plain; charset=gbk")
                                                                   << QByteArray("A\x80"
                                                                                 "B")
                                                                   << QStringLiteral("A\uFFFDB");
    QTest::newRow("gbk byte 0xff between letters") << QByteArray("text/plain; charset=gbk")
                                                   << QByteArray("A\xFF"
                                                                 "B")
                                                   << QStringLiteral("A\uFFFDB");
    QTest::newRow("gb18030 four-byte character cut")
        << QByteArray("text/plain; charset=gb18030") << QByteArray("A\x81\x30") << QStringLiteral("A\uFFFD");
    QTest::newRow("big5") << QByteArray("text/plain;charset=big5") << QByteArray("\xBA\xF4\xB8\xF4")
                          << QStringLiteral("網路");
    QTest::newRow("iso-8859-1") << QByteArray("text/plain; charset=iso-8859-1") << QByteArray("caf\xE9")
                                << QStringLiteral("café");
    QTest::newRow("windows-1255 letter") << QByteArray("text/plain; charset=windows-1255")
                                         << QByteArray("10.1.2.3 \xE0") << QStringLiteral("10.1.2.3 \u05D0");
    QTest::newRow("windows-1258 undefined byte between letters") << QByteArray("text/plain; charset=windows-1258")
                                                                 << QByteArray("A\x81"
                                                                               "B")
                                                                 << QStringLiteral("A\uFFFDB");
    QTest::newRow("windows-1255 undefined byte between letters") << QByteArray("text/plain; charset=windows-1255")
                                                                 << QByteArray("A\xD9"
                                                                               "B")
                                                                 << QStringLiteral("A\uFFFDB");
    QTest::newRow("utf-16le lone surrogate: one unit replaced") << QByteArray("text/plain; charset=utf-16le")
                                                                << bytes("A\0B\0\0\xD8"
                                                                         "C\0D\0",
                                                                         10)
                                                                << QStringLiteral("AB\uFFFDCD");
    QTest::newRow("utf-16le surrogate pair")
        << QByteArray("text/plain; charset=utf-16le") << bytes("\x3D\xD8\x00\xDE", 4) << QStringLiteral("\U0001F600");
    QTest::newRow("unicodebig lone surrogate")
        << QByteArray("text/plain; charset=UNICODEBIG") << bytes("\0A\xD8\0\0B", 6) << QStringLiteral("A\uFFFDB");
    QTest::newRow("ucs-2 lone surrogate") << QByteArray("text/plain; charset=UCS-2")
                                          << bytes("A\0\0\xD8"
                                                   "B\0",
                                                   6)
                                          << QStringLiteral("A\uFFFDB");
    QTest::newRow("ucs-4 lone surrogate") << QByteArray("text/plain; charset=UCS-4")
                                          << bytes("\0\0\0A\0\0\xD8\0\0\0\0B", 12) << QStringLiteral("A\uFFFDB");
    QTest::newRow("utf-32 lone surrogate") << QByteArray("text/plain; charset=UTF-32")
                                           << bytes("A\0\0\0\0\xD8\0\0"
                                                    "B\0\0\0",
                                                    12)
                                           << QStringLiteral("A\uFFFDB");
    QTest::newRow("byte-order mark beats the header") << QByteArray("text/plain; charset=iso-8859-1")
                                                      << bytes("\xFF\xFE"
                                                               "1\0.\0"
                                                               "2\0",
                                                               8)
                                                      << "1.2";
    QTest::newRow("utf-16be after its mark, lone low surrogate")
        << QByteArray("text/plain") << bytes("\xFE\xFF\0A\xDC\0\0B", 8) << QStringLiteral("A\uFFFDB");
}

void AnswerTextTest::shouldDecodeAsEveryPlatformDoes()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    QCOMPARE(decodeBody(body, contentType), text);
}

QTEST_GUILESS_MAIN(AnswerTextTest)
#include "tst_answertext.moc"
