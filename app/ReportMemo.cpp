// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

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
}

QRect ReportMemo::caretLine() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::FixedHeight || !block.layout())
        return QRect();
    const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
    // Every line of a block is the fixed height below the one before it.
    const qreal top = document()->documentLayout()->blockBoundingRect(block).top()
                      + (line.isValid() ? line.lineNumber() : 0) * format.lineHeight();
    return QRect(0, qRound(top - verticalScrollBar()->value()), viewport()->width(), qRound(format.lineHeight()));
}

void ReportMemo::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Qt draws the caret as tall as its font's own lines (23 px for the CJK
    // faces that stand in for 宋体), from near the bottom of the fixed line
    // up: it would reach a third of a line into the line above. What it
    // paints outside its own line is painted again without it.
    const QRect line = caretLine();
    if (line.isNull())
        return;
    // Its height follows the font's metrics at the screen's scale, which
    // round apart from the layout's: a line's height either side covers it.
    const QRect caret = cursorRect();
    const QRect column(caret.left() - 1, line.top() - line.height(), caret.width() + 2, 3 * line.height());
    const QRegion outside = (QRegion(column.united(caret)) - line) & event->region();
    if (outside.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setClipRegion(outside);
    painter.fillRect(outside.boundingRect(), viewport()->palette().brush(viewport()->backgroundRole()));
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = outside.boundingRect().translated(offset);
    const QList<ExtraSelection> extras = extraSelections();
    for (const ExtraSelection &extra : extras)
        context.selections.append({ extra.cursor, extra.format });
    if (textCursor().hasSelection()) {
        // As QTextEdit paints a selection.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QTextCharFormat selected;
        selected.setBackground(palette().brush(group, QPalette::Highlight));
        selected.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append({ textCursor(), selected });
    }
    document()->documentLayout()->draw(&painter, context);
}
