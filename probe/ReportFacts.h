// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NetworkState.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// What a report has found so far, item by item, for readers that are
// programs (the terminal's JSON): the same as its lines say, as they say it.
struct ReportFacts
{
    bool connected = false;
    QString mode; // "Modem", "LAN", "Proxy" or "Busy"; empty until known
    std::optional<QString> localAddress; // as its line shows it
    // The site's answer over each family, as its line shows it; none when
    // that family was not asked or gave no address.
    std::optional<QString> publicIPv4;
    std::optional<QString> publicIPv6;
    // Why a family asked beside another gave no address, as its line says it.
    std::optional<QString> publicIPv4Failure;
    std::optional<QString> publicIPv6Failure;
    bool signInRequired = false;
    QUrl loginPage; // empty when the network named none
    // What the kernel told the report, for telling later whether it still
    // holds; none when the report asked nothing of the kernel.
    std::optional<NetworkState> network;
};

Q_DECLARE_METATYPE(ReportFacts)
