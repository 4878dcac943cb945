// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerSocket.h"

#include <utility>

ServerSocket::~ServerSocket()
{
    close();
}

ServerSocket::ServerSocket(ServerSocket &&other) noexcept
    : m_handle(std::exchange(other.m_handle, invalid))
{ }

ServerSocket &ServerSocket::operator=(ServerSocket &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, invalid);
    }
    return *this;
}
