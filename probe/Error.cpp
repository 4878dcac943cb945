// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Error.h"

Error::Error(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
{ }

Error::Error(const QString &sentence, const QString &detail)
    : Error(detail.isEmpty() ? sentence : sentence + QStringLiteral(": ") + detail)
{ }
