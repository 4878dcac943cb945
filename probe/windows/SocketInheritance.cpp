// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SocketInheritance.h"

#include <winsock2.h>

curl_socket_t SocketInheritance::openUninherited(void *, curlsocktype, curl_sockaddr *address)
{
    // Overlapped as socket() makes it, which libcurl's Winsock code expects.
    return WSASocketW(address->family, address->socktype, address->protocol, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void SocketInheritance::keepOpenedFromChildren(const std::function<void()> &open)
{
    // A child gets the program's handles only when CreateProcess is told to
    // pass them on, and nothing of the Windows build starts one so: the
    // shell opens the browser with none of them, and the proxy settings are
    // read in-process.
    open();
}
