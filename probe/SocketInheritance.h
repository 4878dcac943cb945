// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <curl/curl.h>

#include <functional>

// The sockets of a fetch stay the program's: a program started meanwhile
// (the browser, the proxy settings' helper) must not hold a site's
// connection or the wake-up pair of libcurl's multi handle.
namespace SocketInheritance {

// For CURLOPT_OPENSOCKETFUNCTION: the socket libcurl asks for, never
// handed to a child.
curl_socket_t openUninherited(void *, curlsocktype, curl_sockaddr *address);

// Runs open, and keeps the sockets that it opened from children: libcurl
// opens some of its own (the multi handle's wake-up pair) as any child's.
void keepOpenedFromChildren(const std::function<void()> &open);

} // namespace SocketInheritance
