// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The desktop's proxy settings, as libproxy reads them (environment, GNOME, KDE, PAC).
class SystemProxy
{
public:
    // The proxy that a request for url goes through, in libcurl's syntax;
    // empty when it goes direct. Throws Error when the settings cannot be read.
    static QString forUrl(const QString &url);
};
