// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LoopbackListener.h"

#include <QString>

// A loopback port that never completes a connection: a listener whose accept
// queue is kept full, so the kernel drops every further SYN, as a black-holed
// route would.
class BlackHole
{
public:
    BlackHole();
    ~BlackHole();

    BlackHole(const BlackHole &) = delete;
    BlackHole &operator=(const BlackHole &) = delete;

    QString host() const;

private:
    LoopbackListener m_listener;
    int m_fillers[2] = { -1, -1 };
};
