// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMessageBox>

// The default error box: modal, the application title as caption, the error
// icon and OK. It speaks in the face of the window it belongs to and is no
// wider than that window: QMessageBox by itself wraps a text only past half
// the screen's width, and clips it when it is held narrower.
class ErrorBox : public QMessageBox
{
    Q_OBJECT

public:
    ErrorBox(const QString &title, const QString &text, QWidget *window);

protected:
    bool event(QEvent *event) override;

private:
    void narrowToWindow();
};
