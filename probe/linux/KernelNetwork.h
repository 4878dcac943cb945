// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NetworkSystem.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct NetlinkRoute;
struct nl_sock;

// A link that a default route leaves through.
struct RouteLink
{
    int index = 0; // the kernel's, which a link keeps as long as it exists
    QString name;
    unsigned arpType = 0; // ARPHRD_*
    unsigned flags = 0; // IFF_*, as the kernel reports them (IFF_LOWER_UP, IFF_DORMANT included)
    bool wwan = false; // mobile broadband, as sysfs names the device type
};

// What one link under a default route says of the connection: Modem (with
// ModemBusy while it has no carrier or is still dialling) or Lan.
quint32 routeLinkFlags(const RouteLink &link);

// Questions to the kernel's network state over rtnetlink, for one report.
// Each question dumps its table afresh; a link that one question has read
// is not asked for again by the next, since a report asks them all within a
// moment.
class KernelNetwork
{
public:
    // Opens the netlink socket; throws Error when it cannot.
    KernelNetwork();

    // Links, administratively up and not loopback, that a default route of the
    // main table (IPv4 or IPv6) leaves through, each once, in route order.
    // present, when given, says which families those routes are for.
    QList<RouteLink> defaultRouteLinks(AddressFamilies *present = nullptr) const;

    // The first usable IPv4 address of a link that is not loopback, in the
    // kernel's order; empty when there is none.
    QString firstIPv4Address() const;
    // The first usable global IPv6 address of a link that is not loopback:
    // never link-local, tentative, failed or deprecated. One of the links
    // an IPv6 default route leaves through comes first (in route order),
    // then the rest in the kernel's order; empty when there is none.
    QString firstIPv6Address() const;

private:
    // What is read of a link: its name, type and flags.
    struct Link
    {
        int index = 0;
        bool exists = false;
        QString name;
        unsigned arpType = 0;
        unsigned flags = 0;
    };

    // The first usable address of family (AF_INET, AF_INET6), as above: on
    // the first of preferredLinks (indexes) that has one, else on any link.
    QString firstAddress(int family, const QList<int> &preferredLinks = QList<int>()) const;
    // The default routes of the main table, of both families.
    std::vector<NetlinkRoute> defaultRoutes() const;
    // Whether a route may leave through link: it exists, is up and is not loopback.
    static bool carriesRoutes(const Link &link);
    // The link of that index, asked for the first time only.
    Link link(int index) const;
    static bool isLoopback(const Link &link);

    struct SocketFree
    {
        void operator()(nl_sock *socket) const;
    };
    std::unique_ptr<nl_sock, SocketFree> m_socket;
    mutable std::vector<Link> m_links;
};
