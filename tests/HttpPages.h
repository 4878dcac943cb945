// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtTest>

// Pages of an address report whose bodies the fetch hands over as text:
// statuses, blanks, redirects, charsets and their faults. Served by nginx
// (tst_httpget) and by a FaultServer (tst_httpfaults, on every platform);
// the rows name them by path.
struct Page
{
    const char *path;
    int status;
    QByteArray contentType;
    QByteArray body;
};

// Pages served to the body tests; the rows name them by path.
inline const Page pages[] = {
    { "/address", 200, "text/plain", "203.0.113.7" },
    { "/padded", 200, "text/plain", "  203.0.113.7 \r\n\n" },
    { "/empty", 200, "text/plain", "" },
    { "/missing", 404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>" },
    { "/broken", 500, "text/html", "<html><body><h1>Server error</h1></body></html>" },
    { "/moved", 302, "", "/address" },
    { "/gbk", 200, "text/plain; charset=GBK", "\xCD\xE2\xCD\xF8" },
    { "/gb2312-label", 200, "text/html; charset=\"gb2312\"", "\xE9\x46" },
    { "/big5", 200, "text/plain;charset=big5", "\xBA\xF4\xB8\xF4" },
    { "/utf8-bom", 200, "text/plain",
      "\xEF\xBB\xBF"
      "203.0.113.7" },
    { "/utf16-bom", 200, "text/plain; charset=iso-8859-1",
      QByteArray("\xFF\xFE"
                 "1\0.\0"
                 "2\0",
                 8) },
    { "/bad-utf8", 200, "text/plain; charset=utf-8",
      "a\xFF"
      "b\xC3" },
    { "/cut-gbk", 200, "text/plain; charset=gbk", "\xCD\xE2\xCD" },
    { "/two-utf8-boms", 200, "text/plain",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "203.0.113.7" },
    { "/two-utf16-boms", 200, "text/plain",
      QByteArray("\xFF\xFE\xFF\xFE"
                 "1\0",
                 6) },
    { "/two-utf32-boms", 200, "text/plain",
      QByteArray("\xFF\xFE\0\0\xFF\xFE\0\0"
                 "1\0\0\0",
                 12) },
    { "/utf32-astral", 200, "text/plain; charset=utf-32le", QByteArray("\x00\xF6\x01\x00", 4) },
    // Decoders that hold the last letter back, in case a combining mark follows.
    { "/cp1258-held-letter", 200, "text/plain; charset=windows-1258", "10.1.2.3 OK" },
    { "/tcvn-held-letter", 200, "text/plain; charset=TCVN", "10.1.2.3 IP" },
    { "/cp1255-held-letter", 200, "text/plain; charset=windows-1255", "10.1.2.3 \xE0" },
    { "/cp1258-undefined-byte", 200, "text/plain; charset=windows-1258",
      "A\x81"
      "B" },
    { "/cp1255-undefined-byte", 200, "text/plain; charset=windows-1255",
      "A\xD9"
      "B" },
    // Labels of two- and four-byte encodings: a bad unit is stepped over whole.
    { "/unicode-lone-surrogate", 200, "text/plain; charset=UNICODE",
      QByteArray("A\0\0\xD8"
                 "B\0",
                 6) },
    { "/unicodebig-lone-surrogate", 200, "text/plain; charset=UNICODEBIG", QByteArray("\0A\xD8\0\0B", 6) },
    { "/ucs2-lone-surrogate", 200, "text/plain; charset=UCS-2",
      QByteArray("A\0\0\xD8"
                 "B\0",
                 6) },
    { "/ucs4-lone-surrogate", 200, "text/plain; charset=UCS-4", QByteArray("\0\0\0A\0\0\xD8\0\0\0\0B", 12) },
    { "/utf32-lone-surrogate", 200, "text/plain; charset=UTF-32",
      QByteArray("A\0\0\0\0\xD8\0\0"
                 "B\0\0\0",
                 12) },
    { "/utf16-lone-surrogate", 200, "text/plain; charset=utf-16le",
      QByteArray("A\0B\0\0\xD8"
                 "C\0D\0",
                 10) },
    { "/utf16be-bom-lone-surrogate", 200, "text/plain", QByteArray("\xFE\xFF\0A\xDC\0\0B", 8) },
};

// The rows of a test of those bodies: the page's path, the text it gives.
inline void addBodyRows()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain address") << "/address"
                                   << "203.0.113.7";
    QTest::newRow("blanks and newlines kept") << "/padded"
                                              << "  203.0.113.7 \r\n\n";
    QTest::newRow("empty body") << "/empty"
                                << "";
    QTest::newRow("404 with html") << "/missing"
                                   << "<html><body><h1>404 Not Found</h1></body></html>";
    QTest::newRow("500 with html") << "/broken"
                                   << "<html><body><h1>Server error</h1></body></html>";
    QTest::newRow("redirect followed") << "/moved"
                                       << "203.0.113.7";
    QTest::newRow("gbk charset") << "/gbk" << QStringLiteral("外网");
    QTest::newRow("gbk page labelled gb2312") << "/gb2312-label" << QStringLiteral("镕");
    QTest::newRow("big5 charset") << "/big5" << QStringLiteral("網路");
    QTest::newRow("utf-8 byte-order mark dropped") << "/utf8-bom"
                                                   << "203.0.113.7";
    QTest::newRow("byte-order mark beats the header") << "/utf16-bom"
                                                      << "1.2";
    QTest::newRow("malformed utf-8 replaced") << "/bad-utf8" << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("gbk cut in a character") << "/cut-gbk" << QStringLiteral("外\uFFFD");
    QTest::newRow("second utf-8 byte-order mark is text") << "/two-utf8-boms" << QStringLiteral("\uFEFF203.0.113.7");
    QTest::newRow("second utf-16 byte-order mark is text") << "/two-utf16-boms" << QStringLiteral("\uFEFF1");
    QTest::newRow("second utf-32 byte-order mark is text") << "/two-utf32-boms" << QStringLiteral("\uFEFF1");
    QTest::newRow("utf-32: a character beyond the first plane")
        << "/utf32-astral" << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("windows-1258: the last letter is written") << "/cp1258-held-letter"
                                                              << "10.1.2.3 OK";
    QTest::newRow("tcvn: the last letter is written") << "/tcvn-held-letter"
                                                      << "10.1.2.3 IP";
    QTest::newRow("windows-1255: the last letter is written")
        << "/cp1255-held-letter" << QStringLiteral("10.1.2.3 \u05D0");
    QTest::newRow("windows-1258: undefined byte between letters")
        << "/cp1258-undefined-byte" << QStringLiteral("A\uFFFDB");
    QTest::newRow("windows-1255: undefined byte between letters")
        << "/cp1255-undefined-byte" << QStringLiteral("A\uFFFDB");
    QTest::newRow("unicode: lone surrogate between letters") << "/unicode-lone-surrogate" << QStringLiteral("A\uFFFDB");
    QTest::newRow("unicodebig: lone surrogate between letters")
        << "/unicodebig-lone-surrogate" << QStringLiteral("A\uFFFDB");
    QTest::newRow("ucs-2: lone surrogate between letters") << "/ucs2-lone-surrogate" << QStringLiteral("A\uFFFDB");
    QTest::newRow("ucs-4: lone surrogate between letters") << "/ucs4-lone-surrogate" << QStringLiteral("A\uFFFDB");
    QTest::newRow("utf-32: lone surrogate between letters") << "/utf32-lone-surrogate" << QStringLiteral("A\uFFFDB");
    QTest::newRow("utf-16 lone surrogate: one unit replaced")
        << "/utf16-lone-surrogate" << QStringLiteral("AB\uFFFDCD");
    QTest::newRow("utf-16be after its mark, lone low surrogate")
        << "/utf16be-bom-lone-surrogate" << QStringLiteral("A\uFFFDB");
}
