// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// A window frame of the program's own, for a Wayland compositor that draws
// none and has no XWayland to show the window through: a title bar in the
// window's style with its caption, minimise and close, moved by the
// compositor. It offers no maximise, and a double click on it does nothing:
// the window inside has a fixed size, and a maximised state that it cannot
// fill would make the compositor end the program.
class OwnFrame : public QWidget
{
    Q_OBJECT

public:
    // Shows content below the title bar; content stays its owner's, handed
    // back when the frame goes.
    explicit OwnFrame(QWidget *content);
    ~OwnFrame() override;

    QWidget *TitleBar; // the caption and the two buttons
    QLabel *Caption;
    QToolButton *MinimiseButton;
    QToolButton *CloseButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
};
