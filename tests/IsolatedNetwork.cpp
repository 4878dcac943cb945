#include "IsolatedNetwork.h"

#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sched.h>

bool IsolatedNetwork::enter(QString *whyNot)
{
    if (unshare(CLONE_NEWNET) != 0) {
        *whyNot = QStringLiteral("unshare(CLONE_NEWNET): %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!ip(QStringLiteral("link set lo up"))) {
        *whyNot = QStringLiteral("cannot bring loopback up with ip(8)");
        return false;
    }
    return true;
}

bool IsolatedNetwork::ip(const QString &command, OnFailure onFailure)
{
    QProcess process;
    process.start(QStringLiteral("ip"), command.split(u' ', Qt::SkipEmptyParts));
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (onFailure == OnFailure::Warn)
            qWarning().noquote() << "ip" << command << "failed:" << process.errorString()
                                 << process.readAllStandardError().trimmed();
        return false;
    }
    return true;
}

bool IsolatedNetwork::ip(const QStringList &commands)
{
    for (const QString &command : commands) {
        if (!ip(command))
            return false;
    }
    return true;
}
