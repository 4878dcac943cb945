// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResidentMemory.h"

#include "ProcessStatus.h"

long residentKilobytes()
{
    return ProcessStatus::kilobytes(QStringLiteral("self"), "VmRSS");
}
