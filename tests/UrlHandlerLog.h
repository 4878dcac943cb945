// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The desktop's URL handler, as this process's children find it: a stand-in
// xdg-open first on PATH that writes down each address it is handed and the
// descriptors it was started with. Restores PATH when it goes.
class UrlHandlerLog
{
public:
    UrlHandlerLog();
    ~UrlHandlerLog();

    struct Call
    {
        QUrl url;
        QStringList descriptors; // as the handler found them open, in order
        QString signalState; // "SigBlk:HEX SigIgn:HEX", as the handler started
    };
    // The calls so far, once there are at least count (within ten seconds).
    QList<Call> calls(int count) const;
    // Forgets the calls so far.
    void clear();

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};
