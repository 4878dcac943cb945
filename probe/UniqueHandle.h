// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

// A C library handle freed by its own function, whatever path leaves the scope.
template<auto Free> struct FreeWith
{
    template<typename T> void operator()(T *handle) const { Free(handle); }
};

template<typename T, auto Free> using UniqueHandle = std::unique_ptr<T, FreeWith<Free>>;
