// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkSystem.h"

#include "ConnectionType.h"
#include "KernelNetwork.h"
#include "NetworkState.h"
#include "ReportRun.h"

#include <linux/if.h>
#include <linux/if_arp.h>

// The kernel has no connected state of its own: a default route that leaves
// through a link that is up is the connection, the link's kind its kind, and
// a proxy that the desktop names for the page makes it the Proxy kind.
struct NetworkSystem::Handles
{
    KernelNetwork kernel;
};

quint32 routeLinkFlags(const RouteLink &link)
{
    const bool modem = link.arpType == ARPHRD_PPP || link.wwan;
    if (!modem)
        return ConnectionFlag::Lan;
    const bool busy = !(link.flags & IFF_LOWER_UP) || (link.flags & IFF_DORMANT);
    return busy ? ConnectionFlag::Modem | ConnectionFlag::ModemBusy : ConnectionFlag::Modem;
}

namespace {

QList<WayOut> waysThrough(const QList<RouteLink> &links)
{
    QList<WayOut> ways;
    for (const RouteLink &link : links) {
        WayOut way;
        way.index = link.index;
        way.name = link.name;
        way.kind = routeLinkFlags(link);
        way.carrier = (link.flags & IFF_UP) && (link.flags & IFF_LOWER_UP) && !(link.flags & IFF_DORMANT);
        ways.append(way);
    }
    return ways;
}

} // namespace

NetworkSystem::NetworkSystem()
    : m_handles(std::make_unique<Handles>())
{ }

NetworkSystem::~NetworkSystem() = default;

ConnectedState NetworkSystem::connectedState(const QString &url, ReportRun &run, AddressFamilies *present,
                                             QList<WayOut> *waysOut) const
{
    const QList<RouteLink> links = m_handles->kernel.defaultRouteLinks(present);
    if (waysOut)
        *waysOut = waysThrough(links);
    if (links.isEmpty())
        return {};

    ConnectedState state { true, 0 };
    for (const RouteLink &link : links)
        state.flags |= routeLinkFlags(link);
    if (!run.proxyFor(url).isEmpty())
        state.flags |= ConnectionFlag::Proxy;
    return state;
}

QString NetworkSystem::firstIPv4Address() const
{
    return m_handles->kernel.firstIPv4Address();
}

QString NetworkSystem::firstIPv6Address() const
{
    return m_handles->kernel.firstIPv6Address();
}

NetworkState NetworkSystem::state() const
{
    NetworkState state;
    state.waysOut = waysThrough(m_handles->kernel.defaultRouteLinks(&state.families));
    state.localAddress = m_handles->kernel.firstIPv4Address();
    // As the report's local line chooses it.
    if (state.localAddress.isEmpty() && state.families.ipv6)
        state.localAddress = m_handles->kernel.firstIPv6Address();
    return state;
}

void NetworkSystem::prepare() const
{
    m_handles->kernel.defaultRouteLinks();
    m_handles->kernel.firstIPv4Address();
}
