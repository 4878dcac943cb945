// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorOf.h"
#include "HttpGet.h"
#include "HttpPages.h"
#include "IsolatedNetwork.h"
#include "NameServer.h"
#include "NginxSite.h"
#include "TransferError.h"

#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The descriptors this process has open, by number.
QList<int> openDescriptors()
{
    QList<int> open;
    // QDir::System is needed because sockets and pipes show up as links that lead to no file,
    // which QDir otherwise leaves out. The entries "." and ".." turn into 0. The listing's own
    // descriptor is in the result too, though closed by the time the caller looks.
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System))
        open.append(name.toInt());
    return open;
}

// The message of the error that fetching url raises; a null string when none is raised.
QString fetchError(const QString &url, const HttpLimits &limits = HttpLimits())
{
    // The text fetched is dropped: only whether an error was raised, and its message, matters
    // here.
    return errorOf([&] { HttpGetText(url, limits); });
}

} // namespace

// Qt Test runs initTestCase once, then the other slots in the order declared, each once for every
// row of its _data partner. The site and the isolation flag set up at the start are shared by the
// tests after it.
class HttpGetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shouldReturnBodyUnchangedWhateverTheStatus_data();
    void shouldReturnBodyUnchangedWhateverTheStatus();
    void shouldRaiseReadableErrorWhenTransferFails_data();
    void shouldRaiseReadableErrorWhenTransferFails();
    void shouldGiveUpOnServerThatNeverAnswers();
    void shouldRaiseErrorForUnresolvableHost();
    void shouldKeepOnlyCloseOnExecDescriptorsBetweenFetches();
    void shouldLookNameUpAfreshForEachFetch();
    void shouldBuildMessageFromFirstNonEmptyText_data();
    void shouldBuildMessageFromFirstNonEmptyText();

private:
    // Serves the body, descriptor and name tests. Its host() carries the port after a colon, which
    // the name test relies on.
    NginxSite m_site;
    // Set once in initTestCase. While it is false, the two tests that look names up must pass
    // ENTER_ISOLATED_NETWORK before they send anything.
    bool m_isolated = false;
};

void HttpGetTest::initTestCase()
{
    // Where this process can have a namespace of its own, nothing here can leave the machine.
    QString whyNot;
    // This has to precede the start of the site: a socket stays in the network namespace it was
    // made in, so a site started earlier could not be reached from the new one. Failing to enter
    // does not stop the run; the tests that depend on it check the flag.
    m_isolated = IsolatedNetwork::enter(&whyNot);
    for (const Page &page : pages)
        m_site.addPage(QString::fromLatin1(page.path), page.status, page.contentType, page.body);
    QString error;
    // A failure here keeps Qt Test from running the test functions at all, so none of them has to
    // check that the site is up.
    QVERIFY2(m_site.start(&error), qPrintable(error));
}

void HttpGetTest::shouldReturnBodyUnchangedWhateverTheStatus_data()
{
    addBodyRows();
}

void HttpGetTest::shouldReturnBodyUnchangedWhateverTheStatus()
{
    QFETCH(QString, path);
    QFETCH(QString, text);

    QCOMPARE(HttpGetText(QStringLiteral("http://") + m_site.host() + path), text);
}

void HttpGetTest::shouldRaiseReadableErrorWhenTransferFails_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("messagePart");

    // The expected part joins the Chinese summary to the start of the English detail, so the row
    // checks both and their order.
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/").arg(NginxSite::freePort())
                                  << QStringLiteral("无法连接网站: Failed to connect");
    QTest::newRow("malformed url") << "http://[::1/" << QStringLiteral("网址格式错误: ");
    // Were the file read instead, nothing would be raised, and the empty message would fail the
    // check.
    QTest::newRow("scheme other than the web")
        << "file:///etc/hostname" << QStringLiteral("网址使用了不允许的协议: Protocol \"file\" not supported");
}

void HttpGetTest::shouldRaiseReadableErrorWhenTransferFails()
{
    QFETCH(QString, url);
    QFETCH(QString, messagePart);

    const QString message = fetchError(url);
    QVERIFY2(message.contains(messagePart), qPrintable(message));
    // The detail's closing full stop is expected to be gone, as the failureMessage rows below
    // spell out.
    QVERIFY(!message.endsWith(u'.'));
}

void HttpGetTest::shouldGiveUpOnServerThatNeverAnswers()
{
    // Listening but never accepting: the kernel completes the handshake, then nothing.
    QTcpServer silent;
    // With no port given the system picks a free one, which serverPort() tells below.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    HttpLimits limits;
    // Only the total is shortened. The connection succeeds at once, so the connect limit, left at
    // its default, cannot be what ends the fetch.
    limits.total = 300ms;
    const QString message = fetchError(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), limits);
    // The limit is quoted from the value in force: 300 ms here, where the default total reads
    // "within 30 s".
    QVERIFY2(message.contains(QLatin1String("within 300 ms")), qPrintable(message));
}

