// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LocalAddress.h"

#include "NetworkSystem.h"

QString LocalAddress::LocalIP() const
{
    return LocalIP(NetworkSystem());
}

QString LocalAddress::LocalIP(const NetworkSystem &system) const
{
    return system.firstIPv4Address();
}
