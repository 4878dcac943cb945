// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemProxy.h"

#include "ChildProcess.h"
#include "Error.h"
#include "Pidfd.h"
#include "ProxyAnswer.h"
#include "ReportRun.h"
#include "SystemProxyHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ; // the settings the helper is started in

namespace {

Error readFailure(const QString &detail)
{
    return Error(QCoreApplication::translate("Report", "无法读取代理设置"), detail);
}

// The helper that asks libproxy, kept for the program's run: libproxy loads
// its readers of the desktops' settings once, not for every report. A lookup
// that is abandoned (its bound ran out, its report was cancelled or ended
// without reading it) stops the helper and all it started; the next lookup
// starts a new one. It answers one question at a time, in order: a question
// that nobody reads would hold every later one behind it, so there is never
// more than one out, and this is where it is known.
class ProxyHelper
{
public:
    // Never destroyed: the program may end from anywhere (a lost X connection
    // calls exit()) while a report still asks on another thread, and nothing
    // that thread uses may go. The helper ends with the program by itself.
    static ProxyHelper &instance()
    {
        static ProxyHelper *const helper = new ProxyHelper;
        return *helper;
    }

    // Starts the helper with libproxy's readers loaded for url, if it is not
    // running: the first report then costs what later ones do. Never waits:
    // while a report asks, it does nothing.
    void prepare(const QString &url)
    {
        const std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_pid >= 0)
            return;
        try {
            start(currentEnvironment(), url);
        } catch (const Error &) {
            // The first lookup tries again, and says why it cannot.
        }
    }

    // Asks libproxy about url for run; answer() reads what it says. The
    // lookup's bound runs from here. Asked already by run, it is not asked again.
    void ask(const QString &url, const ReportRun &run)
    {
        const std::lock_guard lock(m_mutex);
        sendQuestion(url, run);
    }

    // libproxy's answer to run's question about url (asked now, unless it is
    // out already): its list of proxies, in order.
    QList<QByteArray> answer(const QString &url, const ReportRun &run)
    {
        const std::lock_guard lock(m_mutex);
        sendQuestion(url, run);
        QByteArray payload;
        while (!takeFrame(payload))
            receiveMore(url, run);
        m_out.reset();
        // One question, one answer: anything more is out of step with the
        // questions, and the next answer could be an earlier question's.
        if (!m_received.isEmpty())
            throw ended(QStringLiteral("The proxy settings reader answered more than it was asked"));
        const std::optional<ProxyAnswer::Reading> reading = ProxyAnswer::readPayload(payload.toStdString());
        if (!reading)
            throw ended(QStringLiteral("The proxy settings reader's answer is malformed"));
        if (reading->failed)
            throw readFailure(QString::fromStdString(reading->reason));
        QList<QByteArray> proxies;
        for (const std::string &proxy : reading->proxies)
            proxies.append(QByteArray::fromStdString(proxy));
        return proxies;
    }

