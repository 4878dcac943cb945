// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KernelNetwork.h"

#include <QList>
#include <QString>

struct ReportFacts;

// What the kernel says of the things a report's lines rest on: the links
// its default routes leave through (with their carrier), the families those
// routes are for, and the address its local line shows.
struct NetworkState
{
    QList<RouteLink> defaultRouteLinks;
    AddressFamilies families;
    // The first usable IPv4 address; on a machine with IPv6's default route
    // alone, the first usable IPv6 one; empty when there is none.
    QString localAddress;

    // Asks the kernel now; throws Error when its lists cannot be read.
    static NetworkState read();
};

// Whether what the report said still holds on a network in state now: the
// same links under the default routes, each with the carrier it had, the
// same families, and (when the report got so far) the same local address.
// A report that read nothing of the kernel holds whatever it says.
bool reportStillHolds(const ReportFacts &report, const NetworkState &now);
