#include "ConnectionType.h"
#include "IsolatedNetwork.h"
#include "LocalAddress.h"

#include <QtTest>

// Each test starts in a fresh network namespace that holds only loopback, and
// builds the links, addresses and routes of its row with ip(8).
class KernelNetworkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shouldAnswerConnectionType_data();
    void shouldAnswerConnectionType();
    void shouldFindFirstUsableIPv4Address_data();
    void shouldFindFirstUsableIPv4Address();
};

void KernelNetworkTest::init()
{
    ENTER_ISOLATED_NETWORK();
}

void KernelNetworkTest::cleanup()
{
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
}

void KernelNetworkTest::shouldAnswerConnectionType_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("httpProxy");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("word");

    const QStringList veth = { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" };
    const QStringList lan = veth + QStringList { "addr add 192.0.2.10/24 dev v0", "route add default via 192.0.2.1" };

    QTest::newRow("only loopback") << QStringList() << QByteArray() << QByteArray() << false << QString();
    QTest::newRow("link up but no default route") << (veth + QStringList { "addr add 192.0.2.10/24 dev v0" })
                                                  << QByteArray() << QByteArray() << false << QString();
    QTest::newRow("default route through loopback")
        << QStringList { "route add default dev lo" } << QByteArray() << QByteArray() << false << QString();
    QTest::newRow("default route in another table") << (veth + QStringList { "route add default dev v0 table 100" })
                                                    << QByteArray() << QByteArray() << false << QString();
    QTest::newRow("ipv4 default route over ethernet") << lan << QByteArray() << QByteArray() << true << "LAN";
    QTest::newRow("ipv6 default route only")
        << (veth + QStringList { "-6 route add default dev v0" }) << QByteArray() << QByteArray() << true << "LAN";
    QTest::newRow("proxy in the environment")
        << lan << QByteArray("http://127.0.0.1:3128") << QByteArray() << true << "Proxy";
    QTest::newRow("proxy bypassed for the site")
        << lan << QByteArray("http://127.0.0.1:3128") << QByteArray("127.0.0.1") << true << "LAN";
}

void KernelNetworkTest::shouldAnswerConnectionType()
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, connected);
    QFETCH(QString, word);

    QVERIFY(IsolatedNetwork::ip(setup));
    if (!httpProxy.isEmpty())
        qputenv("http_proxy", httpProxy);
    if (!noProxy.isEmpty())
        qputenv("no_proxy", noProxy);

    QString answer;
    QCOMPARE(GetConnectionType(answer, QStringLiteral("http://127.0.0.1:8080/Data/IP/ip.asp")), connected);
    QCOMPARE(answer, word);
}

void KernelNetworkTest::shouldFindFirstUsableIPv4Address_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("address");

    const QStringList veth = { "link add v0 type veth peer name v1" };

    QTest::newRow("only loopback") << QStringList() << QString();
    QTest::newRow("ipv6 only") << (veth + QStringList { "addr add 2001:db8::10/64 dev v0 nodad" }) << QString();
    // The kernel makes the peer, v1, first, and so lists it first.
    QTest::newRow("link order, not the order added")
        << (veth + QStringList { "addr add 192.0.2.10/24 dev v0", "addr add 198.51.100.10/24 dev v1" })
        << "198.51.100.10";
    QTest::newRow("deprecated address skipped")
        << (veth + QStringList { "addr add 192.0.2.11/24 dev v0 preferred_lft 0", "addr add 192.0.2.12/24 dev v0" })
        << "192.0.2.12";
    QTest::newRow("link that is down still counts")
        << (veth + QStringList { "addr add 192.0.2.10/24 dev v0", "link set v0 down" }) << "192.0.2.10";
    QTest::newRow("loopback's extra address skipped")
        << (veth + QStringList { "addr add 203.0.113.1/32 dev lo", "addr add 192.0.2.10/24 dev v1" }) << "192.0.2.10";
}

void KernelNetworkTest::shouldFindFirstUsableIPv4Address()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, address);

    QVERIFY(IsolatedNetwork::ip(setup));
    const LocalAddress localAddress;
    QCOMPARE(localAddress.LocalIP(), address);
}

QTEST_GUILESS_MAIN(KernelNetworkTest)
#include "tst_kernelnetwork.moc"
