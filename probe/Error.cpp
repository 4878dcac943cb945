// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Error.h"

#include <QCoreApplication>

// Stores the message with its UTF-8 form, so that what() can return a pointer into the object
// without converting or allocating.
Error::Error(const QString &message, Kind kind)
    : m_message(message)
    , m_sentence(message)
    , m_utf8(message.toUtf8())
    , m_kind(kind)
{ }

Error::Error(const QString &sentence, const QString &detail, Kind kind)
    : Error(detail.isEmpty() ? sentence : sentence + QStringLiteral(": ") + detail, kind)
{
    // The delegated constructor put the joined text here; only the sentence is to remain.
    m_sentence = sentence;
}

Error Error::cancelled()
{
    return Error(QCoreApplication::translate("Report", "报告已取消"), QStringLiteral("The report was cancelled"), Kind::Cancelled);
}
