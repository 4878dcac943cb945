// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NginxSite.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A default-constructed Answer has status 0, which get() returns when it cannot connect, so no
// expected status can match it by accident.
struct Answer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One plain HTTP/1.0 request, read to the end (bounded).
Answer get(const QString &host, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(host.section(u':', 0, 0), host.section(u':', 1).toUShort());
    if (!socket.waitForConnected(5'000))
        return {};
    // The path goes out exactly as given, so a row holding "/../" really reaches the server in
    // that form. Under HTTP/1.0 without keep-alive the server closes the connection after its
    // reply, and that close marks the end of the body.
    socket.write("GET " + path + " HTTP/1.0\r\nHost: " + host.toUtf8() + "\r\n\r\n");
    QByteArray raw;
    // The 5 s bound applies to each wait, not to the whole reply. A false result means the peer
    // closed or went quiet; bytes still buffered keep the loop going until they are read.
    while (socket.waitForReadyRead(5'000) || socket.bytesAvailable())
        raw += socket.readAll();
    raw += socket.readAll();

    Answer answer;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 200 OK" split at spaces gives 200. value() returns an empty item when the index is
    // missing, so an empty reply becomes status 0 instead of an assertion.
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Cutting at the first colon keeps later colons in the value, and trimmed() drops the
        // carriage return left by splitting at the line feed. A repeated header keeps its last
        // value.
        answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    answer.body = raw.mid(end + 4);
    return answer;
}

} // namespace

// The program's web site as nginx serves it from site/.
class SiteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shouldServeOnlyThePagesWithTheirHeaders_data();
    void shouldServeOnlyThePagesWithTheirHeaders();
    void shouldKeepScriptOutOfThePage();

private:
    NginxSite m_site;
};

void SiteTest::initTestCase()
{
    QString error;
    // When this fails, Qt Test skips the test functions, so they can rely on a running server.
    QVERIFY2(m_site.start(&error), qPrintable(error));
}

void SiteTest::shouldServeOnlyThePagesWithTheirHeaders_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("cacheControl");

    QTest::newRow("home page") << QByteArray("/?qq=Kestrune1.01") << 200 << QByteArray("text/html; charset=utf-8")
                               << QByteArray("no-cache");
    QTest::newRow("address report page") << QByteArray("/Data/IP/ip.asp") << 200
                                         << QByteArray("text/plain; charset=utf-8") << QByteArray("no-store");
    QTest::newRow("its script") << QByteArray("/site.js") << 200 << QByteArray("text/javascript; charset=utf-8")
                                << QByteArray("no-cache");
    QTest::newRow("its style sheet") << QByteArray("/site.css") << 200 << QByteArray("text/css; charset=utf-8")
                                     << QByteArray("no-cache");
    QTest::newRow("favicon, the program's icon")
        << QByteArray("/favicon.ico") << 200 << QByteArray("image/png") << QByteArray("no-cache");
    QTest::newRow("the program's picture, for its metainfo")
        << QByteArray("/screenshot.png") << 200 << QByteArray("image/png") << QByteArray("no-cache");
    // The empty type means that it is not checked, but the cache header is still expected on the
    // 404.
    QTest::newRow("the configuration is not served")
        << QByteArray("/nginx.conf.in") << 404 << QByteArray() << QByteArray("no-cache");
    QTest::newRow("nor anything above the web root")
        << QByteArray("/../nginx.conf.in") << 400 << QByteArray() << QByteArray();
}

void SiteTest::shouldServeOnlyThePagesWithTheirHeaders()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, cacheControl);

    const Answer answer = get(m_site.host(), path);
    QCOMPARE(answer.status, status);
    QVERIFY(!answer.body.contains("@LISTEN@"));
    if (status == 400)
        return; // refused before any location is chosen
    if (!contentType.isEmpty())
        QCOMPARE(answer.headers.value("content-type"), contentType);
    // A header that is absent reads as an empty value, so it fails these comparisons.
    QCOMPARE(answer.headers.value("cache-control"), cacheControl);
    QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(answer.headers.value("referrer-policy"), QByteArray("no-referrer"));
    const QByteArray policy = answer.headers.value("content-security-policy");
    // Only the start of the policy is pinned, including the order of its first two directives;
    // more directives may follow.
    QVERIFY2(policy.startsWith("default-src 'none'; script-src 'self';"), policy.constData());
    QVERIFY(!policy.contains("unsafe-inline"));
}

void SiteTest::shouldKeepScriptOutOfThePage()
{
    // The policy forbids inline script: the page's own must come from a file.
    const Answer page = get(m_site.host(), "/");
    QCOMPARE(page.status, 200);
    // Matches a script tag with no src attribute before its closing bracket: a bare script tag is
    // caught, while one with "defer src=" passes.
    const QRegularExpression script(QStringLiteral("<script(?![^>]*\\ssrc=)"));
    QVERIFY(!script.match(QString::fromUtf8(page.body)).hasMatch());
    // Without this check, a page that had lost its script altogether would pass too.
    QVERIFY(page.body.contains("<script src=\"site.js\""));
}

QTEST_GUILESS_MAIN(SiteTest)
#include "tst_site.moc"
