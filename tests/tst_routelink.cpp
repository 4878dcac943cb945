// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"
#include "KernelNetwork.h"

#include <QtTest>

#include <linux/if.h>
#include <linux/if_arp.h>

// The flags Linux's answer gives the link of the default route, by its kind
// and state.
class RouteLinkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldClassifyDefaultRouteLink_data();
    void shouldClassifyDefaultRouteLink();
};

void RouteLinkTest::shouldClassifyDefaultRouteLink_data()
{
    QTest::addColumn<unsigned>("arpType");
    QTest::addColumn<unsigned>("linkFlags");
    QTest::addColumn<bool>("wwan");
    QTest::addColumn<quint32>("connectionFlags");

    using namespace ConnectionFlag;
    const unsigned running = IFF_UP | IFF_LOWER_UP;
    QTest::newRow("ethernet") << unsigned(ARPHRD_ETHER) << running << false << quint32(Lan);
    QTest::newRow("ethernet without carrier is still lan")
        << unsigned(ARPHRD_ETHER) << unsigned(IFF_UP) << false << quint32(Lan);
    QTest::newRow("tunnel without link layer") << unsigned(ARPHRD_NONE) << running << false << quint32(Lan);
    QTest::newRow("ppp modem") << unsigned(ARPHRD_PPP) << running << false << quint32(Modem);
    QTest::newRow("ppp modem without carrier")
        << unsigned(ARPHRD_PPP) << unsigned(IFF_UP) << false << quint32(Modem | ModemBusy);
    QTest::newRow("ppp modem dormant") << unsigned(ARPHRD_PPP) << (running | IFF_DORMANT) << false
                                       << quint32(Modem | ModemBusy);
    QTest::newRow("wwan modem as ethernet") << unsigned(ARPHRD_ETHER) << running << true << quint32(Modem);
    QTest::newRow("raw-ip wwan modem") << unsigned(ARPHRD_NONE) << running << true << quint32(Modem);
    QTest::newRow("wwan modem still dialling")
        << unsigned(ARPHRD_NONE) << (running | IFF_DORMANT) << true << quint32(Modem | ModemBusy);
}

void RouteLinkTest::shouldClassifyDefaultRouteLink()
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

QTEST_GUILESS_MAIN(RouteLinkTest)
#include "tst_routelink.moc"
