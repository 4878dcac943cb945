// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemProxy.h"

#include "Error.h"
#include "HttpGet.h"
#include "ReportRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

namespace {

// Stops the helper and all it started (a desktop plugin runs readers of its
// own), and collects it, whichever way the lookup ends.
class HelperProcess
{
public:
    HelperProcess()
    {
        // A process group of its own, so that one signal reaches everything in it.
        m_process.setChildProcessModifier([] { setpgid(0, 0); });
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
    }
    ~HelperProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(1'000);
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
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
    const auto bound = run.limits().proxyLookup;
    HelperProcess helper;
    QProcess &process = helper.process();
    process.start(helperPath(), { url });
    if (!process.waitForStarted(int(bound.count())))
        throw Error(QStringLiteral("无法读取代理设置"), process.errorString());

    // Waits in short steps, so that a report whose window closes is not held.
    for (const QDeadlineTimer deadline(bound); !process.waitForFinished(50);) {
        run.throwIfCancelled();
        if (deadline.hasExpired())
            throw Error(QStringLiteral("没有在限定的时间内读出代理设置"),
                        QStringLiteral("The desktop's proxy settings gave no answer for %1 within %2 ms")
                            .arg(url)
                            .arg(bound.count()),
                        Error::Kind::ProxyTimeout);
    }
    const QByteArray answer = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("无法读取代理设置"),
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());

    // libproxy lists the ways to try in order; libcurl takes one, so the first wins.
    return inCurlSyntax(QString::fromUtf8(answer.left(answer.indexOf('\n'))).trimmed());
}
