// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportCommand.h"

#include "Application.h"
#include "LocalAddress.h"
#include "NetworkWatch.h"
#include "ReportJob.h"
#include "SystemProxy.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The status of a command whose reader has gone: as if SIGPIPE had ended it.
constexpr int readerGoneStatus = 128 + 13;

// A line as a terminal is given it: a site's answer could hold the
// terminal's own controls (ESC sequences that set its title, move its
// cursor, or answer back; a carriage return that writes over the line),
// which show as U+FFFD instead; its line breaks go on the next line, as in
// the window. A pipe or a file gets the line as the window shows it.
QString forTerminal(const QString &line)
{
    QString shown = line;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\t' && code != u'\n') || (code >= 0x7f && code < 0xa0))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalNumber(const std::optional<int> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// A family's line that holds no address: why it has none, or an answer
// that is none (an error page's, whatever it says).
bool withoutAddress(const PublicFacts &family)
{
    return family.failure || (family.status && !family.address);
}

} // namespace

ReportCommand::ReportCommand(Format format, const QString &siteHost, QObject *parent)
    : QObject(parent)
    , m_format(format)
    , m_localAddress(new LocalAddress(this))
    , m_job(new ReportJob(*m_localAddress, siteHost, this))
    , m_terminal(new Terminal(this))
{
    connect(m_job, &ReportJob::lineAdded, this, &ReportCommand::addLine);
    connect(m_job, &ReportJob::factsChanged, this, [this](const ReportFacts &facts) { m_facts = facts; });
    connect(m_job, &ReportJob::failed, this, [this](const QString &message) { m_error = message; });
    connect(m_job, &ReportJob::finished, this, &ReportCommand::reportFinished);
}

ReportCommand::~ReportCommand() = default;

void ReportCommand::setWatching(bool watching)
{
    if (!watching || m_watch)
        return;
    m_watch = new NetworkWatch(this);
    // A flapping link gives a report once it has settled, or every ten
    // seconds while it goes on, not one for each flap.
    m_watch->setSettling(std::chrono::seconds(1), std::chrono::seconds(10));
    connect(m_watch, &NetworkWatch::changed, this, &ReportCommand::startNextReport);
}

void ReportCommand::startNextReport()
{
    if (m_ended)
        return;
    m_lines.clear();
    m_facts = ReportFacts();
    m_error.clear();
    m_job->start();
}

int ReportCommand::exec()
{
    // An ending (Ctrl-C and its kin) comes through the event loop: the
    // report is then cancelled and waited for like the window's.
    connect(m_terminal, &Terminal::endRequested, this, [this](int status) {
        if (m_ended)
            return;
        m_endRequested = true;
        end(status);
    });
    m_terminal->catchEndings();
    m_toTerminal = Terminal::outputIsTerminal();
    if (m_watch) {
        // Between reports nothing is written, which would tell that the
        // reader has gone: the terminal tells it instead.
        connect(m_terminal, &Terminal::readerGone, this, [this] { end(readerGoneStatus); });
        m_terminal->followReader();
    }

    m_job->start();
    const int status = m_ended ? m_status : QCoreApplication::exec();
    // The report's thread stops (a running report is cancelled, which ends
    // its proxy lookup and its fetch), then the helper goes.
    delete m_job;
    m_job = nullptr;
    SystemProxy::stopHelper();
    if (m_endRequested)
        m_terminal->endAsRequested(status);
    return status;
}

void ReportCommand::addLine(const QString &text)
{
    // A blank line before each report but the first.
    const QString separator = m_lines.isEmpty() && m_reportsWritten > 0 ? QStringLiteral("\n") : QString();
    m_lines.append(text);
    if (m_format == Format::Lines)
        write(Terminal::Stream::Output, separator + (m_toTerminal ? forTerminal(text) : text) + u'\n');
}

ReportCommand::Status ReportCommand::statusOf(const ReportFacts &facts, const QString &error)
{
    if (!error.isEmpty())
        return Failed;
    if (!facts.connected)
        return NotConnected;
    if (facts.signInRequired)
        return SignInRequired;
    if (!withoutAddress(facts.publicIPv4) && !withoutAddress(facts.publicIPv6))
        return Connected;
    return facts.publicIPv4.address || facts.publicIPv6.address ? PartlyAnswered : Failed;
}

