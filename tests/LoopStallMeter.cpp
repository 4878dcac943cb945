// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LoopStallMeter.h"

#include <algorithm>

namespace {
constexpr int interval = 2; // ms
}

LoopStallMeter::LoopStallMeter(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &LoopStallMeter::tick);
    restart();
    m_timer.start();
}

void LoopStallMeter::restart()
{
    m_longestGapNs = 0;
    m_sinceTick.start();
}

double LoopStallMeter::longestStallMs() const
{
    const qint64 longest = std::max(m_longestGapNs, m_sinceTick.nsecsElapsed());
    return std::max(0.0, longest / 1e6 - interval);
}

void LoopStallMeter::tick()
{
    m_longestGapNs = std::max(m_longestGapNs, m_sinceTick.nsecsElapsed());
    m_sinceTick.start();
}
