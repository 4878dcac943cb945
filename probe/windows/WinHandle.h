// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UniqueHandle.h"

#include <windows.h>
#include <winhttp.h>

// WinHTTP's handles, and the strings it hands out to be freed with GlobalFree.
using WinHttpHandle = UniqueHandle<void, WinHttpCloseHandle>;
using GlobalText = UniqueHandle<wchar_t, GlobalFree>;
