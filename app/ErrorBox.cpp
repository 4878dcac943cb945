// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>

ErrorBox::ErrorBox(const QString &title, const QString &text, QWidget *window)
    : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, window)
{
    // Messages carry outside text (a site's name, a library's words): never markup.
    setTextFormat(Qt::PlainText);
    if (window)
        setFont(window->font());
}

bool ErrorBox::event(QEvent *event)
{
    // QMessageBox fixes its size when shown and on every layout request.
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        narrowToWindow();
    return handled;
}

void ErrorBox::narrowToWindow()
{
    auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!parentWidget() || !label || width() <= parentWidget()->width())
        return;
    label->setWordWrap(true);
    const int width = parentWidget()->width();
    setFixedSize(width, layout()->totalHeightForWidth(width));
    QRect box = geometry();
    box.moveCenter(parentWidget()->geometry().center());
    move(box.topLeft());
    // These changes are the box's own: no layout request for QMessageBox to undo them with.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}
