// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

ReportMemo::ReportMemo(QWidget *parent)
    : QTextEdit(parent)
{
    // What a site answers, and what is pasted, is text, never markup.
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Enter makes a new line; Tab moves on to the next control, as in a dialog.
    setTabChangesFocus(true);
}

int ReportMemo::linePitch() const
{
    // 宋体's lines are as far apart as its characters are high (16 px at
    // 16 px), so that the design's view holds eight of them. A font that
    // stands in for it keeps that pitch, whatever room its own metrics ask
    // for (Noto's CJK fonts ask 23 px, and the view would hold five).
    return font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
}

void ReportMemo::clearReport()
{
    clear();
    m_hasLines = false;
}

void ReportMemo::addLine(const QString &text)
{
    QTextBlockFormat line;
    line.setLineHeight(linePitch(), QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (m_hasLines)
        cursor.insertBlock(line, QTextCharFormat());
    else
        cursor.setBlockFormat(line);
    m_hasLines = true;
    // Line breaks in the text begin blocks of the same format.
    cursor.insertText(text, QTextCharFormat());
    // The report reads from its first line: a long page must not scroll the
    // mode and the addresses out of a view that has no scroll bars.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    // With fixed line heights, what Qt repaints as the text grows can leave
    // the caret's old strokes behind: a report is a few lines, so the whole
    // view is painted again.
    viewport()->update();
}
