// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long this thread's event loop goes without answering: a timer ticks
// every few milliseconds, and the longest gap between two ticks is kept.
class LoopStallMeter : public QObject
{
public:
    explicit LoopStallMeter(QObject *parent = nullptr);

    void restart();
    // The longest gap since restart(), less the timer's own interval.
    double longestStallMs() const;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapNs = 0;
};
