// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"
#include "ErrorOf.h"
#include "IsolatedNetwork.h"
#include "KernelNetwork.h"
#include "LocalAddress.h"
#include "TunModem.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <optional>

// The modem a row of the connection table has beside its other links, as m0.
enum class Modem { None, Dialled, Dialling, UnmarkedTun };
// Lets a Modem travel in a QVariant, which is how addColumn and QFETCH carry a row's values.
Q_DECLARE_METATYPE(Modem)

// Each test starts in a fresh network namespace that holds only loopback, and
// builds the links, addresses and routes of its row with ip(8).
class KernelNetworkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row, not just each test, so a row never has to undo the links
    // of the one before.
    void init();
    void cleanup();

    void shouldShowOwnLinksInSysfs();
    void shouldAnswerConnectionType_data();
    void shouldAnswerConnectionType();
    void shouldFindFirstUsableIPv4Address_data();
    void shouldFindFirstUsableIPv4Address();
    void shouldFindFirstUsableIPv6Address_data();
    void shouldFindFirstUsableIPv6Address();
    void shouldAnswerWhileTablesChange();
};

void KernelNetworkTest::init()
{
    // Stands directly in init(): a skip here also skips the test function that was to follow.
    ENTER_ISOLATED_NETWORK();
}

void KernelNetworkTest::cleanup()
{
    // The environment belongs to the process, not to the namespace, so a new namespace does not
    // clear it. Left set, the proxy of one row would turn the LAN rows after it into "Proxy".
    // Cleanup runs even when a check has ended the test early.
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
}

void KernelNetworkTest::shouldShowOwnLinksInSysfs()
{
    // What tells a modem apart is read from sysfs: it must be this namespace's.
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("link add v0 type veth peer name v1")));
    // The list is compared whole, so a sysfs still showing the machine's own links would fail.
    // QDir sorts by name, hence lo, v0, v1.
    QCOMPARE(QDir(QStringLiteral("/sys/class/net")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList { "lo", "v0", "v1" }));
}

