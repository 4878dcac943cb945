// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorOf.h"
#include "FaultServer.h"
#include "HttpGet.h"
#include "HttpPages.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using Script = FaultServer::Script;

Q_DECLARE_METATYPE(FaultServer::Script)

namespace {

const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QString lanLine = QStringLiteral("LAN 局域网模式.");

ConnectionQuery answeringLan()
{
    return [](QString &word, const QString &) {
        word = QStringLiteral("LAN");
        return true;
    };
}

} // namespace

// The fetch and the report when the site misbehaves: servers on loopback that
// stall, drip, reset or lie. Nothing here names any other address, so it
// runs as it is on every platform.
class HttpFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shouldEndInBodyOrReadableError_data();
    void shouldEndInBodyOrReadableError();
    void shouldSayTheConnectionWasReset();
    void shouldReturnBodyUnchangedWhateverTheStatus_data();
    void shouldReturnBodyUnchangedWhateverTheStatus();

private:
    LocalAddress m_localAddress;
    std::unique_ptr<FaultServer> m_movedSite; // where a row's site has moved to
};

void HttpFaultsTest::initTestCase()
{
    m_movedSite =
        std::make_unique<FaultServer>(Script { FaultServer::send(FaultServer::answer("text/plain", "203.0.113.7")) });
}

