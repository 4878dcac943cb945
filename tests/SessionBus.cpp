// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SessionBus.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <csignal>
#include <sys/prctl.h>

SessionBus::~SessionBus()
{
    if (m_bus.state() == QProcess::NotRunning)
        return;
    m_bus.terminate();
    if (!m_bus.waitForFinished(5'000))
        m_bus.kill();
}

bool SessionBus::start(QString *error)
{
    m_bus.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_bus.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address=1" });
    if (!m_bus.waitForStarted(5'000)) {
        *error = m_bus.errorString();
        return false;
    }
    for (QDeadlineTimer deadline(5'000); !m_bus.canReadLine() && !deadline.hasExpired();)
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty())
        *error = QStringLiteral("dbus-daemon printed no address");
    return !m_address.isEmpty();
}

QProcessEnvironment SessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

bool SessionBus::gsettings(const QString &command) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = command.section(u' ', 0, 2).split(u' ');
    if (command.count(u' ') > 2)
        arguments.append(command.section(u' ', 3));
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "gsettings" << command << "failed:" << process.errorString();
        return false;
    }
    return true;
}
