// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FaultServer.h"

#include <QString>
#include <QtGlobal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

// Plays a scripted exchange to one client at a time, on a thread that the constructor starts and
// the destructor joins. serve() accepts a connection and hands it to play(), which goes through
// the SOCKS5 exchange if asked to, reads a request head and runs the steps from the first one,
// afresh for each connection. A helper that returns false makes play() give up on that connection,
// and serve() then closes it. The destructor's thread and the server's share m_stopping, which the
// accept loop and waitFor() keep checking.
FaultServer::FaultServer(const Script &script, Greeting greeting)
    : m_script(script)
    , m_greeting(greeting)
    , m_listener(16)
{
    // Started in the body, when all members are initialised, because serve() uses the listener and
    // m_stopping at once.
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
        pollfd ready { m_listener.socket, POLLIN, 0 };
        // The 20 ms limit lets the loop look at m_stopping when no client comes; accept4() alone
        // would block.
        if (poll(&ready, 1, 20) <= 0)
            continue;
        const int connection = accept4(m_listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        play(connection);
        close(connection);
    }
}

bool FaultServer::receiveUntil(int connection, QByteArray &received,
                               const std::function<bool(const QByteArray &)> &complete)
{
    for (int waited = 0; !complete(received);) {
        // Only empty polls count, at 20 ms each, so 100 of them end the wait; data that arrives
        // does not set the count back.
        if (waited >= 2000)
            return false;
        pollfd ready { connection, POLLIN, 0 };
        if (poll(&ready, 1, 20) <= 0) {
            waited += 20;
            continue;
        }
        char buffer[4096];
        const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        received.append(buffer, count);
    }
    return true;
}

bool FaultServer::sendAll(int connection, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // send() may take only part of the bytes, so the loop goes on from sent. Without
        // MSG_NOSIGNAL, a client that has closed would raise SIGPIPE and could end the test
        // process.
        const ssize_t n = ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false; // the client has gone
        sent += n;
    }
    return true;
}

bool FaultServer::acceptSocks5(int connection)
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
        // IPv4 takes 4 bytes and IPv6 16; otherwise a length byte precedes a name. For "localhost"
        // that is 1 + 9 = 10, so the request is whole at 4 + 10 + 2 = 16 bytes.
        const int address = r[3] == 1 ? 4 : r[3] == 4 ? 16 : 1 + uchar(r[4]);
        return r.size() >= 4 + address + 2;
    };
    if (!receiveUntil(connection, request, whole) || request[1] != 1) // CONNECT
        return false;
    // Success is reported without connecting anywhere: the script is played on this same
    // connection.
    return sendAll(connection, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

void FaultServer::play(int connection)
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
            // Runs on the server's thread, and the next step waits until it returns.
            step.call();
            break;
        case Step::Reset: {
            const linger abort { 1, 0 }; // close with RST instead of FIN
            // The reset goes out when serve() closes the connection; this only changes what that
            // close does.
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return;
        }
        }
    }
}
