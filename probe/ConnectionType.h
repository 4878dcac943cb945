// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NetworkSystem.h"
#include "Site.h"

#include <QtGlobal>

class ReportRun;

// How the machine is connected, as a set of these bits.
namespace ConnectionFlag {
enum : quint32 {
    Modem = 0x01,
    Lan = 0x02,
    Proxy = 0x04,
    ModemBusy = 0x08,
};
}

// Asks the system afresh (NetworkSystem), with the families it found. url is
// the page about to be fetched, for the Proxy bit.
ConnectedState queryConnectedState(const QString &url, ReportRun &run);

// Reduces a connected state to GetConnectionType's answer: false and an empty
// word when not connected; otherwise true, and the word of the last bit set
// among Modem, Lan, Proxy, ModemBusy ("Modem", "LAN", "Proxy", "Busy"),
// empty when none of them is.
bool connectionTypeFromState(const ConnectedState &state, QString &word);

bool GetConnectionType(QString &word, const QString &url = addressReportUrl());
// The same as one step of a report, whose fetch then takes the same proxy.
bool GetConnectionType(QString &word, const QString &url, ReportRun &run);
