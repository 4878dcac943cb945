// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UrlHandlerLog.h"

#include <QFile>
#include <QtTest>

UrlHandlerLog::UrlHandlerLog()
    : m_path(qgetenv("PATH"))
{
    QFile::link(QStringLiteral(VARNOKET_URL_HANDLER_PROBE), m_dir.filePath(QStringLiteral("xdg-open")));
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    qputenv("VARNOKET_URL_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("calls"))));
}

UrlHandlerLog::~UrlHandlerLog()
{
    qputenv("PATH", m_path);
    qunsetenv("VARNOKET_URL_LOG");
}

QList<UrlHandlerLog::Call> UrlHandlerLog::calls(int count) const
{
    QList<Call> calls;
    // Fewer calls than asked for are returned as they are, for the test to compare.
    [[maybe_unused]] const bool complete = QTest::qWaitFor(
        [&] {
            calls.clear();
            QFile log(m_dir.filePath(QStringLiteral("calls")));
            if (!log.open(QIODevice::ReadOnly))
                return count == 0;
            for (const QByteArray &line : log.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() >= 2)
                    calls.append({ QUrl::fromEncoded(fields[0]),
                                   QString::fromLatin1(fields[1]).split(u' ', Qt::SkipEmptyParts),
                                   QString::fromLatin1(fields.value(2)).trimmed() });
            }
            return calls.size() >= count;
        },
        10'000);
    return calls;
}

void UrlHandlerLog::clear()
{
    QFile::remove(m_dir.filePath(QStringLiteral("calls")));
}
