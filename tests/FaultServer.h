// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ServerSocket.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <thread>

// A TCP server on loopback that misbehaves on purpose. It reads each request and
// plays its script on that connection: bytes to send, pauses, a stall that lasts
// until the server is destroyed, or a reset. It runs on a thread of its own, as
// the fetch it serves blocks the test's thread. A step may also call back into
// the test, to look at the client while its request is being answered.
class FaultServer
{
public:
    struct Step
    {
        enum Kind { Send, Pause, Stall, Reset, Call };
        Kind kind = Send;
        QByteArray bytes;
        int milliseconds = 0;
        std::function<void()> call;
    };
    using Script = QList<Step>;

    static Step send(const QByteArray &bytes) { return { Step::Send, bytes, 0, {} }; }
    static Step pause(int milliseconds) { return { Step::Pause, {}, milliseconds, {} }; }
    static Step stall() { return { Step::Stall, {}, 0, {} }; }
    static Step reset() { return { Step::Reset, {}, 0, {} }; }
    static Step call(const std::function<void()> &function) { return { Step::Call, {}, 0, function }; }

    // An HTTP/1.1 answer's head ("200 OK\r\nName: value"), the connection
    // closed after it; a whole answer with its body.
    static QByteArray head(const QByteArray &statusAndHeaders)
    {
        return "HTTP/1.1 " + statusAndHeaders + "\r\nConnection: close\r\n\r\n";
    }
    static QByteArray answer(const QByteArray &contentType, const QByteArray &body)
    {
        return head("200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()))
               + body;
    }

    // Socks5: the server is a SOCKS5 proxy first (no login, CONNECT only), and
    // plays the script to what comes through it; a client speaking any other
    // version is hung up on.
    enum class Greeting { None, Socks5 };

    explicit FaultServer(const Script &script, Greeting greeting = Greeting::None);
    ~FaultServer();

    FaultServer(const FaultServer &) = delete;
    FaultServer &operator=(const FaultServer &) = delete;

    QString host() const;

private:
    void serve();
    void play(const ServerSocket &connection);
    bool acceptSocks5(const ServerSocket &connection);
    // Reads into received until complete says it holds a whole message; false
    // when the client goes first or two seconds pass.
    bool receiveUntil(const ServerSocket &connection, QByteArray &received,
                      const std::function<bool(const QByteArray &)> &complete);
    bool sendAll(const ServerSocket &connection, const QByteArray &bytes);
    bool waitFor(int milliseconds); // false when the server is stopping

    Script m_script;
    Greeting m_greeting;
    ServerSocket m_listener;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};
