// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LocalAddress.h"

#include "KernelNetwork.h"

QString LocalAddress::LocalIP() const
{
    return KernelNetwork().firstIPv4Address();
}
