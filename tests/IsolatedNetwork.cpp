// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IsolatedNetwork.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

bool writeFile(const QString &path, const QByteArray &content, QString *whyNot)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        return true;
    *whyNot = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// Becomes root of a new user namespace that maps this user alone: root there
// may make network and mount namespaces, and nothing outside them.
bool enterUserNamespace(QString *whyNot)
{
    const QByteArray uid = QByteArray::number(geteuid());
    const QByteArray gid = QByteArray::number(getegid());
    if (unshare(CLONE_NEWUSER) != 0) {
        *whyNot = systemError("unshare(CLONE_NEWUSER)");
        return false;
    }
    return writeFile(QStringLiteral("/proc/self/setgroups"), "deny", whyNot)
           && writeFile(QStringLiteral("/proc/self/uid_map"), "0 " + uid + " 1", whyNot)
           && writeFile(QStringLiteral("/proc/self/gid_map"), "0 " + gid + " 1", whyNot);
}

QString &userNamespaceFailure()
{
    static QString whyNot;
    return whyNot;
}

// The kernel lets only a process with one thread enter a user namespace, and
// QtTest starts a watchdog thread before the first test: so a test process that
// is not root becomes root of its own user namespace before main(), and makes
// its network namespaces from there, test by test.
void enterUserNamespaceUnlessRoot()
{
    if (geteuid() != 0)
        enterUserNamespace(&userNamespaceFailure());
}
Q_CONSTRUCTOR_FUNCTION(enterUserNamespaceUnlessRoot)

} // namespace

bool IsolatedNetwork::enter(QString *whyNot)
{
    if (!userNamespaceFailure().isEmpty()) {
        *whyNot = userNamespaceFailure();
        return false;
    }
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        *whyNot = systemError("unshare(CLONE_NEWNET | CLONE_NEWNS)");
        return false;
    }
    // sysfs shows the links of the namespace it was mounted in: mount it again,
    // privately, so that /sys/class/net is this namespace's.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        *whyNot = systemError("mount sysfs");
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

QStringList IsolatedNetwork::lanRecipe()
{
    return { QStringLiteral("link add v0 type veth peer name v1"), QStringLiteral("link set v0 up"),
             QStringLiteral("link set v1 up"), QStringLiteral("addr add 192.0.2.10/24 dev v0"),
             QStringLiteral("route add default via 192.0.2.1") };
}
