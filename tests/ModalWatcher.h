// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>

// Waits, from inside the event loop a modal dialog runs, for that dialog:
// records what it shows and presses its first button. Gives up after a bound.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ModalWatcher(int timeoutMs = 10'000);

    bool seen = false;
    QString title;
    QString text;
    QString shownText; // as the label shows it: markup read as such, or left as it is
    int icon = 0; // QMessageBox::Icon
    QStringList buttons;
    QFont font;
    QSize size;
    bool textFits = false; // the whole text shows in the label, wrapped or not
    bool applicationModal = false;
    QWidget *over = nullptr; // the window it belongs to

private:
    void poll();

    QTimer m_timer;
    int m_triesLeft;
};
