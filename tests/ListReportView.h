// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportView.h"

#include <QStringList>

// A report view that keeps its lines for the tests to read.
class ListReportView : public ReportView
{
public:
    void clearReport() override { lines.clear(); }
    void addLine(const QString &text) override { lines.append(text); }

    QStringList lines;
};
