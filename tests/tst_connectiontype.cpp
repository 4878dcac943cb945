// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"
#include "KernelNetwork.h"

#include <QtTest>

#include <linux/if.h>
#include <linux/if_arp.h>

// Checks, row by row, two steps that turn link state into the window's one-word answer. The first
// test hands a connected mark and a set of flag bits to connectionTypeFromState and compares both
// the returned bool and the word. The second fills a RouteLink by hand and compares the flag bits
// that routeLinkFlags makes of it. The rows share no state, so they can run in any order and touch
// no real interface.
class ConnectionTypeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldReduceStateToOneWord_data();
    void shouldReduceStateToOneWord();
    void shouldClassifyDefaultRouteLink_data();
    void shouldClassifyDefaultRouteLink();
};

void ConnectionTypeTest::shouldReduceStateToOneWord_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("word");

    QTest::newRow("not connected, whatever the flags") << false << 0x0Fu << QString();
    // From here to the busy rows the highest known bit decides: 0x06 is 0x04 and 0x02 together and
    // gives Proxy, not LAN.
    QTest::newRow("modem alone") << true << 0x01u << "Modem";
    QTest::newRow("lan over modem") << true << 0x03u << "LAN";
    QTest::newRow("proxy over lan") << true << 0x06u << "Proxy";
    QTest::newRow("busy over all") << true << 0x0Fu << "Busy";
    QTest::newRow("busy modem") << true << 0x09u << "Busy";
    // A connected state with no known bit still returns true, with an empty word.
    QTest::newRow("unknown bit 0x10 only") << true << 0x10u << QString();
    QTest::newRow("unknown bit 0x20 only") << true << 0x20u << QString();
    QTest::newRow("unknown bit 0x40 only") << true << 0x40u << QString();
    // 0xF2 is 0x02 plus the four bits from 0x10 to 0x80, which must not hide the LAN bit.
    QTest::newRow("unknown bits beside lan") << true << 0xF2u << "LAN";
}

void ConnectionTypeTest::shouldReduceStateToOneWord()
{
    QFETCH(bool, connected);
    QFETCH(quint32, flags);
    QFETCH(QString, word);

    // Filled beforehand, so that rows expecting an empty word prove the function clears it.
    QString answer = QStringLiteral("left from before");
    QCOMPARE(connectionTypeFromState({ connected, flags }, answer), connected);
    QCOMPARE(answer, word);
}

void ConnectionTypeTest::shouldClassifyDefaultRouteLink_data()
{
    QTest::addColumn<unsigned>("arpType");
    QTest::addColumn<unsigned>("linkFlags");
    QTest::addColumn<bool>("wwan");
    QTest::addColumn<quint32>("connectionFlags");

    using namespace ConnectionFlag;
    // Both bits are needed for a modem to count as ready; the rows with IFF_UP alone stand for a
    // missing carrier.
    const unsigned running = IFF_UP | IFF_LOWER_UP;
    QTest::newRow("ethernet") << unsigned(ARPHRD_ETHER) << running << false << quint32(Lan);
    QTest::newRow("ethernet without carrier is still lan")
        << unsigned(ARPHRD_ETHER) << unsigned(IFF_UP) << false << quint32(Lan);
    QTest::newRow("tunnel without link layer") << unsigned(ARPHRD_NONE) << running << false << quint32(Lan);
    QTest::newRow("ppp modem") << unsigned(ARPHRD_PPP) << running << false << quint32(Modem);
    QTest::newRow("ppp modem without carrier")
        << unsigned(ARPHRD_PPP) << unsigned(IFF_UP) << false << quint32(Modem | ModemBusy);
    // IFF_DORMANT outweighs the carrier: the link has IFF_LOWER_UP here and is still busy.
    QTest::newRow("ppp modem dormant") << unsigned(ARPHRD_PPP) << (running | IFF_DORMANT) << false
                                       << quint32(Modem | ModemBusy);
    // The wwan mark outranks the ARP type, as the same type and flags without it give Lan.
    QTest::newRow("wwan modem as ethernet") << unsigned(ARPHRD_ETHER) << running << true << quint32(Modem);
    QTest::newRow("raw-ip wwan modem") << unsigned(ARPHRD_NONE) << running << true << quint32(Modem);
    QTest::newRow("wwan modem still dialling")
        << unsigned(ARPHRD_NONE) << (running | IFF_DORMANT) << true << quint32(Modem | ModemBusy);
}

void ConnectionTypeTest::shouldClassifyDefaultRouteLink()
{
    QFETCH(unsigned, arpType);
    QFETCH(unsigned, linkFlags);
    QFETCH(bool, wwan);
    QFETCH(quint32, connectionFlags);

    RouteLink link;
    link.name = QStringLiteral("link0");
    link.arpType = arpType;
    link.flags = linkFlags;
    link.wwan = wwan;
    QCOMPARE(routeLinkFlags(link), connectionFlags);
}

QTEST_GUILESS_MAIN(ConnectionTypeTest)
#include "tst_connectiontype.moc"