void KernelNetworkTest::shouldAnswerConnectionType_data()
{
    QTest::addColumn<Modem>("modem");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QByteArray>("httpProxy");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("word");

    // Both ends are brought up because a veth has carrier only while its peer is up too.
    const QStringList veth = { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" };
    const QStringList lan = IsolatedNetwork::lanRecipe();
    const QStringList modemUp = { "link set m0 up" };
    // The order matters: the kernel refuses a route over a link that is still down.
    const QStringList modemRoute = modemUp + QStringList { "route add default dev m0" };

    QTest::newRow("only loopback") << Modem::None << QStringList() << QByteArray() << QByteArray() << false
                                   << QString();
    QTest::newRow("link up but no default route")
        << Modem::None << (veth + QStringList { "addr add 192.0.2.10/24 dev v0" }) << QByteArray() << QByteArray()
        << false << QString();
    QTest::newRow("default route through loopback") << Modem::None << QStringList { "route add default dev lo" }
                                                    << QByteArray() << QByteArray() << false << QString();
    // Table 100 is not the main table, so its default route must not be taken for the machine's
    // own.
    QTest::newRow("default route in another table")
        << Modem::None << (veth + QStringList { "route add default dev v0 table 100" }) << QByteArray() << QByteArray()
        << false << QString();
    QTest::newRow("ipv4 default route over ethernet")
        << Modem::None << lan << QByteArray() << QByteArray() << true << "LAN";
    // No IPv4 address or route exists here: an IPv6 default route is enough to be connected.
    QTest::newRow("ipv6 default route only") << Modem::None << (veth + QStringList { "-6 route add default dev v0" })
                                             << QByteArray() << QByteArray() << true << "LAN";
    QTest::newRow("proxy in the environment")
        << Modem::None << lan << QByteArray("http://127.0.0.1:3128") << QByteArray() << true << "Proxy";
    QTest::newRow("proxy bypassed for the site")
        << Modem::None << lan << QByteArray("http://127.0.0.1:3128") << QByteArray("127.0.0.1") << true << "LAN";

    QTest::newRow("modem dialled in") << Modem::Dialled << modemRoute << QByteArray() << QByteArray() << true
                                      << "Modem";
    // Still connected, as the default route is there; only the word changes with the carrier.
    QTest::newRow("modem without carrier is busy")
        << Modem::Dialling << modemRoute << QByteArray() << QByteArray() << true << "Busy";
    // Same link name, route and carrier as the dialled modem. Only the marker differs, so neither
    // the name nor being a tun makes a modem.
    QTest::newRow("tun without the wwan marker is lan")
        << Modem::UnmarkedTun << modemRoute << QByteArray() << QByteArray() << true << "LAN";
    // A larger metric makes a route less preferred, so the modem's stands behind the LAN's.
    const QStringList modemBehindLan = lan + modemUp + QStringList { "route add default dev m0 metric 200" };
    // With the next row this fixes the ranking: a busy modem outranks the LAN even on a less
    // preferred route, while a dialled one gives way to it.
    QTest::newRow("busy modem behind the lan's default route")
        << Modem::Dialling << modemBehindLan << QByteArray() << QByteArray() << true << "Busy";
    QTest::newRow("dialled modem behind the lan: lan wins")
        << Modem::Dialled << modemBehindLan << QByteArray() << QByteArray() << true << "LAN";
    // One route with two next hops, so the modem is found only if each hop is looked at and not
    // just the first.
    const QStringList multipath =
        lan + modemUp + QStringList { "route add default metric 50 nexthop via 192.0.2.1 dev v0 nexthop dev m0" };
    QTest::newRow("multipath over lan and busy modem")
        << Modem::Dialling << multipath << QByteArray() << QByteArray() << true << "Busy";
    // Taking the link down leaves v0 as the usable hop, so the modem no longer makes the answer
    // "Busy".
    QTest::newRow("multipath whose modem link is down")
        << Modem::Dialling << (multipath + QStringList { "link set m0 down" }) << QByteArray() << QByteArray() << true
        << "LAN";
}

void KernelNetworkTest::shouldAnswerConnectionType()
{
    QFETCH(Modem, modem);
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, connected);
    QFETCH(QString, word);

    // Declared outside the if so that the modem is still there when the connection type is asked
    // for.
    std::optional<TunModem> tun;
    if (modem != Modem::None) {
        tun.emplace(QStringLiteral("m0"),
                    modem == Modem::UnmarkedTun ? TunModem::Marker::None : TunModem::Marker::Wwan);
        QVERIFY2(tun->isValid(), qPrintable(tun->error()));
        // Carrier is on for Dialled and UnmarkedTun, and off for Dialling alone.
        QVERIFY(tun->setCarrier(modem != Modem::Dialling));
    }
    // Runs after the modem is made, since the commands name m0 and would fail without it.
    QVERIFY(IsolatedNetwork::ip(setup));
    // An empty column leaves the variable unset instead of setting it to an empty value.
    if (!httpProxy.isEmpty())
        qputenv("http_proxy", httpProxy);
    if (!noProxy.isEmpty())
        qputenv("no_proxy", noProxy);

    QString answer;
    // The return value and the word are checked apart: without a connection the word must be empty
    // as well.
    QCOMPARE(GetConnectionType(answer, QStringLiteral("http://127.0.0.1:8080/Data/IP/ip.asp")), connected);
    QCOMPARE(answer, word);
}

void KernelNetworkTest::shouldFindFirstUsableIPv4Address_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("address");

    // The links are not brought up, since an IPv4 address can be given to a link that is down.
    const QStringList veth = { "link add v0 type veth peer name v1" };

    QTest::newRow("only loopback") << QStringList() << QString();
    QTest::newRow("ipv6 only") << (veth + QStringList { "addr add 2001:db8::10/64 dev v0 nodad" }) << QString();
    // The kernel makes the peer, v1, first, and so lists it first.
    QTest::newRow("link order, not the order added")
        << (veth + QStringList { "addr add 192.0.2.10/24 dev v0", "addr add 198.51.100.10/24 dev v1" })
        << "198.51.100.10";
    // A preferred lifetime of 0 makes the address deprecated from the start. It is added first, so
    // taking simply the first one listed would give 192.0.2.11.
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

