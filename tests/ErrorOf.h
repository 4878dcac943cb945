// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Error.h"

#include <QString>

// The message of the Error that work raises; a null string when it raises none.
template<typename Work> QString errorOf(Work work)
{
    try {
        work();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}
