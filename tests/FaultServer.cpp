// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FaultServer.h"

#include <QString>
#include <QtGlobal>

#include <chrono>

FaultServer::FaultServer(const Script &script, Greeting greeting)
    : m_script(script)
    , m_greeting(greeting)
    , m_listener(ServerSocket::listenOnLoopback(16))
{
    m_thread = std::thread(&FaultServer::serve, this);
}

FaultServer::~FaultServer()
{
    // Set before the join, as serve() leaves its loop only on this flag.
    m_stopping = true;
    m_thread.join();
}

QString FaultServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_listener.port());
}

bool FaultServer::waitFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !m_stopping;
}

void FaultServer::serve()
{
    while (!m_stopping) {
        if (!m_listener.waitReadable(20))
            continue;
        const ServerSocket connection = m_listener.accept();
        if (connection.isValid())
            play(connection);
    }
}

bool FaultServer::receiveUntil(const ServerSocket &connection, QByteArray &received,
                               const std::function<bool(const QByteArray &)> &complete)
{
    for (int waited = 0; !complete(received);) {
        if (waited >= 2000)
            return false;
        if (!connection.waitReadable(20)) {
            waited += 20;
            continue;
        }
        char buffer[4096];
        const qint64 count = connection.receive(buffer, sizeof buffer);
        if (count <= 0)
            return false;
        received.append(buffer, count);
    }
    return true;
}

bool FaultServer::sendAll(const ServerSocket &connection, const QByteArray &bytes)
{
    // A client that takes nothing for five seconds has gone, whether or not
    // its system says so (Wine's does not, to a sender that waits).
    auto progress = std::chrono::steady_clock::now();
    for (qsizetype sent = 0; sent < bytes.size();) {
        const qint64 n = connection.send(bytes.constData() + sent, bytes.size() - sent);
        if (n < 0)
            return false; // the client has gone
        if (n > 0) {
            sent += n;
            progress = std::chrono::steady_clock::now();
            continue;
        }
        if (m_stopping || std::chrono::steady_clock::now() - progress >= std::chrono::seconds(5))
            return false;
        connection.waitWritable(20);
    }
    return true;
}

bool FaultServer::acceptSocks5(const ServerSocket &connection)
{
    // The greeting: version, the number of login methods, the methods.
    QByteArray greeting;
    if (!receiveUntil(connection, greeting,
                      [](const QByteArray &r) { return r.size() >= 2 && r.size() >= 2 + uchar(r[1]); })
        || greeting[0] != 5)
        return false;
    if (!sendAll(connection, QByteArray("\x05\x00", 2))) // no login
        return false;
    // The request: version, command, reserved, address type, address, port.
    QByteArray request;
    const auto whole = [](const QByteArray &r) {
        if (r.size() < 5)
            return false;
        const int address = r[3] == 1 ? 4 : r[3] == 4 ? 16 : 1 + uchar(r[4]);
        return r.size() >= 4 + address + 2;
    };
    if (!receiveUntil(connection, request, whole) || request[1] != 1) // CONNECT
        return false;
    return sendAll(connection, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

void FaultServer::play(const ServerSocket &connection)
{
    if (m_greeting == Greeting::Socks5 && !acceptSocks5(connection))
        return;
    // Read the request head (bounded), so that what follows is an answer to it.
    QByteArray request;
    if (!receiveUntil(connection, request,
                      [](const QByteArray &r) { return r.contains("\r\n\r\n") || r.size() >= 65536; }))
        return;

    for (const Step &step : std::as_const(m_script)) {
        switch (step.kind) {
        case Step::Send:
            if (!sendAll(connection, step.bytes))
                return;
            break;
        case Step::Pause:
            if (!waitFor(step.milliseconds))
                return;
            break;
        case Step::Stall:
            while (waitFor(1000)) { }
            return;
        case Step::Call:
            step.call();
            break;
        case Step::Reset:
            connection.resetOnClose();
            return;
        }
    }
}
