// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemProxy.h"

#include "Error.h"
#include "ReportRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The helper that asks libproxy, kept for the program's run: libproxy loads
// its readers of the desktops' settings once, not for every report. A lookup
// that is abandoned (its bound ran out, its report was cancelled) stops the
// helper and all it started; the next lookup starts a new one.
class ProxyHelper
{
public:
    static ProxyHelper &instance()
    {
        static ProxyHelper helper;
        return helper;
    }

    ~ProxyHelper() { stop(); }

    // libproxy's answer for url: its list of proxies, in order.
    QList<QByteArray> ask(const QString &url, const ReportRun &run)
    {
        const std::lock_guard lock(m_mutex);
        const auto bound = run.limits().proxyLookup;
        const QDeadlineTimer deadline(bound);
        // The environment is one of the settings (http_proxy and the rest): a
        // helper started in another one is started again.
        const QByteArray environment = currentEnvironment();
        if (m_pid >= 0 && environment != m_environment)
            stop();
        if (m_pid < 0)
            start(environment);
        const QByteArray request = url.toUtf8() + '\n';
        // Not a pipe: a helper that has died must not take the program with it (SIGPIPE).
        if (send(m_socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            throw readerEnded();
        qsizetype end;
        while ((end = m_received.indexOf("\n\n")) < 0) {
            if (run.isCancelled()) {
                stop();
                run.throwIfCancelled();
            }
            if (deadline.hasExpired()) {
                stop();
                throw Error(QStringLiteral("没有在限定的时间内读出代理设置"),
                            QStringLiteral("The desktop's proxy settings gave no answer for %1 within %2 ms")
                                .arg(url)
                                .arg(bound.count()),
                            Error::Kind::ProxyTimeout);
            }
            // Short steps, so that a report whose window closes is not held.
            pollfd readable { m_socket, POLLIN, 0 };
            if (poll(&readable, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t received = recv(m_socket, buffer, sizeof buffer, 0);
            if (received <= 0)
                throw readerEnded();
            m_received.append(buffer, received);
        }
        const QList<QByteArray> answer = m_received.left(end).split('\n');
        m_received.remove(0, end + 2);
        if (answer.value(0).startsWith('!'))
            throw Error(QStringLiteral("无法读取代理设置"), QString::fromUtf8(answer.value(0).mid(1)));
        return answer;
    }

private:
    ProxyHelper() = default;

    Error readerEnded()
    {
        stop();
        return Error(QStringLiteral("无法读取代理设置"), QStringLiteral("The proxy settings reader has ended"));
    }

    static QByteArray currentEnvironment()
    {
        QByteArray all;
        for (char **variable = environ; *variable; ++variable)
            all.append(*variable).append('\0');
        return all;
    }

    void start(const QByteArray &environment)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw Error(QStringLiteral("无法读取代理设置"), QString::fromLocal8Bit(strerror(errno)));
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A process group of its own, so that one signal reaches everything in it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const QByteArray path = QFile::encodeName(SystemProxy::helperPath());
        char *arguments[] = { const_cast<char *>(path.constData()), nullptr };
        pid_t pid = -1;
        const int failure = posix_spawn(&pid, path.constData(), &files, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        if (failure != 0) {
            close(ends[0]);
            throw Error(
                QStringLiteral("无法读取代理设置"),
                QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(strerror(failure))));
        }
        m_pid = pid;
        m_socket = ends[0];
        m_environment = environment;
        m_received.clear();
    }

    void stop()
    {
        if (m_pid < 0)
            return;
        ::kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        close(m_socket);
        m_pid = m_socket = -1;
    }

    std::mutex m_mutex;
    pid_t m_pid = -1;
    int m_socket = -1; // the helper's standard input and output
    QByteArray m_environment; // the one it was started in
    QByteArray m_received;
};

QString inCurlSyntax(const QString &proxy)
{
    if (proxy == QLatin1String("direct://"))
        return {};
    // libproxy's plain "socks" is SOCKS version 5; libcurl wants the version named.
    if (proxy.startsWith(QLatin1String("socks://")))
        return QStringLiteral("socks5://") + proxy.mid(8);
    return proxy;
}

} // namespace

QString SystemProxy::helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" VARNOKET_LIBEXEC_FROM_BIN "/varnoket-proxy");
}

QString SystemProxy::forUrl(const QString &url, const ReportRun &run)
{
    if (url.contains(u'\n'))
        throw Error(QStringLiteral("网址格式错误"), QStringLiteral("A line break in %1").arg(url));
    // libproxy lists the ways to try in order; libcurl takes one, so the first wins.
    return inCurlSyntax(QString::fromUtf8(ProxyHelper::instance().ask(url, run).value(0)).trimmed());
}
