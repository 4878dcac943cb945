// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"

#include "KernelNetwork.h"
#include "ReportRun.h"

#include <linux/if.h>
#include <linux/if_arp.h>

quint32 routeLinkFlags(const RouteLink &link)
{
    const bool modem = link.arpType == ARPHRD_PPP || link.wwan;
    if (!modem)
        return ConnectionFlag::Lan;
    const bool busy = !(link.flags & IFF_LOWER_UP) || (link.flags & IFF_DORMANT);
    return busy ? ConnectionFlag::Modem | ConnectionFlag::ModemBusy : ConnectionFlag::Modem;
}

ConnectedState queryConnectedState(const QString &url, ReportRun &run)
{
    AddressFamilies families;
    const QList<RouteLink> links = run.kernel().defaultRouteLinks(&families);
    run.setPresentFamilies(families);
    run.setDefaultRouteLinks(links);
    if (links.isEmpty())
        return {};

    ConnectedState state { true, 0 };
    for (const RouteLink &link : links)
        state.flags |= routeLinkFlags(link);
    if (!run.proxyFor(url).isEmpty())
        state.flags |= ConnectionFlag::Proxy;
    return state;
}

bool connectionTypeFromState(const ConnectedState &state, QString &word)
{
    word.clear();
    if (!state.connected)
        return false;

    // Tested in this order on purpose: a later bit overwrites an earlier one.
    static const struct
    {
        quint32 bit;
        const char *word;
    } kinds[] = {
        { ConnectionFlag::Modem, "Modem" },
        { ConnectionFlag::Lan, "LAN" },
        { ConnectionFlag::Proxy, "Proxy" },
        { ConnectionFlag::ModemBusy, "Busy" },
    };
    for (const auto &kind : kinds) {
        if (state.flags & kind.bit)
            word = QLatin1String(kind.word);
    }
    return true;
}

bool GetConnectionType(QString &word, const QString &url)
{
    ReportRun run;
    return GetConnectionType(word, url, run);
}

bool GetConnectionType(QString &word, const QString &url, ReportRun &run)
{
    word.clear();
    return connectionTypeFromState(queryConnectedState(url, run), word);
}
