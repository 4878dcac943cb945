// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NameServer.h"

#include <QFile>
#include <QUdpSocket>
#include <QtTest>

#include <sys/mount.h>

// Runs dnsmasq for the given domains and points the resolver at it. start() waits until port 53 is
// taken before it mounts its own resolv.conf, so lookups are not sent to a server that is still
// starting. The destructor works in the opposite order, taking the mount away before it kills the
// process, and also cleans up after a start() that failed halfway.
NameServer::NameServer() = default;

NameServer::~NameServer()
{
    // MNT_DETACH takes the mount out of the tree even while something still has the file open.
    if (m_mounted)
        umount2("/etc/resolv.conf", MNT_DETACH);
    m_dnsmasq.kill();
    m_dnsmasq.waitForFinished(5'000);
}

bool NameServer::start(const QStringList &domains, QString *error)
{
    QStringList arguments { QStringLiteral("--keep-in-foreground"), QStringLiteral("--log-facility=-"),
                            QStringLiteral("--no-resolv"), QStringLiteral("--no-hosts"), QStringLiteral("--pid-file="),
                            QStringLiteral("--listen-address=127.0.0.1"), QStringLiteral("--bind-interfaces"),
                            QStringLiteral("--port=53"),
                            // As whoever it runs as: a user namespace maps no other user or group.
                            QStringLiteral("--user=root"), QStringLiteral("--group=") };
    for (const QString &domain : domains) {
        const QStringList nameAndAddress = domain.split(u'=');
        arguments << QStringLiteral("--address=/%1/%2").arg(nameAndAddress.value(0), nameAndAddress.value(1));
    }
    m_dnsmasq.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_dnsmasq.setStandardOutputFile(QProcess::nullDevice());
#ifdef VARNOKET_DNSMASQ
    m_dnsmasq.start(QStringLiteral(VARNOKET_DNSMASQ), arguments);
#else
    *error = QStringLiteral("dnsmasq was not found when the tests were built");
    return false;
#endif
    if (!m_dnsmasq.waitForStarted(10'000)) {
        *error = QStringLiteral("cannot start dnsmasq: ") + m_dnsmasq.errorString();
        return false;
    }
    // Up once its port is taken.
    const bool listening = QTest::qWaitFor(
        [] {
            QUdpSocket probe;
            // A failed bind means that the port is taken. The probe is destroyed on return, which
            // frees the port again if the bind succeeded.
            return !probe.bind(QHostAddress::LocalHost, 53, QAbstractSocket::DontShareAddress);
        },
        30'000);
    // The probe cannot tell who holds the port, so dnsmasq must also still be running: it would
    // have exited if another process had the port first.
    if (!listening || m_dnsmasq.state() != QProcess::Running) {
        *error = QStringLiteral("dnsmasq did not listen on 127.0.0.1:53");
        return false;
    }

    const QString resolvConf = m_dir.filePath(QStringLiteral("resolv.conf"));
    QFile file(resolvConf);
    if (!file.open(QIODevice::WriteOnly) || file.write("nameserver 127.0.0.1\n") < 0) {
        *error = QStringLiteral("cannot write ") + resolvConf;
        return false;
    }
    // Closing flushes QFile's buffer, so the nameserver line is in the file before the resolver
    // can read it through the mount.
    file.close();
    m_mounted = mount(qPrintable(resolvConf), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    if (!m_mounted)
        *error = QStringLiteral("cannot bind-mount /etc/resolv.conf: ") + QString::fromLocal8Bit(strerror(errno));
    return m_mounted;
}
