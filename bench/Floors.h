// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// What a program that does only this job would do, and nothing around it: the
// floors the report is measured against.
namespace Floors {

// One plain libcurl GET, its body discarded.
void bareCurlGet(const QByteArray &url);
// The same dump requests the program sends (filtered by the kernel), each over
// a fresh socket, read to their end, unparsed.
void bareRouteDump();
void bareAddressDump();
// The three together, as one report needs them.
void all(const QByteArray &url);

} // namespace Floors
