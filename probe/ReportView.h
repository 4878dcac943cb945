// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportFacts.h"

#include <QString>
#include <QUrl>

// Where the network report writes: the window's memo, or a list in the tests.
class ReportView
{
public:
    virtual ~ReportView() = default;

    virtual void clearReport() = 0;
    // Appends text unchanged as one more line.
    virtual void addLine(const QString &text) = 0;
    // The network asks its user to sign in first, at loginPage (empty when
    // it named none); said after the report's last line.
    virtual void signInRequired(const QUrl &loginPage) { Q_UNUSED(loginPage); }
    // What the report has found, each time a line adds to it.
    virtual void factsChanged(const ReportFacts &facts) { Q_UNUSED(facts); }
};
