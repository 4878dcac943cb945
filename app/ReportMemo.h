// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportView.h"

#include <QTextEdit>

// The window's multi-line edit, which the network report writes into. Plain
// text only, its lines at the line pitch of the design's font.
class ReportMemo : public QTextEdit, public ReportView
{
    Q_OBJECT

public:
    explicit ReportMemo(QWidget *parent = nullptr);

    void clearReport() override;
    void addLine(const QString &text) override;

    // The distance from one line to the next, in pixels at 96 dpi.
    int linePitch() const;

private:
    bool m_hasLines = false; // since the report was cleared
};