void HttpFaultsTest::shouldEndInBodyOrReadableError_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("totalLimitMs"); // 0: the real bound
    QTest::addColumn<int>("maxBodyBytes"); // 0: the real bound
    QTest::addColumn<QString>("body"); // when the fetch ends in a body
    QTest::addColumn<QString>("errorPart"); // when it ends in an error
    QTest::addColumn<QString>("shown"); // the body as the report's line shows it, when not as it is
    QTest::addColumn<QString>("sentence"); // what an error says first, in the window's language

    using S = FaultServer;
    const QByteArray hundredBytes = S::head("200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100");
    const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
    Script drip { S::send(hundredBytes) };
    for (int i = 0; i < 100; ++i)
        drip += { S::send("1"), S::pause(2000) };

    QTest::newRow("accepts and never answers") << Script { S::stall() } << 500 << 0 << QString() << "within 500 ms"
                                               << QString() << QStringLiteral("没有在限定的时间内收到网站的完整回答");
    QTest::newRow("headers then stalls") << Script { S::send(hundredBytes), S::stall() } << 500 << 0 << QString()
                                         << "within 500 ms" << QString()
                                         << QStringLiteral("没有在限定的时间内收到网站的完整回答");
    QTest::newRow("drips a byte every two seconds") << drip << 1000 << 0 << QString() << "within 1 s" << QString()
                                                    << QStringLiteral("没有在限定的时间内收到网站的完整回答");
    QTest::newRow("closes before any header")
        << Script {} << 0 << 0 << QString() << "Empty reply" << QString() << QStringLiteral("网站没有回答就断开了连接");
    QTest::newRow("10 MB body, its length told")
        << Script { S::send(S::answer("text/plain", tenMegabytes)) } << 0 << 0 << QString() << "larger than 8192 bytes"
        << QString() << QStringLiteral("网站的回答太大");
    QTest::newRow("10 MB body, chunked") << Script { S::send(
        S::head("200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked") + "a00000\r\n" + tenMegabytes
        + "\r\n0\r\n\r\n") } << 0 << 0 << QString()
                                         << "larger than 8192 bytes" << QString() << QStringLiteral("网站的回答太大");
    const QByteArray atTheBound(8192, '7');
    QTest::newRow("body at the real bound") << Script { S::send(S::answer("text/plain", atTheBound)) } << 0 << 0
                                            << QString::fromLatin1(atTheBound) << QString() << QString() << QString();
    const QByteArray kilobyte(1024, 'k');
    QTest::newRow("body exactly at the size bound")
        << Script { S::send(S::answer("text/plain", kilobyte)) } << 0 << 1024 << QString::fromLatin1(kilobyte)
        << QString() << QString() << QString();
    QTest::newRow("body one byte over the size bound")
        << Script { S::send(S::answer("text/plain", kilobyte + 'k')) } << 0 << 1024 << QString()
        << "larger than 1024 bytes" << QString() << QStringLiteral("网站的回答太大");
    QTest::newRow("body over the size bound")
        << Script { S::send(S::answer("text/plain", tenMegabytes)) } << 0 << 1024 * 1024 << QString()
        << "larger than 1048576 bytes" << QString() << QStringLiteral("网站的回答太大");
    QTest::newRow("malformed utf-8") << Script { S::send(S::answer("text/plain; charset=utf-8", "ok\xC3\x28\xFF")) }
                                     << 0 << 0 << QStringLiteral("ok\uFFFD(\uFFFD") << QString() << QString()
                                     << QString();
    QTest::newRow("unknown charset read as utf-8")
        << Script { S::send(S::answer("text/plain; charset=x-no-such-charset", "203.0.113.7 \xE2\x9C\x93")) } << 0 << 0
        << QStringLiteral("203.0.113.7 \u2713") << QString() << QString() << QString();
    QTest::newRow("redirect loop") << Script { S::send(
        S::head("302 Found\r\nLocation: /Data/IP/ip.asp\r\nContent-Length: 0")) }
                                   << 0 << 0 << QString() << "Maximum (5) redirects" << QString()
                                   << QStringLiteral("网站的重定向次数过多");
    QTest::newRow("slow redirects run into the total bound")
        << Script { S::pause(300), S::send(S::head("302 Found\r\nLocation: /Data/IP/ip.asp\r\nContent-Length: 0")) }
        << 1000 << 0 << QString() << "within 1 s" << QString()
        << QStringLiteral("没有在限定的时间内收到网站的完整回答");
    QTest::newRow("header line of 1 MiB")
        << Script { S::send("HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(1024 * 1024, 'p')
                            + "\r\nContent-Length: 2\r\n\r\nok") }
        << 0 << 0 << QString() << "header line" << QString() << QStringLiteral("网站回答的头部过长");
    QTest::newRow("utf-16 with a lone surrogate")
        << Script { S::send(S::answer("text/plain; charset=utf-16le", QByteArray("1\0.\0\x00\xDC"
                                                                                 "2\0",
                                                                                 8))) }
        << 0 << 0 << QStringLiteral("1.\uFFFD2") << QString() << QString() << QString();
    // A redirect decides at its headers: a body that goes on past every bound
    // (until the client has gone) holds nothing up.
    Script endlessRedirect { S::send("HTTP/1.1 302 Found\r\nLocation: "
                                     + addressReportUrl(m_movedSite->host()).toLatin1()
                                     + "\r\nContent-Type: text/html\r\n\r\n") };
    for (int i = 0; i < 1000; ++i)
        endlessRedirect += { S::send("<p>Moved</p>\n"), S::pause(100) };
    QTest::newRow("redirect whose body never ends")
        << endlessRedirect << 0 << 0 << QStringLiteral("203.0.113.7") << QString() << QString() << QString();
    // An answer libcurl cannot read is the site's fault, not the address's.
    QTest::newRow("status line of an unknown HTTP version")
        << Script { S::send("HTTP/9.9 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok") } << 0 << 0
        << QString() << "Unsupported HTTP version" << QString() << QStringLiteral("网站的回答不是有效的 HTTP 回答");
    QTest::newRow("status that is no number")
        << Script { S::send("HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok") } << 0 << 0
        << QString() << "Unsupported response code" << QString() << QStringLiteral("网站的回答不是有效的 HTTP 回答");
    QTest::newRow("no status line at all") << Script { S::send("203.0.113.7\r\n") } << 0 << 0 << QString() << "HTTP/0.9"
                                           << QString() << QStringLiteral("网站的回答不是有效的 HTTP 回答");
    QTest::newRow("redirect to a local file")
        << Script { S::send(S::head("302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0")) } << 0 << 0
        << QString() << "not supported" << QString() << QStringLiteral("网址使用了不允许的协议");
    QTest::newRow("redirect to ftp") << Script { S::send(
        S::head("302 Found\r\nLocation: ftp://127.0.0.1:1/ip\r\nContent-Length: 0")) }
                                     << 0 << 0 << QString() << "not supported" << QString()
                                     << QStringLiteral("网址使用了不允许的协议");
    QTest::newRow("redirect with an empty Location")
        << Script { S::send(S::head("302 Found\r\nLocation: \r\nContent-Length: 0")) } << 0 << 0 << QString()
        << "without a usable Location" << QString() << QStringLiteral("网站的重定向没有可用的地址");
    QTest::newRow("chunked body") << Script { S::send(
        S::head("200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked")
        + "4\r\n203.\r\n7\r\n0.113.7\r\n0\r\n\r\n") }
                                  << 0 << 0 << "203.0.113.7" << QString() << QString() << QString();
    QTest::newRow("header line that looks like a status line")
        << Script { S::send(S::head("200 OK\r\nHTTP/1.1 302: Found\r\nContent-Type: text/plain\r\nContent-Length: 11")
                            + "203.0.113.7") }
        << 0 << 0 << "203.0.113.7" << QString() << QString() << QString();
    QTest::newRow("interim answer before the address")
        << Script { S::send("HTTP/1.1 100 Continue\r\n\r\n" + S::answer("text/plain", "203.0.113.7")) } << 0 << 0
        << "203.0.113.7" << QString() << QString() << QString();
    QTest::newRow("body with NUL bytes") << Script { S::send(S::answer("text/plain", QByteArray("a\0b\0", 4))) } << 0
                                         << 0 << QString::fromLatin1("a\0b\0", 4) << QString() << QString()
                                         << QString();
    QTest::newRow("right-to-left override cannot reorder the address")
        << Script { S::send(S::answer("text/plain; charset=utf-8", "\xE2\x80\xAE"
                                                                   "10.1.2.3\xE2\x80\xAC")) }
        << 0 << 0 << QStringLiteral("\u202E10.1.2.3\u202C") << QString() << QStringLiteral("\uFFFD10.1.2.3\uFFFD")
        << QString();
    QTest::newRow("isolates and marks shown, not obeyed")
        << Script { S::send(S::answer("text/plain; charset=utf-8", "\xE2\x81\xA7"
                                                                   "1\xE2\x80\x8F"
                                                                   "2\xE2\x81\xA9")) }
        << 0 << 0 << QStringLiteral("\u20671\u200F2\u2069") << QString() << QStringLiteral("\uFFFD1\uFFFD2\uFFFD")
        << QString();
    QTest::newRow("noncharacters cannot break the line")
        << Script { S::send(S::answer("text/plain; charset=utf-8", "a\xEF\xB7\x90"
                                                                   "b\xEF\xB7\x91"
                                                                   "c\xF0\x9F\xBF\xBE")) }
        << 0 << 0 << QStringLiteral("a\uFDD0b\uFDD1c") + QString::fromUcs4(U"\U0001FFFE", 1) << QString()
        << QStringLiteral("a\uFFFDb\uFFFDc\uFFFD") << QString();
}