void HttpGetTest::shouldRaiseErrorForUnresolvableHost()
{
    if (!m_isolated)
        ENTER_ISOLATED_NETWORK(); // skips, or fails in CI: the lookup must not leave the machine
    // No route but loopback: the resolver's query cannot get out.
    const QString message = fetchError(QStringLiteral("http://varnoket-test.invalid/"));
    // The summary must come first, so this asks for the start of the message and not just a part
    // of it.
    QVERIFY2(message.startsWith(QStringLiteral("无法解析网站的域名: Could not resolve host")), qPrintable(message));
}

void HttpGetTest::shouldKeepOnlyCloseOnExecDescriptorsBetweenFetches()
{
    const QString url = QStringLiteral("http://") + m_site.host() + QStringLiteral("/address");
    QCOMPARE(fetchError(url), QString()); // the proxy settings' reader is running from here on
    // A thread's first fetch: what it keeps for the next is made then.
    QList<int> withoutCloseOnExec;
    QList<int> network;
    QString error;
    // Joined at once, so the locals captured by reference outlive the thread and are not read
    // while it writes. The checks wait until after the join because a failing QVERIFY returns only
    // from the function it stands in, here the lambda.
    std::thread([&] {
        const QList<int> before = openDescriptors();
        error = fetchError(url);
        for (const int descriptor : openDescriptors()) {
            if (before.contains(descriptor))
                continue;
            const int flags = fcntl(descriptor, F_GETFD);
            if (flags < 0)
                continue; // the listing's own, closed by now
            if (!(flags & FD_CLOEXEC))
                withoutCloseOnExec.append(descriptor);
            int domain = 0;
            socklen_t size = sizeof domain;
            // The call fails on what is not a socket, such as a pipe, and a local socket has
            // another domain, so just IPv4 and IPv6 sockets are counted.
            if (getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0
                && (domain == AF_INET || domain == AF_INET6))
                network.append(descriptor);
        }
    }).join();
    QVERIFY2(error.isNull(), qPrintable(error));
    // A program started later (the browser) holds none of them.
    QCOMPARE(withoutCloseOnExec, QList<int>());
    // Nor is the site's connection kept for the next fetch.
    QCOMPARE(network, QList<int>());
}

void HttpGetTest::shouldLookNameUpAfreshForEachFetch()
{
    if (!m_isolated)
        ENTER_ISOLATED_NETWORK();
    // The name leads to the site, then, the network having changed, to an
    // address where nothing listens: the second fetch must go there.
    const QString url = QStringLiteral("http://site.varnoket-test:%1/address").arg(m_site.host().section(u':', 1));
    QString error;
    {
        // The inner scope ends this name server before the second one starts with the other
        // answer.
        NameServer names;
        QVERIFY2(names.start({ QStringLiteral("varnoket-test=127.0.0.1") }, &error), qPrintable(error));
        QCOMPARE(HttpGetText(url), QStringLiteral("203.0.113.7"));
    }
    NameServer names;
    QVERIFY2(names.start({ QStringLiteral("varnoket-test=127.0.0.2") }, &error), qPrintable(error));
    const QString message = fetchError(url);
    // An address remembered from the first fetch would reach the site again: no error, a null
    // message, and this check fails.
    QVERIFY2(message.startsWith(QStringLiteral("无法连接网站")), qPrintable(message));
}

void HttpGetTest::shouldBuildMessageFromFirstNonEmptyText_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("description");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("message");

    // Stop, carriage return and line feed go together, whatever their order. The description is
    // not used while the detail has text.
    QTest::newRow("detail, trailing stop and line break dropped")
        << "Could not resolve host: example.invalid.\r\n"
        << "Couldn't resolve host name" << 6u << "Could not resolve host: example.invalid";
    QTest::newRow("inner stops and leading blanks kept") << "  v1.2 failed. Retry "
                                                         << "x" << 1u << "  v1.2 failed. Retry";
    // The detail trims down to nothing, so the description takes its place and loses its own full
    // stop in turn.
    QTest::newRow("blank detail falls back to description") << " .\t. "
                                                            << "Timeout was reached." << 28u << "Timeout was reached";
    // The stop stands after the control characters, so both kinds must be dropped in the same pass
    // from the end.
    QTest::newRow("trailing delete and other controls dropped")
        << QStringLiteral("Connection reset\u007F\u0085\u009B\u001B.") << "x" << 56u << "Connection reset";
    // Neither text leaves anything, so the code is written out: 28 is 1C in hex, padded with zeros
    // to eight digits.
    QTest::newRow("nothing but the code") << ""
                                          << "...\n"
                                          << 28u << "OLE error 0000001C";
    // The top bit is set. Held as quint32 the code stays unsigned, so it prints as eight digits
    // with no sign.
    QTest::newRow("large code in eight hex digits") << ""
                                                    << "" << 0x8007000Eu << "OLE error 8007000E";
}

void HttpGetTest::shouldBuildMessageFromFirstNonEmptyText()
{
    QFETCH(QString, detail);
    QFETCH(QString, description);
    QFETCH(quint32, code);
    QFETCH(QString, message);

    QCOMPARE(failureMessage(detail, description, code), message);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(HttpGetTest)
#include "tst_httpget.moc"
