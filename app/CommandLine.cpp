// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

namespace {

// The options that Qt reads for a window (QGuiApplication, QApplication
// and the X11 platform), known here so that they are not refused, and
// hidden from the help. Each with whether it takes a value.
constexpr struct
{
    // Held without its leading dashes, as QCommandLineOption takes it: "style" stands for -style
    // and --style alike.
    const char *name;
    // Must be right for each option: were "style" marked false, the "fusion" of "-style fusion"
    // would be left over as a positional argument and the command line refused.
    bool takesValue;
} qtWindowOptions[] = {
    { "platform", true },  { "platformpluginpath", true }, { "platformtheme", true }, { "plugin", true },
    { "qwindowgeometry", true }, { "qwindowtitle", true }, { "qwindowicon", true },   { "geometry", true },
    { "title", true },     { "icon", true },               { "display", true },       { "name", true },
    { "session", true },   { "style", true },              { "stylesheet", true },    { "qmljsdebugger", true },
    { "visual", true },    { "reverse", false },           { "widgetcount", false },  { "testability", false },
    { "nograb", false },   { "dograb", false },            { "sync", false },
};

} // namespace

CommandLine::CommandLine(const QStringList &arguments)
{
    // Qt's options are single-dash words (-platform); so may ours be.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(QStringLiteral(
        "Shows how this machine reaches the Internet: whether it is connected, through which kind of link,\n"
        "its local address and the public address that the program's web site sees.\n"
        "Without options, opens the window."));
    const QCommandLineOption help = m_parser.addHelpOption();
    const QCommandLineOption version = m_parser.addVersionOption();
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Writes one report to standard output, without a window, and "
                                                   "exits: 0 connected, 1 not connected, 2 the report failed, "
                                                   "3 the network asks for a sign-in, 4 one address family answered and another did not, "
                                                   "64 a wrong command line."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --report: the report as one JSON object."));
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   QStringLiteral("With --report: a new report each time the network changes so that "
                                                  "the last one no longer holds, until interrupted."));
    m_parser.addOption(report);
    m_parser.addOption(json);
    m_parser.addOption(watch);
    for (const auto &qtOption : qtWindowOptions) {
        QCommandLineOption option(QLatin1String(qtOption.name));
        if (qtOption.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }

    if (!m_parser.parse(arguments)) {
        m_action = Action::Refused;
        m_error = m_parser.errorText();
        return;
    }
    if (m_parser.isSet(help) || m_parser.isSet(QStringLiteral("help-all"))) {
        m_action = Action::Help;
        return;
    }
    if (m_parser.isSet(version)) {
        m_action = Action::Version;
        return;
    }
    if (const QStringList extra = m_parser.positionalArguments(); !extra.isEmpty()) {
        m_action = Action::Refused;
        m_error = QStringLiteral("Unexpected argument '%1'.").arg(extra.first());
        return;
    }
    m_json = m_parser.isSet(json);
    m_watch = m_parser.isSet(watch);
    if (m_parser.isSet(report)) {
        m_action = Action::Report;
    } else if (m_json || m_watch) {
        m_action = Action::Refused;
        m_error = QStringLiteral("--%1 goes with --report.").arg(QLatin1String(m_json ? "json" : "watch"));
    }
}

QString CommandLine::versionText()
{
    // The two literals are joined at compile time, so VARNOKET_VERSION_TEXT has to be a quoted
    // string.
    return QStringLiteral("Varnoket " VARNOKET_VERSION_TEXT);
}
