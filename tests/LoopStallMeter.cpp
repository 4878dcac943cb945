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
    m_longestGap = 0;
    m_sinceTick.start();
}

qint64 LoopStallMeter::longestStallMs() const
{
    const qint64 current = m_sinceTick.elapsed();
    return std::max<qint64>(0, std::max(m_longestGap, current) - interval);
}

void LoopStallMeter::tick()
{
    m_longestGap = std::max(m_longestGap, m_sinceTick.restart());
}
