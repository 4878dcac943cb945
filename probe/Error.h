// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type of the program: a message for the user, and what kind of
// failure it was, for code that must tell a cancelled report from a failed one.
class Error : public std::exception
{
public:
    enum class Kind {
        Failed, // the step could not be done; the message says why
        Cancelled, // the report was abandoned (its window closed): nobody reads the message
        ProxyTimeout, // the desktop's proxy settings gave no answer in time
    };

    explicit Error(const QString &message, Kind kind = Kind::Failed);
    // "sentence: detail": what happened in the window's language, then the
    // technical detail (host, port, the library's own words) for support.
    Error(const QString &sentence, const QString &detail, Kind kind = Kind::Failed);

    static Error cancelled();

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // What happened, without the detail: the message's first part.
    QString sentence() const { return m_sentence; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_sentence;
    QByteArray m_utf8;
    Kind m_kind;
};
