// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LocalAddress.h"

#include "KernelNetwork.h"

// Reads the first usable IPv4 address from the kernel, opening a socket when the caller passes
// none.
QString LocalAddress::LocalIP() const
{
    return LocalIP(KernelNetwork());
}

QString LocalAddress::LocalIP(const KernelNetwork &kernel) const
{
    return kernel.firstIPv4Address();
}
