// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NginxSite.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

NginxSite::NginxSite()
{
    m_nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    // nginx goes with the test, even when the test is killed or crashes.
    m_nginx.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

NginxSite::~NginxSite()
{
    stop();
}

void NginxSite::addPage(const QString &path, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray location = "location = " + path.toUtf8() + " {\n";
    Q_ASSERT(!contentType.contains('\''));
    location += "    default_type '" + contentType + "';\n";
    if (status == 200) {
        // From a file, so that any bytes at all can be served.
        const QString file = m_runtime.filePath(QStringLiteral("page%1").arg(++m_pages));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size())
            qFatal("cannot write %s", qPrintable(file));
        location += "    alias " + file.toUtf8() + ";\n";
    } else {
        // Error pages and redirects are plain text in the configuration itself.
        Q_ASSERT(!body.contains('"') && !body.contains('\\') && !body.contains('$'));
        location += "    return " + QByteArray::number(status) + " \"" + body + "\";\n";
    }
    m_serverConfig += location + "}\n";
}

void NginxSite::addHttpConfig(const QByteArray &config)
{
    m_httpConfig += config + "\n";
}

quint16 NginxSite::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    return probe.serverPort();
}

namespace {

// The bundled site's configuration, filled in as scripts/site.sh fills it.
bool fillTemplate(const QStringList &values, QByteArray *config, QString *error)
{
    QProcess fill;
    fill.start(QStringLiteral(VARNOKET_SOURCE_DIR "/scripts/fill-template.sh"),
               QStringList { QStringLiteral(VARNOKET_SITE_DIR "/nginx.conf.in") } + values);
    if (!fill.waitForFinished(10'000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0) {
        *error = QStringLiteral("cannot fill in the site's configuration: ") + fill.errorString()
                 + QString::fromLocal8Bit(fill.readAllStandardError());
        return false;
    }
    *config = fill.readAllStandardOutput();
    return true;
}

} // namespace

bool NginxSite::start(QString *error)
{
    const QString nginx = QStandardPaths::findExecutable(
        QStringLiteral("nginx"), { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin") });
    if (nginx.isEmpty()) {
        *error = QStringLiteral("nginx is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    const QDir runtime(m_runtime.path());
    runtime.mkpath(QStringLiteral("server.d"));
    runtime.mkpath(QStringLiteral("http.d"));
    QFile server(runtime.filePath(QStringLiteral("server.d/test.conf")));
    QFile http(runtime.filePath(QStringLiteral("http.d/test.conf")));
    if (!server.open(QIODevice::WriteOnly) || !http.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write nginx configuration");
        return false;
    }
    server.write(m_serverConfig);
    http.write(m_httpConfig);
    server.close();
    http.close();

    // A port found free can be taken before nginx binds it; try a few.
    for (int attempt = 0; attempt < (m_fixedPort ? 1 : 5); ++attempt) {
        m_port = m_fixedPort ? m_fixedPort : freePort();
        QByteArray config;
        if (!fillTemplate({ QStringLiteral("LISTEN=") + host(), QStringLiteral("SITE=" VARNOKET_SITE_DIR),
                            QStringLiteral("ROOT=" VARNOKET_SITE_DIR "/www"),
                            QStringLiteral("RUNTIME=") + m_runtime.path() },
                          &config, error))
            return false;
        QFile out(runtime.filePath(QStringLiteral("nginx.conf")));
        if (!out.open(QIODevice::WriteOnly) || out.write(config) != config.size()) {
            *error = out.errorString();
            return false;
        }
        out.close();

        const QString errorLog = runtime.filePath(QStringLiteral("error.log"));
        QStringList arguments = { QStringLiteral("-e"), errorLog,      QStringLiteral("-p"), m_runtime.path(),
                                  QStringLiteral("-c"), out.fileName() };
        // As root nginx hands its temporary folders to "nobody", who does not
        // exist in a test's user namespace; they stay the test's own instead.
        if (geteuid() == 0)
            arguments += { QStringLiteral("-g"), QStringLiteral("user root root;") };
        m_nginx.start(nginx, arguments);
        if (!m_nginx.waitForStarted(5'000)) {
            *error = m_nginx.errorString();
            return false;
        }
        for (QDeadlineTimer deadline(5'000); !deadline.hasExpired();) {
            if (m_nginx.waitForFinished(20))
                break; // it could not start: the error log says why
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(500))
                return true;
        }
        stop();
        QFile log(errorLog);
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("nginx did not start: ") + QString::fromUtf8(log.readAll());
    }
    return false;
}

void NginxSite::stop()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    m_nginx.terminate();
    if (!m_nginx.waitForFinished(5'000)) {
        m_nginx.kill();
        m_nginx.waitForFinished(5'000);
    }
}

QString NginxSite::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

int NginxSite::requestCount()
{
    // nginx logs a request only after answering it. A marker request of our own,
    // sent now, is logged after every request answered before it.
    const QByteArray marker = "/.marker/" + QByteArray::number(++m_markers);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (socket.waitForConnected(5'000)) {
        socket.write("GET " + marker + " HTTP/1.0\r\n\r\n");
        socket.waitForDisconnected(5'000);
    }
    QFile log(QDir(m_runtime.path()).filePath(QStringLiteral("access.log")));
    for (QDeadlineTimer deadline(5'000); !deadline.hasExpired(); QTest::qSleep(10)) {
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QByteArray lines = log.readAll();
        log.close();
        if (lines.contains(marker + " "))
            return int(lines.count('\n')) - m_markers;
    }
    qWarning("nginx never logged %s", marker.constData());
    return -1;
}
