// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// A TCP socket of a test server's on loopback, the listener or a connection
// it accepted: the few calls FaultServer makes, one implementation per
// platform (linux/, windows/), so that the server itself is shared. Used
// from one thread at a time; closed when it goes.
class ServerSocket
{
public:
    // A listener on 127.0.0.1 at a free port; the test ends if there is none.
    static ServerSocket listenOnLoopback(int backlog);

    ServerSocket() = default;
    ~ServerSocket();
    ServerSocket(ServerSocket &&other) noexcept;
    ServerSocket &operator=(ServerSocket &&other) noexcept;

    bool isValid() const { return m_handle != invalid; }
    quint16 port() const;

    // Whether there is something to read (or a connection to accept) within
    // milliseconds.
    bool waitReadable(int milliseconds) const;
    ServerSocket accept() const;
    // Whether there is room to send within milliseconds.
    bool waitWritable(int milliseconds) const;
    // What was read; 0 or less when the peer has gone or failed.
    qint64 receive(char *buffer, qint64 size) const;
    // What was sent, without waiting: 0 when there is no room now, less when
    // the peer has gone or failed. A peer that has gone raises no signal.
    qint64 send(const char *bytes, qint64 size) const;
    // Closing then ends the connection with a reset instead of its orderly end.
    void resetOnClose() const;

private:
    static constexpr qintptr invalid = -1;
    explicit ServerSocket(qintptr handle)
        : m_handle(handle)
    { }
    void close();

    qintptr m_handle = invalid;
};
