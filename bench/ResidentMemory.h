// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// This process's resident memory in KiB, as its platform counts it (Linux's
// VmRSS, Windows' working set); -1 when it cannot be read.
long residentKilobytes();
