// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into a program to time its start-up: ends the process as soon as its
// first top-level window has been painted and flushed to the screen. With
// VARNOKET_IDLE_MS set, it lets the program idle that long after the first
// paint instead (whatever it defers runs then), prints its resident memory
// in KiB, and ends.

#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintExit : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType()
            || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        m_seen = true;
        const int idleMs = qEnvironmentVariableIntValue("VARNOKET_IDLE_MS");
        const auto end = [idleMs] {
            if (idleMs > 0)
                std::printf("%ld\n", residentKilobytes());
            std::fflush(nullptr);
            std::_Exit(0);
        };
        // Queued: runs once this round of painting has been flushed.
        if (idleMs > 0)
            QTimer::singleShot(idleMs, this, end);
        else
            QMetaObject::invokeMethod(this, end, Qt::QueuedConnection);
        return false;
    }

private:
    bool m_seen = false;
};

void installFirstPaintExit()
{
    qApp->installEventFilter(new FirstPaintExit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintExit)