    // run ends: a question of its still out is one that nobody will read.
    // Its answer, when it is in already, is dropped and the helper kept; a
    // helper still busy with it (a PAC file still coming) is stopped.
    void abandon(const ReportRun &run)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_out || m_out->run != &run)
            return;
        char buffer[4096];
        for (ssize_t received; (received = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_received.append(buffer, received);
        QByteArray payload;
        bool answered = false;
        try {
            answered = takeFrame(payload) && m_received.isEmpty();
        } catch (const Error &) {
            // Malformed: the helper is stopped already.
        }
        if (answered)
            m_out.reset();
        else
            stop();
    }

    void stopAndWait()
    {
        const std::lock_guard lock(m_mutex);
        if (m_pid < 0)
            return;
        // SIGKILL ends it within moments, unless the kernel holds it (its
        // memory being freed): it is waited for a second, and reaped here
        // once it has ended, or else when it does.
        ::kill(-m_pid, SIGKILL);
        bool reaped = false;
        if (m_pidfd >= 0) {
            pollfd ended { m_pidfd, POLLIN, 0 };
            reaped = poll(&ended, 1, 1000) == 1 && Pidfd::reap(m_pidfd);
        }
        release(reaped);
    }

    // The helper that the next start starts; empty for the program's own.
    void useHelper(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        m_path = path;
    }

private:
    ProxyHelper() = default;
    ~ProxyHelper() = delete;

    QString path() const { return m_path.isEmpty() ? SystemProxyHelper::path() : m_path; }

    // Sends run's question about url, unless it is out already. A helper
    // that owes an answer to another question (its report ended without
    // reading it) is started again: this one must not wait behind that.
    void sendQuestion(const QString &url, const ReportRun &run)
    {
        if (m_out && m_out->run == &run && m_out->url == url)
            return;
        // The environment is one of the settings (http_proxy and the rest): a
        // helper started in another one is started again.
        const QByteArray environment = currentEnvironment();
        // A helper that ended while idle is started again, once, for this
        // question: only one started for it fails the report.
        if (m_pid >= 0 && (m_out || environment != m_environment || m_startedPath != path() || hasEnded()))
            stop();
        const bool startedNow = m_pid < 0;
        if (startedNow)
            start(environment);
        const QByteArray request = url.toUtf8() + '\n';
        // Not a pipe: a helper that has died must not take the program with it (SIGPIPE).
        if (!writeRequest(request)) {
            if (startedNow)
                throw ended(QStringLiteral("The proxy settings reader has ended"));
            stop();
            start(environment);
            if (!writeRequest(request))
                throw ended(QStringLiteral("The proxy settings reader has ended"));
        }
        m_out = Question { url, &run, std::chrono::steady_clock::now(), QDeadlineTimer(run.limits().proxyLookup) };
    }

    bool writeRequest(const QByteArray &request) const
    {
        return ::send(m_socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }

    // Waits a short step for more of the answer: a report whose window
    // closes is not held. Throws when the lookup is cancelled, when its bound
    // runs out, and when the helper has ended.
    void receiveMore(const QString &url, const ReportRun &run)
    {
        if (run.isCancelled()) {
            stop();
            run.throwIfCancelled();
        }
        if (m_out->deadline.hasExpired()) {
            stop();
            throw Error(QCoreApplication::translate("Report", "没有在限定的时间内读出代理设置"),
                        QStringLiteral("The desktop's proxy settings gave no answer for %1 within %2 ms")
                            .arg(url)
                            .arg(run.limits().proxyLookup.count()),
                        Error::Kind::ProxyTimeout);
        }
        char buffer[4096];
        ssize_t received = -1;
        if (!receiveSoon(buffer, sizeof buffer, received)) {
            pollfd readable { m_socket, POLLIN, 0 };
            if (poll(&readable, 1, 50) <= 0)
                return;
            received = recv(m_socket, buffer, sizeof buffer, 0);
        }
        if (received <= 0)
            throw ended(QStringLiteral("The proxy settings reader has ended"));
        m_received.append(buffer, received);
    }

    // Right after the question, what the helper sends within the next
    // 200 µs, looked for without sleeping: a lookup is mostly answered in a
    // few tens of microseconds, and waking from poll() would cost as long
    // again. Between looks this thread yields its CPU: the kernel often
    // wakes the helper on the CPU of the thread that asked, and there it
    // runs only when that thread lets it. False when nothing came (or the
    // question is older); otherwise received is what recv() said.
    bool receiveSoon(char *buffer, size_t size, ssize_t &received) const
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_out->askedAt >= std::chrono::milliseconds(1))
            return false;
        const auto giveUp = now + std::chrono::microseconds(200);
        for (;;) {
            received = recv(m_socket, buffer, size, MSG_DONTWAIT);
            if (received >= 0 || errno != EAGAIN)
                return true;
            if (std::chrono::steady_clock::now() >= giveUp)
                return false;
            sched_yield();
        }
    }

    // Takes one whole frame from what has been received: its length, a line
    // break, then that many bytes. Throws when the length is malformed or
    // larger than any answer may be.
    bool takeFrame(QByteArray &payload)
    {
        std::string_view frame;
        std::size_t frameSize = 0;
        switch (ProxyAnswer::takeFrame(std::string_view(m_received.constData(), size_t(m_received.size())), frame,
                                       frameSize)) {
        case ProxyAnswer::FrameStatus::Incomplete:
            return false;
        case ProxyAnswer::FrameStatus::Malformed:
            throw ended(QStringLiteral("The proxy settings reader's answer is malformed"));
        case ProxyAnswer::FrameStatus::Complete:
            break;
        }
        payload = QByteArray(frame.data(), qsizetype(frame.size()));
        m_received.remove(0, qsizetype(frameSize));
        return true;
    }

    Error ended(const QString &detail)
    {
        stop();
        return readFailure(detail);
    }

    static QByteArray currentEnvironment()
    {
        QByteArray all;
        for (char **variable = environ; *variable; ++variable)
            all.append(*variable).append('\0');
        return all;
    }

    // Starts the helper; with warmUpUrl, it loads libproxy's readers by a
    // lookup of that address, whose answer it keeps to itself.
    void start(const QByteArray &environment, const QString &warmUpUrl = QString())
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw readFailure(QString::fromLocal8Bit(strerror(errno)));
        m_startedPath = this->path();
        const QByteArray path = QFile::encodeName(m_startedPath);
        QByteArray warmUp = warmUpUrl.toUtf8();
        char prepare[] = "--prepare";
        char *plain[] = { const_cast<char *>(path.constData()), nullptr };
        char *preparing[] = { const_cast<char *>(path.constData()), prepare, warmUp.data(), nullptr };
        ChildProcess::Options options;
        options.standardIo = ends[1];
        options.ownProcessGroup = true;
        pid_t pid = -1;
        const int failure = ChildProcess::start(path.constData(), warmUp.isEmpty() ? plain : preparing, options, pid);
        close(ends[1]);
        if (failure != 0) {
            close(ends[0]);
            throw readFailure(
                QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(strerror(failure))));
        }
        m_pid = pid;
        // Until it is reaped, its process id (and so its group's) cannot be
        // anyone else's: the group is signalled by that id.
        m_pidfd = Pidfd::open(pid);
        m_socket = ends[0];
        m_environment = environment;
        m_received.clear();
        m_out.reset();
    }

    // Whether the helper has ended since it last answered (the OOM killer, a
    // crashing plugin of libproxy's): its pidfd or its end of the socket says so.
    bool hasEnded() const
    {
        pollfd ends[2] = { { m_socket, 0, 0 }, { m_pidfd, POLLIN, 0 } };
        const nfds_t count = m_pidfd >= 0 ? 2 : 1;
        if (poll(ends, count, 0) <= 0)
            return false;
        return (ends[0].revents & (POLLHUP | POLLERR)) || (count == 2 && (ends[1].revents & POLLIN));
    }

    // Signals the helper's group and returns: a helper that cannot die at
    // once (in uninterruptible sleep, its memory being freed) is reaped when
    // it does, and nothing else waits for it.
    void stop()
    {
        if (m_pid < 0)
            return;
        ::kill(-m_pid, SIGKILL);
        release(false);
    }

    // Lets go of the helper that has been signalled; reaped when it has
    // ended, unless that has been done.
    void release(bool reaped)
    {
        close(m_socket);
        if (!reaped)
            ChildProcess::reapWhenEnded(m_pid);
        if (m_pidfd >= 0)
            close(m_pidfd);
        m_pid = m_socket = m_pidfd = -1;
        m_out.reset();
    }

    std::mutex m_mutex;
    pid_t m_pid = -1;
    int m_pidfd = -1; // -1 where the kernel has no pidfd_open (before Linux 5.3)
    int m_socket = -1; // the helper's standard input and output
    QByteArray m_environment; // the one it was started in
    QString m_path; // of the helper to start, when not the program's own
    QString m_startedPath; // of the one running
    QByteArray m_received;
    // The question sent whose answer has not been read, and whose it is.
    struct Question
    {
        QString url;
        const ReportRun *run = nullptr;
        std::chrono::steady_clock::time_point askedAt;
        QDeadlineTimer deadline; // of its lookup
    };
    std::optional<Question> m_out;
};

