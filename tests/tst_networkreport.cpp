// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorOf.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "NginxSite.h"

#include <QtTest>

namespace {

// Runs NetworkReport end to end and compares the lines it leaves in a list view with the expected
// ones. One nginx, started once, plays both the site and a proxy for all the tests. The
// kernel-state rows shape the network with ip commands and let the report find out the rest, while
// other tests pass in a ready connection answer. Each test must leave neither v0 nor http_proxy
// behind, because the next one reads the same namespace and environment.
const QString waiting = QStringLiteral("请稍候正在分析网络...");

// What a connection query of a kind the kernel cannot show here would answer.
ConnectionQuery answering(bool connected, const QString &word)
{
    // Captures by copy, because the returned query is called after this function's parameters are
    // gone.
    return [=](QString &answer, const QString &) {
        answer = word;
        return connected;
    };
}

} // namespace

// The whole report in a namespace of its own, against the real site on loopback.
class NetworkReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void shouldWriteReportForKernelState_data();
    void shouldWriteReportForKernelState();
    void shouldWriteModeLineForEachKnownWord_data();
    void shouldWriteModeLineForEachKnownWord();
    void shouldKeepLinesWrittenBeforeFailedFetch();
    void shouldReplacePreviousReport();

private:
    NginxSite m_site;
    quint16 m_proxyPort = 0;
    LocalAddress m_localAddress;
};

void NetworkReportTest::initTestCase()
{
    // Comes before a port is picked and nginx started: a socket belongs to the network namespace
    // it was created in.
    ENTER_ISOLATED_NETWORK();
    // A second server stands in for a proxy, so a report can show which way the fetch went.
    m_proxyPort = NginxSite::freePort();
    // Answers any path with the same text, so a line ending in "via proxy" can only come from a
    // fetch sent to this port.
    m_site.addHttpConfig("server {\n    listen 127.0.0.1:" + QByteArray::number(m_proxyPort)
                         + ";\n    default_type text/plain;\n    return 200 \"via proxy\";\n}");
    QString error;
    QVERIFY2(m_site.start(&error), qPrintable(error));
}

void NetworkReportTest::cleanup()
{
    // The environment is shared by the whole process, and cleanup runs after a failed test too.
    qunsetenv("http_proxy");
    // Deleting v0 takes its peer and its routes along; not every test made it.
    IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
}

void NetworkReportTest::shouldWriteReportForKernelState_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("requests");

    // Both ends are brought up, since a veth end has no carrier while its peer is down.
    const QStringList veth = { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" };
    const QStringList lan = IsolatedNetwork::lanRecipe();

    QTest::newRow("not connected: no request")
        << QStringList() << false << QStringList { waiting, QStringLiteral("没有连接网络.") } << 0;
    QTest::newRow("lan: the public address is what the site saw")
        << lan << false
        << QStringList { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10"),
                         QStringLiteral("外网IP:127.0.0.1") }
        << 1;
    QTest::newRow("no ipv4 address: the prefix alone, still fetched")
        << (veth + QStringList { "-6 route add default dev v0" }) << false
        << QStringList { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:"),
                         QStringLiteral("外网IP:127.0.0.1") }
        << 1;
    // Same kernel state as the lan row; the environment variable alone changes the mode line and
    // the route of the fetch.
    QTest::newRow("proxy: fetched through it")
        << lan << true
        << QStringList { waiting, QStringLiteral("Proxy 代理上网模式."), QStringLiteral("本机IP:192.0.2.10"),
                         QStringLiteral("外网IP:via proxy") }
        << 1;
}

void NetworkReportTest::shouldWriteReportForKernelState()
{
    QFETCH(QStringList, setup);
    QFETCH(bool, throughProxy);
    QFETCH(QStringList, lines);
    QFETCH(int, requests);

    QVERIFY(IsolatedNetwork::ip(setup));
    if (throughProxy)
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(m_proxyPort));

    ListReportView view;
    // The site's count runs on across rows, so only the difference belongs to this report.
    const int requestsBefore = m_site.requestCount();
    NetworkReport(view, m_localAddress, m_site.host());
    QCOMPARE(view.lines, lines);
    QCOMPARE(m_site.requestCount() - requestsBefore, requests);
}

void NetworkReportTest::shouldWriteModeLineForEachKnownWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("lines");

    // No v0 exists in this test, so the local line is its bare prefix.
    const QStringList addresses = { QStringLiteral("本机IP:"), QStringLiteral("外网IP:127.0.0.1") };
    QTest::newRow("modem") << "Modem" << QStringList { waiting, QStringLiteral("ADSL Modem 网模式.") } + addresses;
    QTest::newRow("busy modem") << "Busy" << QStringList { waiting, QStringLiteral("Busy 繁忙,无法判断.") } + addresses;
    // Connected but with an unknown word, the report stops after the waiting line, without an
    // error.
    QTest::newRow("connected, no known kind") << "" << QStringList { waiting };
    QTest::newRow("words are case-sensitive") << "lan" << QStringList { waiting };
}

void NetworkReportTest::shouldWriteModeLineForEachKnownWord()
{
    QFETCH(QString, word);
    QFETCH(QStringList, lines);

    ListReportView view;
    NetworkReport(view, m_localAddress, m_site.host(), answering(true, word));
    QCOMPARE(view.lines, lines);
}

void NetworkReportTest::shouldKeepLinesWrittenBeforeFailedFetch()
{
    QVERIFY(IsolatedNetwork::addLan());
    ListReportView view;
    // Nothing listens on this port, so the connection is refused at once.
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(NginxSite::freePort());
    const QString message = errorOf([&] { NetworkReport(view, m_localAddress, closedPort); });
    QVERIFY2(message.contains(QLatin1String("Failed to connect")), qPrintable(message));
    QCOMPARE(view.lines,
             (QStringList { waiting, QStringLiteral("LAN 局域网模式."), QStringLiteral("本机IP:192.0.2.10") }));
}

void NetworkReportTest::shouldReplacePreviousReport()
{
    ListReportView view;
    // Without clearing, this line and two reports of two lines would add up to five.
    view.addLine(QStringLiteral("typed by the user"));
    NetworkReport(view, m_localAddress, m_site.host(), answering(false, QString()));
    NetworkReport(view, m_localAddress, m_site.host(), answering(false, QString()));
    QCOMPARE(view.lines, (QStringList { waiting, QStringLiteral("没有连接网络.") }));
}

QTEST_GUILESS_MAIN(NetworkReportTest)
#include "tst_networkreport.moc"
