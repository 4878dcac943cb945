// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class NetworkSystem;

// The machine's local IPv4 address, read from the system each time it is asked.
// Owned by the window; it watches nothing and keeps no history.
class LocalAddress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString LocalIP READ LocalIP)

public:
    using QObject::QObject;

    // Dotted decimal; empty when no adapter but loopback has a usable IPv4
    // address (NetworkSystem::firstIPv4Address). Throws Error when the
    // system's lists cannot be read.
    QString LocalIP() const;
    // The same, through what the caller has open already.
    QString LocalIP(const NetworkSystem &system) const;
};
