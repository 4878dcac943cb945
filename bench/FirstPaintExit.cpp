// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into a program to time its start-up: ends the process as soon as its
// first top-level window has been painted and flushed to the screen.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class FirstPaintExit : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            // Queued: runs once this round of painting has been flushed.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fflush(nullptr);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

void installFirstPaintExit()
{
    qApp->installEventFilter(new FirstPaintExit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintExit)
