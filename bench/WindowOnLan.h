// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "IsolatedNetwork.h"
#include "NginxSite.h"
#include "StyleManager.h"

// Where the window's benchmarks run, once their QApplication is made: a
// network namespace of their own with a local network, the window's style,
// and the bundled site served on loopback. Ends the benchmark when that
// cannot be had.
inline void enterLanWithSite(NginxSite &site)
{
    QString whyNot;
    if (!IsolatedNetwork::enter(&whyNot) || !IsolatedNetwork::addLan())
        qFatal("needs a network namespace: %s", qPrintable(whyNot));
    StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), false);
    if (!site.start(&whyNot))
        qFatal("%s", qPrintable(whyNot));
}
