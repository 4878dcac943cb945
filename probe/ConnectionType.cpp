// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectionType.h"

#include "NetworkState.h"
#include "ReportRun.h"

ConnectedState queryConnectedState(const QString &url, ReportRun &run)
{
    AddressFamilies families;
    QList<WayOut> waysOut;
    ConnectedState state = run.system().connectedState(url, run, &families, &waysOut);
    state.families = families;
    state.waysOut = waysOut;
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
    // No break at a match: flags 0x06 (Lan and Proxy) write "LAN" first, then "Proxy" over it.
    for (const auto &kind : kinds) {
        if (state.flags & kind.bit)
            word = QLatin1String(kind.word);
    }
    return true;
}

bool GetConnectionType(QString &word, const QString &url)
{
    // This run ends with the call, so a later fetch cannot share its proxy answer.
    ReportRun run;
    return GetConnectionType(word, url, run);
}

bool GetConnectionType(QString &word, const QString &url, ReportRun &run)
{
    word.clear();
    return connectionTypeFromState(queryConnectedState(url, run), word);
}
