// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class KernelNetwork;

// The machine's local IPv4 address, read from the kernel each time it is asked.
// Owned by the window; it watches nothing and keeps no history.
class LocalAddress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString LocalIP READ LocalIP)

public:
    using QObject::QObject;

    // Dotted decimal; empty when no link but loopback has a usable IPv4
    // address. Throws Error when the kernel's lists cannot be read.
    QString LocalIP() const;
    // The same, over a netlink socket the caller has open already.
    QString LocalIP(const KernelNetwork &kernel) const;
};
