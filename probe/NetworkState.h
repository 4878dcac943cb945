// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NetworkSystem.h"

#include <QList>
#include <QString>
#include <QtGlobal>

struct ReportFacts;

// What the system says of the things a report's lines rest on: its ways to
// the Internet, the families they are for, and the address its local line
// shows.
struct NetworkState
{
    QList<WayOut> waysOut;
    AddressFamilies families;
    // The first usable IPv4 address; on a machine that reaches the Internet
    // over IPv6 alone, the first usable global IPv6 one; empty when there is none.
    QString localAddress;
};

// Whether what the report said still holds on a network in state now: the
// same ways out, each of the kind and with the carrier it had, the same
// families, and (when the report got so far) the same local address. A
// report that read nothing of the system holds whatever it says.
bool reportStillHolds(const ReportFacts &report, const NetworkState &now);
