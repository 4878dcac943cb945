// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerSocket.h"

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

ServerSocket ServerSocket::listenOnLoopback(int backlog)
{
    LoopbackListener listener(backlog);
    return ServerSocket(std::exchange(listener.socket, -1));
}

void ServerSocket::close()
{
    if (isValid())
        ::close(int(m_handle));
    m_handle = invalid;
}

quint16 ServerSocket::port() const
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (getsockname(int(m_handle), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool ServerSocket::waitReadable(int milliseconds) const
{
    pollfd ready { int(m_handle), POLLIN, 0 };
    return poll(&ready, 1, milliseconds) > 0;
}

bool ServerSocket::waitWritable(int milliseconds) const
{
    pollfd ready { int(m_handle), POLLOUT, 0 };
    return poll(&ready, 1, milliseconds) > 0;
}

ServerSocket ServerSocket::accept() const
{
    const int connection = accept4(int(m_handle), nullptr, nullptr, SOCK_CLOEXEC);
    return ServerSocket(connection < 0 ? invalid : connection);
}

qint64 ServerSocket::receive(char *buffer, qint64 size) const
{
    return recv(int(m_handle), buffer, size_t(size), 0);
}

qint64 ServerSocket::send(const char *bytes, qint64 size) const
{
    const ssize_t sent = ::send(int(m_handle), bytes, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : sent;
}

void ServerSocket::resetOnClose() const
{
    const linger abort { 1, 0 };
    setsockopt(int(m_handle), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}
