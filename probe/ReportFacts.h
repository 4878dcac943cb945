// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NetworkState.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// What the site answered over one address family, as its line says it.
struct PublicFacts
{
    // The answer as its line shows it, when it is an address: a 2xx answer
    // that is no sign-in page; none when the family was not asked or gave none.
    std::optional<QString> address;
    std::optional<int> status; // of the answer the line was made from, when there was one
    std::optional<QString> failure; // why the family, asked beside another, gave no answer
};

// What a report has found so far, item by item, for readers that are
// programs (the terminal's JSON): the same as its lines say, as they say it.
struct ReportFacts
{
    bool connected = false;
    QString mode; // "Modem", "LAN", "Proxy" or "Busy"; empty until known
    std::optional<QString> localAddress; // as its line shows it
    PublicFacts publicIPv4;
    PublicFacts publicIPv6;
    bool signInRequired = false;
    QUrl loginPage; // empty when the network named none
    // What the kernel told the report, for telling later whether it still
    // holds; none when the report asked nothing of the kernel.
    std::optional<NetworkState> network;
};

Q_DECLARE_METATYPE(ReportFacts)
