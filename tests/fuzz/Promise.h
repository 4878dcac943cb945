// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

// What a parser promises beyond what the sanitizers see: a broken promise is
// a finding like a crash, so it ends the run the same way.
inline void promise(bool kept, const char *what)
{
    if (kept)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// Whether bytes hold value's bytes somewhere: what a parser read from a
// message must have been in it.
template<typename Value> bool holds(std::span<const unsigned char> bytes, const Value &value)
{
    const QByteArrayView whole(bytes.data(), qsizetype(bytes.size()));
    return whole.indexOf(QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value)) >= 0;
}
