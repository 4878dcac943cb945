// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <unistd.h>

// What /proc says of a process, for the tests and the benchmarks.
namespace ProcessStatus {

// A field of /proc/PID/status in KiB (VmRSS, VmHWM); -1 when the process
// is gone. PID "self" is the calling process.
inline long kilobytes(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid.isEmpty() || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What /proc/PID/stat says of each process: its id, name, state, parent and group.
struct Entry
{
    QString pid;
    QString name;
    QString state;
    QString parent;
    QString group;
};

template<typename Visit> void forEachProcess(Visit visit)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList rest = line.section(u')', -1).split(u' ', Qt::SkipEmptyParts);
        if (rest.size() > 2)
            visit(Entry { pid, line.section(u'(', 1).section(u')', 0, 0), rest[0], rest[1], rest[2] });
    }
}

// The processes still alive, other than zombies, whose name is one of names
// and that are children of parent (this process unless given), or (inGroup
// set) of that process group: "NAME PID" each.
inline QStringList liveDescendants(const QStringList &names, const QString &inGroup = QString(),
                                   const QString &parent = QString())
{
    QStringList found;
    const QString self = parent.isEmpty() ? QString::number(getpid()) : parent;
    forEachProcess([&](const Entry &process) {
        const bool mine = inGroup.isEmpty() ? process.parent == self : process.group == inGroup;
        if (mine && process.state != QLatin1String("Z") && names.contains(process.name))
            found.append(process.name + u' ' + process.pid);
    });
    return found;
}

// The children of this process still alive, other than zombies, that are in
// a process group other than its own: "NAME PID" each. A program that the
// test started and that has ended leaves there what it ran in groups of
// their own (its helper), reparented to the test as their subreaper.
inline QStringList liveInOtherGroups()
{
    QStringList found;
    const QString self = QString::number(getpid());
    const QString ownGroup = QString::number(getpgrp());
    forEachProcess([&](const Entry &process) {
        if (process.parent == self && process.group != ownGroup && process.state != QLatin1String("Z"))
            found.append(process.name + u' ' + process.pid);
    });
    return found;
}

// The times each thread of this process has slept and been woken
// (voluntary context switches), by "NAME TID".
inline QMap<QString, long> wakeUps()
{
    QMap<QString, long> counts;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        long switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                switches = line.mid(24).trimmed().toLong();
        }
        counts.insert(name + u' ' + task, switches);
    }
    return counts;
}

// The netlink sockets of this process that listen to a multicast group
// (the kernel's notifications); -1 when /proc cannot tell.
inline int listeningNetlinkSockets()
{
    QSet<QString> ownSockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QLatin1String("socket:[")))
            ownSockets.insert(target.section(u'[', 1).section(u']', 0, 0));
    }
    QFile table(QStringLiteral("/proc/self/net/netlink"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int listening = 0;
    // sk Eth Pid Groups Rmem Wmem Dump Locks Drops Inode
    for (const QByteArray &line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 10 && fields[3].toUInt(nullptr, 16) != 0
            && ownSockets.contains(QString::fromLatin1(fields[9])))
            ++listening;
    }
    return listening;
}

} // namespace ProcessStatus
