// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

SOCKET native(qintptr handle)
{
    return SOCKET(handle);
}

// Winsock is started once for the test's whole run.
void startWinsock()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        qFatal("cannot start Winsock");
}

} // namespace

ServerSocket ServerSocket::listenOnLoopback(int backlog)
{
    startWinsock();
    // Not inherited by the processes the test starts.
    const SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, backlog) != 0)
        qFatal("cannot listen on loopback");
    return ServerSocket(qintptr(listener));
}

void ServerSocket::close()
{
    if (isValid())
        closesocket(native(m_handle));
    m_handle = invalid;
}

quint16 ServerSocket::port() const
{
    sockaddr_in address {};
    int length = sizeof address;
    if (getsockname(native(m_handle), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool ServerSocket::waitReadable(int milliseconds) const
{
    WSAPOLLFD ready { native(m_handle), POLLRDNORM, 0 };
    return WSAPoll(&ready, 1, milliseconds) > 0;
}

bool ServerSocket::waitWritable(int milliseconds) const
{
    WSAPOLLFD ready { native(m_handle), POLLWRNORM, 0 };
    return WSAPoll(&ready, 1, milliseconds) > 0;
}

ServerSocket ServerSocket::accept() const
{
    const SOCKET connection = ::accept(native(m_handle), nullptr, nullptr);
    if (connection == INVALID_SOCKET)
        return ServerSocket();
    // Sends never wait: reads come after waitReadable only.
    u_long nonBlocking = 1;
    ioctlsocket(connection, FIONBIO, &nonBlocking);
    return ServerSocket(qintptr(connection));
}

qint64 ServerSocket::receive(char *buffer, qint64 size) const
{
    return recv(native(m_handle), buffer, int(size), 0);
}

qint64 ServerSocket::send(const char *bytes, qint64 size) const
{
    const int sent = ::send(native(m_handle), bytes, int(qMin<qint64>(size, 1 << 30)), 0);
    return sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : sent;
}

void ServerSocket::resetOnClose() const
{
    const linger abort { 1, 0 };
    setsockopt(native(m_handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
}
