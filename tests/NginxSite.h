// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The program's web site (site/nginx.conf.in) served by a real nginx on a free
// loopback port, with whatever extra pages a test adds before start().
class NginxSite
{
public:
    NginxSite();
    ~NginxSite();

    // Adds a page answering status with body; 3xx statuses redirect to body.
    void addPage(const QString &path, int status, const QByteArray &contentType, const QByteArray &body);
    // Adds raw configuration at the http level (another server, say).
    void addHttpConfig(const QByteArray &config);

    // The main server listens on 127.0.0.1:port, not on a free port.
    void setPort(quint16 port) { m_fixedPort = port; }

    bool start(QString *error);
    void stop();

    QString host() const; // "127.0.0.1:port"
    int requestCount(); // requests answered so far, from the access log

    static quint16 freePort();

private:
    QTemporaryDir m_runtime;
    QProcess m_nginx;
    QByteArray m_serverConfig;
    QByteArray m_httpConfig;
    int m_pages = 0;
    int m_markers = 0;
    quint16 m_port = 0;
    quint16 m_fixedPort = 0;
};
