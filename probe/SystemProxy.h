// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>

// The desktop's proxy settings, as libproxy reads them (environment, GNOME, KDE, PAC).
class SystemProxy
{
public:
    // The proxy that a request for url goes through, in libcurl's syntax;
    // empty when it goes direct. Throws Error when the settings cannot be read.
    static QString forUrl(const QString &url);

    // While one is alive, the settings are read once for each address: the
    // fetch of a report then goes the way its mode line said, even when the
    // settings change in between. Nothing is kept once it is gone.
    class SameAnswer
    {
    public:
        SameAnswer();
        ~SameAnswer();

        SameAnswer(const SameAnswer &) = delete;
        SameAnswer &operator=(const SameAnswer &) = delete;

    private:
        friend class SystemProxy;
        QHash<QString, QString> m_answers;
        SameAnswer *m_outer;
    };

private:
    static QString ask(const QString &url);
};
