// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlackHole.h"

#include <QtGlobal>

#include <sys/socket.h>
#include <unistd.h>

// A backlog of 0 still queues one connection; the fillers take it, and are never accepted.
BlackHole::BlackHole()
    : m_listener(0)
{
    for (int &filler : m_fillers) {
        filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<const sockaddr *>(&m_listener.address), sizeof m_listener.address);
    }
    usleep(50'000); // let the handshakes of the fillers complete
}

BlackHole::~BlackHole()
{
    for (int filler : m_fillers)
        close(filler);
}

QString BlackHole::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_listener.port());
}
