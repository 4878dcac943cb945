// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The looks built into the program: style sheets under :/styles, each naming
// itself in its first line ("/* Style: Tablet Light */"), applied on Fusion.
class StyleManager
{
public:
    // Applies the style of that name, compared without regard to case. When
    // there is none, shows "Style '<name>' not found" if asked to, and keeps the
    // current look.
    static bool TrySetStyle(const QString &name, bool showErrorDialog = true);
};
