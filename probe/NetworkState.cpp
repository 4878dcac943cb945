// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkState.h"

#include "ReportFacts.h"

#include <algorithm>

namespace {

bool sameWays(QList<WayOut> reported, QList<WayOut> now)
{
    if (reported.size() != now.size())
        return false;
    // Which route comes first says nothing that the report shows.
    const auto byIndex = [](const WayOut &a, const WayOut &b) { return a.index < b.index; };
    std::sort(reported.begin(), reported.end(), byIndex);
    std::sort(now.begin(), now.end(), byIndex);
    return reported == now;
}

} // namespace

bool reportStillHolds(const ReportFacts &report, const NetworkState &now)
{
    if (!report.network)
        return true;
    const NetworkState &reported = *report.network;
    if (reported.families.ipv4 != now.families.ipv4 || reported.families.ipv6 != now.families.ipv6)
        return false;
    if (!sameWays(reported.waysOut, now.waysOut))
        return false;
    return !report.localAddress || *report.localAddress == now.localAddress;
}