void HttpFaultsTest::shouldEndInBodyOrReadableError()
{
    QFETCH(Script, script);
    QFETCH(int, totalLimitMs);
    QFETCH(int, maxBodyBytes);
    QFETCH(QString, body);
    QFETCH(QString, errorPart);
    QFETCH(QString, shown);
    QFETCH(QString, sentence);

    const FaultServer server(script);
    const QString url = addressReportUrl(server.host());
    HttpLimits limits;
    if (totalLimitMs)
        limits.total = std::chrono::milliseconds(totalLimitMs);
    if (maxBodyBytes)
        limits.maxBodyBytes = maxBodyBytes;

    QString fetched;
    const QString error = errorOf([&] { fetched = HttpGetText(url, limits); });
    if (errorPart.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(fetched.size(), body.size());
        QCOMPARE(fetched, body);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QVERIFY2(error.startsWith(sentence + QStringLiteral(": ")), qPrintable(error));
        QVERIFY(!error.endsWith(u'.'));
    }

    // Once more through the whole report, with the same bounds.
    ListReportView view;
    const QString reportError =
        errorOf([&] { NetworkReport(view, m_localAddress, server.host(), answeringLan(), limits); });
    if (errorPart.isEmpty()) {
        QVERIFY2(reportError.isEmpty(), qPrintable(reportError));
        QCOMPARE(view.lines.size(), 4);
        QCOMPARE(view.lines.last(), QStringLiteral("外网IP:") + (shown.isNull() ? body : shown));
    } else {
        QVERIFY2(reportError.contains(errorPart), qPrintable(reportError));
        QCOMPARE(view.lines.size(), 3);
        QCOMPARE(view.lines.mid(0, 2), (QStringList { waiting, lanLine }));
    }
}

void HttpFaultsTest::shouldSayTheConnectionWasReset()
{
    const FaultServer server({ FaultServer::send(FaultServer::head("200 OK\r\nContent-Length: 100") + "0123456789"),
                               FaultServer::pause(100), FaultServer::reset() });
    const QString error = errorOf([&] { HttpGetText(addressReportUrl(server.host())); });
    QVERIFY2(error.startsWith(QStringLiteral("与网站的连接被中断: ")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("reset")), qPrintable(error));
}

void HttpFaultsTest::shouldReturnBodyUnchangedWhateverTheStatus_data()
{
    addBodyRows();
}

void HttpFaultsTest::shouldReturnBodyUnchangedWhateverTheStatus()
{
    QFETCH(QString, path);
    QFETCH(QString, text);

    const auto page = std::find_if(std::begin(pages), std::end(pages),
                                   [&](const Page &each) { return path == QLatin1String(each.path); });
    QVERIFY(page != std::end(pages));
    // The page as nginx would give it; a redirect goes to where the site has
    // moved, whose page is the address.
    QByteArray headers = QByteArray::number(page->status) + " Page";
    if (page->status / 100 == 3)
        headers += "\r\nLocation: " + addressReportUrl(m_movedSite->host()).toLatin1();
    if (!page->contentType.isEmpty())
        headers += "\r\nContent-Type: " + page->contentType;
    headers += "\r\nContent-Length: " + QByteArray::number(page->body.size());
    const FaultServer server({ FaultServer::send(FaultServer::head(headers) + page->body) });
    QCOMPARE(HttpGetText(QStringLiteral("http://") + server.host() + path), text);
}

QTEST_GUILESS_MAIN(HttpFaultsTest)
#include "tst_httpfaults.moc"
