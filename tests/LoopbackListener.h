// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <netinet/in.h>

// A listening TCP socket on 127.0.0.1 at a free port, for the tests' own servers.
struct LoopbackListener
{
    explicit LoopbackListener(int backlog);
    ~LoopbackListener();

    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int socket = -1;
    sockaddr_in address {};
    quint16 port() const;
};
