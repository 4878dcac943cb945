// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Error.h"
#include "IsolatedNetwork.h"
#include "ListReportView.h"
#include "LocalAddress.h"
#include "NameServer.h"
#include "NetworkReport.h"
#include "ReportCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The report on machines with IPv4, IPv6 or both, against a real nginx that
// answers each family at an address of its own, the site given by name (the
// namespace's own dnsmasq knows it), with nftables dropping or refusing a
// family's packets where a row says so.
class DualStackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void shouldReportEachFamily_data();
    void shouldReportEachFamily();

private:
    // Holds nginx's configuration, pid file, log and temporary directories, and the nftables
    // rules. Declared before m_nginx, so it is destroyed after it.
    QTemporaryDir m_files;
    QProcess m_nginx;
    std::unique_ptr<NameServer> m_nameServer;
    // A fixed port, like those below, which the network namespace keeps apart from the machine's
    // own services.
    quint16 m_proxyPort = 8090;
};

namespace {

const QString waiting = QStringLiteral("请稍候正在分析网络...");
const QString lan = QStringLiteral("LAN 局域网模式.");
// The site's addresses, each on loopback, so that they answer whatever the
// client's routes; the client's own are on its local network v0.
const QByteArray siteIPv4 = "203.0.113.5";
const QByteArray siteIPv6 = "2001:db8:5::5";
constexpr int sitePort = 8080; // the address page: what the site saw
constexpr int portalPort = 8081; // over IPv6, a sign-in page in its place
constexpr int closedPort = 8082;
constexpr int ipv6OnlyPort = 8083; // over IPv4 refused
constexpr int ipv4OnlyPort = 8084; // over IPv6 refused
constexpr int holdingPort = 8085; // over IPv6, the answer after a while; over IPv4 refused

// A site over IPv6 that holds each request before it answers with the
// address it saw, on a thread of its own: the report holds the test's.
class HoldingSite
{
public:
    HoldingSite(const QByteArray &address, quint16 port, std::chrono::milliseconds hold)
        : m_hold(hold)
    {
        m_listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 where {};
        where.sin6_family = AF_INET6;
        where.sin6_port = htons(port);
        inet_pton(AF_INET6, address.constData(), &where.sin6_addr);
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || listen(m_listener, 4) != 0)
            qFatal("the holding site cannot listen");
        m_thread = std::thread([this] { serve(); });
    }
    ~HoldingSite()
    {
        m_stopping = true;
        m_thread.join();
        close(m_listener);
    }
    HoldingSite(const HoldingSite &) = delete;
    HoldingSite &operator=(const HoldingSite &) = delete;

private:
    void serve()
    {
        while (!m_stopping) {
            pollfd ready { m_listener, POLLIN, 0 };
            if (poll(&ready, 1, 20) <= 0)
                continue;
            sockaddr_in6 client {};
            socklen_t size = sizeof client;
            const int connection = accept4(m_listener, reinterpret_cast<sockaddr *>(&client), &size, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const auto answerAt = std::chrono::steady_clock::now() + m_hold;
            while (!m_stopping && std::chrono::steady_clock::now() < answerAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            char seen[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &client.sin6_addr, seen, sizeof seen);
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                      + QByteArray::number(qsizetype(strlen(seen))) + "\r\nConnection: close\r\n\r\n"
                                      + seen;
            [[maybe_unused]] const ssize_t sent =
                send(connection, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            close(connection);
        }
    }

    const std::chrono::milliseconds m_hold;
    int m_listener = -1;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// Keeps the last sign-in page and the last facts beside the lines its base class gathers. Without
// a sign-in page loginPage stays an empty QUrl, which is what the other rows expect.
class RecordingView : public ListReportView
{
public:
    void signInRequired(const QUrl &page) override { loginPage = page; }
    void factsChanged(const ReportFacts &reported) override { facts = reported; }

    QUrl loginPage;
    ReportFacts facts;
};

QStringList ipv4Network()
{
    return IsolatedNetwork::lanRecipe();
}

// With withIPv4Link the commands only add to a v0 that already exists, so they must follow those
// of ipv4Network(). Without it they create the link themselves.
QStringList ipv6Network(bool withIPv4Link)
{
    QStringList commands;
    // Both ends are set up because a veth has a carrier only while its peer is up as well.
    if (!withIPv4Link)
        commands = { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" };
    // nodad: usable at once, not tentative while the kernel checks for duplicates.
    return commands + QStringList { "-6 addr add 2001:db8:1::10/64 dev v0 nodad", "-6 route add default via 2001:db8:1::1" };
}

} // namespace

void DualStackTest::initTestCase()
{
    ENTER_ISOLATED_NETWORK();
    QVERIFY(m_files.isValid());
    QVERIFY(IsolatedNetwork::ip({ "addr add " + QString::fromLatin1(siteIPv4) + "/32 dev lo",
                                  "-6 addr add " + QString::fromLatin1(siteIPv6) + "/128 dev lo nodad" }));

    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), { QStringLiteral("/usr/sbin") });
    QVERIFY2(!nginx.isEmpty(), "nginx is not installed (scripts/install-deps.sh installs it)");
    const QByteArray dir = QFile::encodeName(m_files.path());
    const QByteArray v4 = siteIPv4 + ":", v6 = "[" + siteIPv6 + "]:";
    QFile config(m_files.filePath(QStringLiteral("nginx.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\n"
                 "error_log " + dir + "/error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
                 "access_log off;\nclient_body_temp_path " + dir + "/body;\nproxy_temp_path " + dir + "/proxy;\n"
                 "fastcgi_temp_path " + dir + "/fastcgi;\nuwsgi_temp_path " + dir + "/uwsgi;\nscgi_temp_path " + dir
                 + "/scgi;\ndefault_type text/plain;\n"
                   "server { listen "
                 + v4 + QByteArray::number(sitePort) + "; listen " + v6 + QByteArray::number(sitePort)
                 + "; location = /Data/IP/ip.asp { return 200 $remote_addr; } }\n"
                   "server { listen "
                 + v6 + QByteArray::number(ipv6OnlyPort)
                 + "; location = /Data/IP/ip.asp { return 200 $remote_addr; } }\n"
                   "server { listen "
                 + v4 + QByteArray::number(ipv4OnlyPort)
                 + "; location = /Data/IP/ip.asp { return 200 $remote_addr; } }\n"
                 "server { listen " + v4 + QByteArray::number(portalPort)
                 + "; location = /Data/IP/ip.asp { return 200 $remote_addr; } }\n"
                 "server { listen " + v6 + QByteArray::number(portalPort)
                 + "; location = /Data/IP/ip.asp { return 302 http://login.example.net/portal; } }\n"
                 "server { listen 127.0.0.1:" + QByteArray::number(m_proxyPort) + "; return 200 'via proxy'; }\n}\n");
    config.close();
    QStringList arguments = { QStringLiteral("-p"), m_files.path(), QStringLiteral("-c"), config.fileName(),
                              QStringLiteral("-e"), m_files.filePath(QStringLiteral("error.log")) };
    if (geteuid() == 0)
        arguments += { QStringLiteral("-g"), QStringLiteral("user root root;") };
    m_nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    m_nginx.start(nginx, arguments);
    QVERIFY(m_nginx.waitForStarted(10'000));
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(m_files.filePath(QStringLiteral("nginx.pid"))); }, 10'000),
             "nginx did not start");

    m_nameServer = std::make_unique<NameServer>();
    QString error;
    QVERIFY2(m_nameServer->start({ "dual.example=" + siteIPv4, "dual.example=" + siteIPv6, "v4only.example=" + siteIPv4 },
                                 &error),
             qPrintable(error));
}

void DualStackTest::cleanupTestCase()
{
    m_nameServer.reset();
    m_nginx.terminate();
    m_nginx.waitForFinished(5'000);
}

void DualStackTest::cleanup()
{
    qunsetenv("http_proxy");
    IsolatedNetwork::ip(QStringLiteral("link del v0"), IsolatedNetwork::OnFailure::StayQuiet);
    IsolatedNetwork::ip(QStringLiteral("link del br0"), IsolatedNetwork::OnFailure::StayQuiet);
    QProcess nft;
    nft.setStandardErrorFile(QProcess::nullDevice());
    nft.start(QStringLiteral("nft"), { QStringLiteral("delete table inet drop_family") });
    nft.waitForFinished(10'000);
}

void DualStackTest::shouldReportEachFamily_data()
{
    QTest::addColumn<QStringList>("network");
    QTest::addColumn<QString>("siteHost");
    QTest::addColumn<QByteArray>("filter"); // an nftables rule for the packets to the site
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error"); // the box's message, as a pattern
    QTest::addColumn<int>("status"); // of the terminal's report
    QTest::addColumn<QUrl>("loginPage");
    QTest::addColumn<QJsonObject>("publicAddresses"); // the terminal's JSON "public"

    const QString dual = QStringLiteral("dual.example:%1").arg(sitePort);
    const QString local4 = QStringLiteral("本机IP:192.0.2.10");
    const QString public4 = QStringLiteral("外网IP:") + QString::fromLatin1(siteIPv4);
    const QString public6 = QStringLiteral("外网IPv6:") + QString::fromLatin1(siteIPv6);
    const QStringList both = ipv4Network() + ipv6Network(true);
    const QJsonValue none;
    const QJsonValue address4 = QString::fromLatin1(siteIPv4), address6 = QString::fromLatin1(siteIPv6);
    const auto publicAddresses = [](const QJsonValue &ipv4, const QJsonValue &ipv6) {
        return QJsonObject { { "ipv4", ipv4 }, { "ipv6", ipv6 } };
    };
    const QByteArray drop6 = "ip6 daddr " + siteIPv6 + " tcp dport " + QByteArray::number(sitePort) + " drop";
    const QByteArray drop4 = "ip daddr " + siteIPv4 + " tcp dport " + QByteArray::number(sitePort) + " drop";
    const QByteArray unreachable6 = "ip6 daddr " + siteIPv6 + " tcp dport " + QByteArray::number(sitePort)
                                    + " reject with icmpv6 type addr-unreachable";
    const QByteArray unreachable4 = "ip daddr " + siteIPv4 + " tcp dport " + QByteArray::number(sitePort)
                                    + " reject with icmp type host-unreachable";
    const QString refused = QStringLiteral("无法连接网站");

    QTest::newRow("IPv4 only: as ever") << ipv4Network() << dual << QByteArray() << false
                                        << QStringList { waiting, lan, local4, public4 } << QString() << 0 << QUrl()
                                        << publicAddresses(address4, none);
    QTest::newRow("IPv4 and IPv6: both public addresses")
        << both << dual << QByteArray() << false << QStringList { waiting, lan, local4, public4, public6 } << QString()
        << 0 << QUrl() << publicAddresses(address4, address6);
    QTest::newRow("IPv6 only: its local address, its public one, labelled IPv6")
        << ipv6Network(false) << dual << QByteArray() << false
        << QStringList { waiting, lan, QStringLiteral("本机IP:2001:db8:1::10"), public6 } << QString() << 0 << QUrl()
        << publicAddresses(none, address6);
    // A container engine's bridge, with IPv4 alone: it reaches nothing.
    QTest::newRow("IPv6 only beside an IPv4 bridge: the uplink's address")
        << (QStringList { "link add br0 type bridge", "addr add 172.17.0.1/16 dev br0", "link set br0 up" }
            + ipv6Network(false))
        << dual << QByteArray() << false
        << QStringList { waiting, lan, QStringLiteral("本机IP:2001:db8:1::10"), public6 } << QString() << 0 << QUrl()
        << publicAddresses(none, address6);
    QTest::newRow("a name without an IPv6 address: not asked over IPv6")
        << both << QStringLiteral("v4only.example:%1").arg(sitePort) << QByteArray() << false
        << QStringList { waiting, lan, local4, public4 } << QString() << 0 << QUrl() << publicAddresses(address4, none);
    QTest::newRow("IPv6 dropped: its line says so, no box")
        << both << dual << drop6 << false
        << QStringList { waiting, lan, local4, public4, QStringLiteral("外网IPv6:网站没有及时回答") } << QString() << 4
        << QUrl() << publicAddresses(address4, none);
    QTest::newRow("IPv4 dropped: its line says so, no box")
        << both << dual << drop4 << false
        << QStringList { waiting, lan, local4, QStringLiteral("外网IP:网站没有及时回答"), public6 } << QString() << 4
        << QUrl() << publicAddresses(none, address6);
    QTest::newRow("IPv4 refused: its line says so, as a silent one's does")
        << both << QStringLiteral("dual.example:%1").arg(ipv6OnlyPort) << QByteArray() << false
        << QStringList { waiting, lan, local4, QStringLiteral("外网IP:") + refused, public6 } << QString() << 4
        << QUrl() << publicAddresses(none, address6);
    QTest::newRow("IPv6 refused: its line says so, as a silent one's does")
        << both << QStringLiteral("dual.example:%1").arg(ipv4OnlyPort) << QByteArray() << false
        << QStringList { waiting, lan, local4, public4, QStringLiteral("外网IPv6:") + refused } << QString() << 4
        << QUrl() << publicAddresses(address4, none);
    QTest::newRow("IPv4 unreachable: its line says so")
        << both << dual << unreachable4 << false
        << QStringList { waiting, lan, local4, QStringLiteral("外网IP:") + refused, public6 } << QString() << 4
        << QUrl() << publicAddresses(none, address6);
    QTest::newRow("IPv6 unreachable: its line says so")
        << both << dual << unreachable6 << false
        << QStringList { waiting, lan, local4, public4, QStringLiteral("外网IPv6:") + refused } << QString() << 4
        << QUrl() << publicAddresses(address4, none);
    // The grace is counted from an answer: a family that fails at once
    // starts none, and the other is waited for within the bounds.
    QTest::newRow("IPv4 refused at once, IPv6 answering after 4 s: waited for")
        << both << QStringLiteral("dual.example:%1").arg(holdingPort) << QByteArray() << false
        << QStringList { waiting, lan, local4, QStringLiteral("外网IP:") + refused, public6 } << QString() << 4
        << QUrl() << publicAddresses(none, address6);
    QTest::newRow("through a proxy: asked once")
        << both << dual << QByteArray() << true
        << QStringList { waiting, QStringLiteral("Proxy 代理上网模式."), local4, QStringLiteral("外网IP:via proxy") }
        << QString() << 0 << QUrl() << publicAddresses(QStringLiteral("via proxy"), none);
    QTest::newRow("both refused: the box, as ever")
        << both << QStringLiteral("dual.example:%1").arg(closedPort) << QByteArray() << false
        << QStringList { waiting, lan, local4 }
        << QStringLiteral("无法连接网站: Failed to connect to dual\\.example port %1 .*").arg(closedPort) << 2 << QUrl()
        << publicAddresses(none, none);
    QTest::newRow("a sign-in page over IPv6 alone")
        << both << QStringLiteral("dual.example:%1").arg(portalPort) << QByteArray() << false
        << QStringList { waiting, lan, local4, public4,
                         QStringLiteral("外网IPv6:此网络要求先登录 (login.example.net)") }
        << QString() << 3 << QUrl(QStringLiteral("http://login.example.net/portal")) << publicAddresses(address4, none);
}

void DualStackTest::shouldReportEachFamily()
{
    QFETCH(QStringList, network);
    QFETCH(QString, siteHost);
    QFETCH(QByteArray, filter);
    QFETCH(bool, throughProxy);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(QUrl, loginPage);
    QFETCH(QJsonObject, publicAddresses);

    QVERIFY(IsolatedNetwork::ip(network));
    if (!filter.isEmpty()) {
        QFile rules(m_files.filePath(QStringLiteral("filter.nft")));
        QVERIFY(rules.open(QIODevice::WriteOnly));
        rules.write("table inet drop_family {\n  chain output {\n    type filter hook output priority 0;\n    " + filter
                    + "\n  }\n}\n");
        rules.close();
        QCOMPARE(QProcess::execute(QStringLiteral("nft"), { QStringLiteral("-f"), rules.fileName() }), 0);
    }
    if (throughProxy)
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(m_proxyPort));
    const HoldingSite holding(siteIPv6, holdingPort, std::chrono::seconds(4));

    RecordingView view;
    const LocalAddress localAddress;
    QString message;
    QElapsedTimer clock;
    clock.start();
    try {
        NetworkReport(view, localAddress, siteHost);
    } catch (const Error &failure) {
        message = failure.message();
    }
    const qint64 took = clock.elapsed();
    QCOMPARE(view.lines, lines);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(error)).match(message).hasMatch(), qPrintable(message));
    QCOMPARE(view.loginPage, loginPage);
    QCOMPARE(int(ReportCommand::statusOf(view.facts, message)), status);
    QCOMPARE(ReportCommand::jsonOf(view.facts, view.lines, message).value(QStringLiteral("public")).toObject(),
             publicAddresses);
    // A silent family costs the other's answer and 3 s more, well before the
    // 10 s that connecting may take.
    if (filter.endsWith(" drop"))
        QVERIFY2(took < 9'000, qPrintable(QStringLiteral("the report took %1 ms").arg(took)));
}

QTEST_GUILESS_MAIN(DualStackTest)
#include "tst_dualstack.moc"
