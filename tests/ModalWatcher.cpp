// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ModalWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

// Checks every 20 ms for an active QMessageBox, copies what it shows into the public fields, then
// clicks a button. The constructor starts the timer, so the watcher must exist before the call
// that opens the box blocks. The timer stops for good after one box or when the tries run out, and
// seen tells the two apart.
ModalWatcher::ModalWatcher(int timeoutMs)
    : m_triesLeft(timeoutMs / 20)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
    m_timer.start();
}

void ModalWatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        // The default 10'000 ms gives 500 tries; a modal widget that is not a QMessageBox uses
        // them up too.
        if (--m_triesLeft <= 0)
            m_timer.stop();
        return;
    }
    m_timer.stop();
    seen = true;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    font = box->font();
    size = box->size();
    applicationModal = box->isModal() && box->windowModality() == Qt::ApplicationModal;
    over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        QTextDocument document;
        if (rich)
            document.setHtml(label->text());
        else
            document.setPlainText(label->text());
        shownText = document.toPlainText();
        textFits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                     : label->sizeHint().width() <= label->width();
    }
    for (QAbstractButton *button : box->buttons())
        buttons.append(button->text());
    // Comes last, as the click can close the box that everything above reads from.
    box->buttons().constFirst()->click();
}
