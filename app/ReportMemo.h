// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportView.h"

#include <QPlainTextEdit>

// The window's multi-line edit, which the network report writes into.
class ReportMemo : public QPlainTextEdit, public ReportView
{
    Q_OBJECT

public:
    explicit ReportMemo(QWidget *parent = nullptr);

    void clearReport() override;
    void addLine(const QString &text) override;
};