void ReportCommand::reportFinished()
{
    if (m_ended)
        return;
    const Status status = statusOf(m_facts, m_error);
    QString errors;
    if (status == Failed && !m_error.isEmpty())
        errors = QStringLiteral("varnoket: ") + Application::errorBoxText(m_error) + u'\n';
    else if (status == Failed)
        errors = QStringLiteral("varnoket: ") + refusedAnswerText(m_facts) + u'\n';
    else if (status == SignInRequired && !m_facts.loginPage.isEmpty())
        errors = QStringLiteral("varnoket: ") + tr("登录页面") + QStringLiteral(": ")
                 + QString::fromUtf8(m_facts.loginPage.toEncoded()) + u'\n';
    QJsonObject report = jsonOf(m_facts, m_lines, m_error);
    if (m_watch) {
        // When it was made, in the machine's own time, with its offset.
        const QDateTime now = QDateTime::currentDateTime();
        report.insert(QStringLiteral("time"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs));
    }
    if (m_format == Format::Json
        && !write(Terminal::Stream::Output,
                  QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)) + u'\n'))
        return;
    if (!errors.isEmpty() && !write(Terminal::Stream::Error, errors))
        return;
    ++m_reportsWritten;
    if (m_watch) {
        m_watch->start(m_facts);
        return;
    }
    end(status);
}

QString ReportCommand::refusedAnswerText(const ReportFacts &facts)
{
    const PublicFacts &family = withoutAddress(facts.publicIPv4) ? facts.publicIPv4 : facts.publicIPv6;
    if (family.failure)
        return *family.failure;
    return tr("网站回答了错误状态 %1").arg(family.status.value_or(0));
}

QJsonObject ReportCommand::jsonOf(const ReportFacts &facts, const QStringList &lines, const QString &error)
{
    // Each family's member of each, in one shape.
    const auto byFamily = [&](const auto &member) {
        return QJsonObject { { QStringLiteral("ipv4"), member(facts.publicIPv4) },
                             { QStringLiteral("ipv6"), member(facts.publicIPv6) } };
    };
    QJsonValue signIn(QJsonValue::Null);
    if (facts.signInRequired) {
        QJsonObject page;
        page.insert(QStringLiteral("loginPage"), facts.loginPage.isEmpty()
                                                     ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(QString::fromUtf8(facts.loginPage.toEncoded())));
        signIn = page;
    }
    QJsonObject report;
    report.insert(QStringLiteral("connected"), facts.connected);
    report.insert(QStringLiteral("mode"), facts.mode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(facts.mode));
    report.insert(QStringLiteral("localAddress"), optionalText(facts.localAddress));
    report.insert(QStringLiteral("public"),
                  byFamily([](const PublicFacts &family) { return optionalText(family.address); }));
    report.insert(QStringLiteral("publicFailures"),
                  byFamily([](const PublicFacts &family) { return optionalText(family.failure); }));
    report.insert(QStringLiteral("httpStatus"),
                  byFamily([](const PublicFacts &family) { return optionalNumber(family.status); }));
    report.insert(QStringLiteral("signIn"), signIn);
    report.insert(QStringLiteral("error"),
                  error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Application::errorBoxText(error)));
    report.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    return report;
}

void ReportCommand::end(int status)
{
    if (m_ended)
        return;
    m_ended = true;
    m_status = status;
    m_job->cancel();
    QCoreApplication::exit(status);
}

bool ReportCommand::write(Terminal::Stream stream, const QString &text)
{
    if (m_ended)
        return false;
    QString reason;
    switch (Terminal::write(stream, text, &reason)) {
    case Terminal::Written::All:
        return true;
    case Terminal::Written::ReaderGone:
        // The reader has what it wanted (| head -1): nothing to say.
        end(readerGoneStatus);
        return false;
    case Terminal::Written::Failed:
        end(OutputFailed);
        if (stream != Terminal::Stream::Error)
            Terminal::write(Terminal::Stream::Error,
                            QStringLiteral("varnoket: ") + tr("无法写出报告") + QStringLiteral(": ") + reason + u'\n');
        return false;
    }
    return false;
}
