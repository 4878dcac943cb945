// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TunModem.h"

#include "IsolatedNetwork.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

TunModem::TunModem(const QString &name, Marker marker)
    : m_name(name)
{
    if (!IsolatedNetwork::ip(QStringLiteral("tuntap add dev %1 mode tun").arg(name))) {
        m_error = QStringLiteral("cannot make the tun link %1 (is /dev/net/tun 0666, as udev makes it?)").arg(name);
        return;
    }
    if (marker == Marker::None)
        return;

    QFile uevent(ueventPath());
    if (!uevent.open(QIODevice::ReadOnly) || !m_marker.open()) {
        m_error = QStringLiteral("cannot read %1").arg(ueventPath());
        return;
    }
    m_marker.write("DEVTYPE=wwan\n" + uevent.readAll());
    m_marker.flush();
    if (mount(QFile::encodeName(m_marker.fileName()).constData(), QFile::encodeName(ueventPath()).constData(), "none",
              MS_BIND, nullptr)
        != 0) {
        m_error = QStringLiteral("cannot mount the wwan marker over %1: %2")
                      .arg(ueventPath(), QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_markerMounted = true;
}

TunModem::~TunModem()
{
    setCarrier(false);
    if (m_markerMounted)
        umount2(QFile::encodeName(ueventPath()).constData(), MNT_DETACH);
    IsolatedNetwork::ip(QStringLiteral("link del %1").arg(m_name), IsolatedNetwork::OnFailure::StayQuiet);
}

QString TunModem::ueventPath() const
{
    return QStringLiteral("/sys/class/net/%1/uevent").arg(m_name);
}

bool TunModem::setCarrier(bool on)
{
    if (!on) {
        if (m_holder >= 0)
            close(m_holder);
        m_holder = -1;
        return true;
    }
    if (m_holder >= 0)
        return true;
    m_holder = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (m_holder < 0)
        return false;
    ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    qstrncpy(request.ifr_name, m_name.toUtf8().constData(), IFNAMSIZ);
    if (ioctl(m_holder, TUNSETIFF, &request) != 0) {
        close(m_holder);
        m_holder = -1;
        return false;
    }
    return true;
}
