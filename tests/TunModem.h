// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryFile>

// A modem on the real kernel of an isolated network: a persistent tun link (raw
// IP, as mobile broadband is), which has carrier only while a process holds it
// open, as a modem has while it is dialled in. Marked as a wwan device the way
// the kernel marks one, in the uevent file sysfs shows for the link, by a file
// mounted over it in the namespace's own /sys.
class TunModem
{
public:
    enum class Marker { Wwan, None };

    explicit TunModem(const QString &name, Marker marker = Marker::Wwan);
    ~TunModem();

    TunModem(const TunModem &) = delete;
    TunModem &operator=(const TunModem &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    bool setCarrier(bool on);

private:
    QString ueventPath() const;

    QString m_name;
    QString m_error;
    QTemporaryFile m_marker;
    bool m_markerMounted = false;
    int m_holder = -1;
};