void KernelNetworkTest::shouldFindFirstUsableIPv6Address_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("address");

    const QStringList veth = { "link add v0 type veth peer name v1", "link set v0 up", "link set v1 up" };

    // nodad: usable at once, as it will be once the kernel has checked it;
    // skipped for its scope, not for being tentative still.
    QTest::newRow("link-local only") << (veth + QStringList { "-6 addr add fe80::10/64 dev v0 nodad" }) << QString();
    QTest::newRow("ipv4 only") << (veth + QStringList { "addr add 192.0.2.10/24 dev v0" }) << QString();
    QTest::newRow("global") << (veth + QStringList { "-6 addr add 2001:db8::10/64 dev v0 nodad" }) << "2001:db8::10";
    QTest::newRow("unique local counts") << (veth + QStringList { "-6 addr add fd00::10/64 dev v0 nodad" })
                                         << "fd00::10";
    // Listed before the usable one: the kernel lists a link's newest first.
    QTest::newRow("deprecated skipped")
        << (veth
            + QStringList { "-6 addr add 2001:db8::11/64 dev v0 nodad",
                            "-6 addr add 2001:db8::12/64 dev v0 nodad preferred_lft 0" })
        << "2001:db8::11";
    QTest::newRow("tentative skipped") << QStringList { "link add v0 type veth peer name v1",
                                                        "-6 addr add 2001:db8::11/64 dev v0 nodad",
                                                        "-6 addr add 2001:db8::12/64 dev v0" }
                                       << "2001:db8::11";
    QTest::newRow("loopback's extra address skipped")
        << (veth
            + QStringList { "-6 addr add 2001:db8:5::5/128 dev lo nodad", "-6 addr add 2001:db8::10/64 dev v0 nodad" })
        << "2001:db8::10";
    // A bridge for containers, made first and so listed first, with an
    // address of its own: the link of the default route is the one.
    QTest::newRow("the default route's link before a bridge listed first")
        << (QStringList { "link add br0 type bridge", "link set br0 up", "-6 addr add fd00:17::1/64 dev br0 nodad" }
            + veth
            + QStringList { "-6 addr add 2001:db8::10/64 dev v0 nodad", "-6 route add default via 2001:db8::1 dev v0" })
        << "2001:db8::10";
}

void KernelNetworkTest::shouldFindFirstUsableIPv6Address()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, address);

    QVERIFY(IsolatedNetwork::ip(setup));
    // Asks KernelNetwork directly, where the IPv4 test goes through LocalAddress.
    const KernelNetwork kernel;
    QCOMPARE(kernel.firstIPv6Address(), address);
}

void KernelNetworkTest::shouldAnswerWhileTablesChange()
{
    // Tables long enough to take several parts to dump, and changing all the
    // time, as a DHCP renewal or a VPN coming up changes them: a dump that a
    // change interrupts is asked for again, not reported as a failure.
    QVERIFY(IsolatedNetwork::addLan());
    // Collects the commands so that a single ip process runs the 2,000 of them.
    QTemporaryFile batch;
    QVERIFY(batch.open());
    for (int i = 0; i < 1'000; ++i) {
        batch.write(QStringLiteral("addr add 10.%1.%2.1/32 dev v0\n").arg(i / 250).arg(i % 250).toUtf8());
        batch.write(QStringLiteral("route add 172.16.%1.%2/32 dev v0\n").arg(i / 250).arg(i % 250).toUtf8());
    }
    // ip reads the file by name from another process, so lines still in this one's buffer would be
    // missing.
    batch.flush();
    QVERIFY(IsolatedNetwork::ip(QStringLiteral("-batch ") + batch.fileName()));

    QProcess churn;
    // A change every few milliseconds: a busy network, and still time between
    // changes for a dump to get through.
    churn.start(QStringLiteral("sh"), { "-c", "while :; do ip addr add 198.51.100.1/32 dev v0; sleep 0.005; "
                                              "ip route add 198.51.100.0/24 dev v0; sleep 0.005; "
                                              "ip addr del 198.51.100.1/32 dev v0; sleep 0.005; "
                                              "ip route del 198.51.100.0/24 dev v0; sleep 0.005; done" });
    QVERIFY(churn.waitForStarted(5'000));
    QStringList failures;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Ends after 300 rounds or 20 seconds, whichever comes first, so a slow machine makes fewer
    // rounds instead of hanging.
    for (int press = 0; press < 300 && stopwatch.elapsed() < 20'000; ++press) {
        const LocalAddress localAddress;
        // Two kinds of failure are told apart. A raised error becomes text and is collected, so
        // the loop goes on. A wrong answer makes QCOMPARE return from the lambda alone, and shows
        // only in currentTestFailed() below.
        if (const QString error = errorOf([&] { QCOMPARE(localAddress.LocalIP(), QStringLiteral("192.0.2.10")); });
            !error.isNull())
            failures.append(error);
        if (const QString error = errorOf([] { QCOMPARE(KernelNetwork().defaultRouteLinks().size(), 1); });
            !error.isNull())
            failures.append(error);
        // Leaves the loop instead of returning, so that the shell is still stopped.
        if (QTest::currentTestFailed())
            break;
    }
    // Comes before the final check, which returns from the function when it fails; the endless
    // shell loop has to be ended first.
    churn.kill();
    churn.waitForFinished(5'000);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(KernelNetworkTest)
#include "tst_kernelnetwork.moc"
