// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type of the program: a message for the user, nothing more.
class Error : public std::exception
{
public:
    explicit Error(const QString &message);
    // "sentence: detail": what happened in the window's language, then the
    // technical detail (host, port, the library's own words) for support.
    Error(const QString &sentence, const QString &detail);

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
