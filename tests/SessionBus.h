// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A session bus started inside the test's network namespace, where the
// settings service (dconf) that it starts lives too, and gsettings run on it:
// GNOME's proxy settings set for real.
class SessionBus
{
public:
    SessionBus() = default;
    ~SessionBus();

    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts dbus-daemon; false, with the reason, when it does not come up.
    bool start(QString *error);
    QString address() const { return m_address; }

    // This process's environment, on this bus.
    QProcessEnvironment environment() const;
    // Runs "gsettings" with the words of command ("set schema key value", the
    // value may hold blanks); false (and a warning) when it fails.
    bool gsettings(const QString &command) const;

private:
    QProcess m_bus;
    QString m_address;
};
