// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ReportFacts.h"
#include "Site.h"
#include "Terminal.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class LocalAddress;
class NetworkWatch;
class ReportJob;

// One report in the terminal: its lines on standard output as they come (or
// one JSON object at its end), a failure on standard error, and an exit
// status that says how it ended. Ctrl-C, SIGTERM and SIGHUP end it at once,
// the program then dying of that signal; a closed standard output ends it
// quietly; either way with no helper left behind.
// Needs a QCoreApplication, and nothing of a display.
class ReportCommand : public QObject
{
    Q_OBJECT

public:
    enum class Format { Lines, Json };

    // Exit statuses, for scripts (see the manual page).
    enum Status {
        Connected = 0,
        NotConnected = 1,
        Failed = 2,
        SignInRequired = 3,
        PartlyAnswered = 4, // one family answered, another did not
        OutputFailed = 74, // EX_IOERR
    };

    explicit ReportCommand(Format format, const QString &siteHost = SiteHost(), QObject *parent = nullptr);
    ~ReportCommand() override;

    // Runs the report to its end; the exit status. Ended by Ctrl-C and its
    // kin, it ends the program as they do, once the report has stopped.
    int exec();

    // Once the first report is written, writes a new one each time the
    // network changes so that the last one no longer holds, once the changes
    // have settled; until a signal ends it or its reader has gone. Reports
    // are apart by a blank line, or each a JSON object of its own line, with
    // the time it was made.
    void setWatching(bool watching);

    // The exit status of a report that ended with facts, and error when it
    // failed: an answer that is not 2xx is no address, whatever the window shows.
    static Status statusOf(const ReportFacts &facts, const QString &error);
    // The JSON object of a report that ended with facts and lines, and error when it failed.
    static QJsonObject jsonOf(const ReportFacts &facts, const QStringList &lines, const QString &error);

private:
    void addLine(const QString &text);
    void reportFinished();
    void end(int status);
    // Writes all of text; false when it could not, and ends the command
    // (quietly when the reader has gone).
    bool write(Terminal::Stream stream, const QString &text);
    // Why a report that failed without an error has no address.
    static QString refusedAnswerText(const ReportFacts &facts);
    void startNextReport();

    const Format m_format;
    LocalAddress *m_localAddress;
    ReportJob *m_job;
    Terminal *m_terminal; // standard output and error, and the endings
    bool m_endRequested = false; // by Ctrl-C and its kin, which then end the program
    QStringList m_lines;
    ReportFacts m_facts;
    QString m_error;
    NetworkWatch *m_watch = nullptr; // with setWatching()
    int m_reportsWritten = 0;
    bool m_toTerminal = false;
    bool m_ended = false;
    int m_status = Connected;
};
