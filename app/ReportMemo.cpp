// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportMemo.h"

#include <QScrollBar>

ReportMemo::ReportMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Enter makes a new line; Tab moves on to the next control, as in a dialog.
    setTabChangesFocus(true);
}

void ReportMemo::clearReport()
{
    clear();
}

void ReportMemo::addLine(const QString &text)
{
    appendPlainText(text);
    // The report reads from its first line: a long page must not scroll the
    // mode and the addresses out of a view that has no scroll bars.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}
