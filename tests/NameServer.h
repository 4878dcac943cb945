// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The test namespace's name server: a real dnsmasq on 127.0.0.1:53 that knows
// the domains it is given (each name in them, at the address named) and no
// other, made the resolver's one server by a bind mount over /etc/resolv.conf.
// Only in a namespace of the test's own (IsolatedNetwork), whose mounts are
// its own too.
class NameServer
{
public:
    NameServer();
    ~NameServer();

    NameServer(const NameServer &) = delete;
    NameServer &operator=(const NameServer &) = delete;

    // domains: "example=127.0.0.1" answers every name under example.
    bool start(const QStringList &domains, QString *error);

private:
    QTemporaryDir m_dir;
    QProcess m_dnsmasq;
    bool m_mounted = false;
};
