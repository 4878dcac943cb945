// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkState.h"

#include "ReportFacts.h"

#include <linux/if.h>

#include <algorithm>

namespace {

// What of a link the report's mode rests on: up, its carrier, still dialling.
constexpr unsigned reportedFlags = IFF_UP | IFF_LOWER_UP | IFF_DORMANT;

bool sameLinks(QList<RouteLink> reported, QList<RouteLink> now)
{
    if (reported.size() != now.size())
        return false;
    // Which routes come first says nothing the report shows.
    const auto byIndex = [](const RouteLink &a, const RouteLink &b) { return a.index < b.index; };
    std::sort(reported.begin(), reported.end(), byIndex);
    std::sort(now.begin(), now.end(), byIndex);
    return std::equal(reported.cbegin(), reported.cend(), now.cbegin(), [](const RouteLink &a, const RouteLink &b) {
        return a.index == b.index && a.name == b.name && a.arpType == b.arpType && a.wwan == b.wwan
               && (a.flags & reportedFlags) == (b.flags & reportedFlags);
    });
}

} // namespace

NetworkState NetworkState::read()
{
    // A socket of its own each time: a KernelNetwork remembers the links it
    // has read, and their carrier is what is asked about here.
    const KernelNetwork kernel;
    NetworkState state;
    state.defaultRouteLinks = kernel.defaultRouteLinks(&state.families);
    state.localAddress = kernel.firstIPv4Address();
    // As the report's local line chooses it.
    if (state.localAddress.isEmpty() && state.families.ipv6)
        state.localAddress = kernel.firstIPv6Address();
    return state;
}

bool reportStillHolds(const ReportFacts &report, const NetworkState &now)
{
    if (!report.network)
        return true;
    const NetworkState &reported = *report.network;
    if (reported.families.ipv4 != now.families.ipv4 || reported.families.ipv6 != now.families.ipv6)
        return false;
    if (!sameLinks(reported.defaultRouteLinks, now.defaultRouteLinks))
        return false;
    return !report.localAddress || *report.localAddress == now.localAddress;
}
