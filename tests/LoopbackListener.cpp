// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

// Opens a loopback socket that listens for as long as the object lives, and ends the process if
// any step fails.
LoopbackListener::LoopbackListener(int backlog)
{
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0 here, so bind() lets the kernel pick a port; getsockname() then writes
    // it into address, where port() reads it.
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(socket, backlog) != 0
        || getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot listen on loopback");
}

LoopbackListener::~LoopbackListener()
{
    close(socket);
}

quint16 LoopbackListener::port() const
{
    return ntohs(address.sin_port);
}
