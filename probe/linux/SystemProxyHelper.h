// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The helper program that asks libproxy for SystemProxy, in a process of its
// own that a report can stop.
namespace SystemProxyHelper {

// Beside the program in the build, in the libexec folder once installed.
QString path();
// Another helper in its place from the next question on, one that speaks
// the same protocol (the tests' stand-ins); empty for the program's own.
void use(const QString &path);

} // namespace SystemProxyHelper