// The helper reads one address a line.
void refuseLineBreak(const QString &url)
{
    if (url.contains(u'\n'))
        throw Error(QCoreApplication::translate("Report", "网址格式错误"),
                    QStringLiteral("A line break in %1").arg(url));
}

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

QString SystemProxyHelper::path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" VARNOKET_LIBEXEC_FROM_BIN "/varnoket-proxy");
}

void SystemProxy::stopHelper()
{
    ProxyHelper::instance().stopAndWait();
}

void SystemProxy::abandon(const ReportRun &run)
{
    ProxyHelper::instance().abandon(run);
}

void SystemProxyHelper::use(const QString &path)
{
    ProxyHelper::instance().useHelper(path);
}

QString SystemProxy::forUrl(const QString &url, const ReportRun &run)
{
    return answer(url, run);
}

void SystemProxy::prepare(const QString &url)
{
    if (!url.contains(u'\n'))
        ProxyHelper::instance().prepare(url);
}

void SystemProxy::ask(const QString &url, const ReportRun &run)
{
    refuseLineBreak(url);
    ProxyHelper::instance().ask(url, run);
}

QString SystemProxy::answer(const QString &url, const ReportRun &run)
{
    refuseLineBreak(url);
    // libproxy lists the ways to try in order; libcurl takes one, so the first wins.
    return inCurlSyntax(QString::fromUtf8(ProxyHelper::instance().answer(url, run).value(0)));
}
