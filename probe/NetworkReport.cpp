// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkReport.h"

#include "CaptivePortal.h"
#include "ConnectionType.h"
#include "Error.h"
#include "HttpGet.h"
#include "KernelNetwork.h"
#include "LocalAddress.h"
#include "ReportRun.h"
#include "ReportFacts.h"
#include "ReportView.h"
#include "SystemProxy.h"

#include <QCoreApplication>

#include <optional>

namespace {

bool isBidiControl(uint c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The page's text as its line shows it. A site could reorder what the line
// shows with bidi controls (make 10.1.2.3 read 3.2.1.01), and the view takes
// noncharacters for markers of its own (U+FDD0 breaks a line); each of those
// shows as U+FFFD instead, so the line reads what was sent, in that order.
QString asShown(const QString &text)
{
    QList<uint> characters = text.toUcs4();
    bool replaced = false;
    for (uint &c : characters) {
        if (isBidiControl(c) || QChar::isNonCharacter(c)) {
            c = QChar::ReplacementCharacter;
            replaced = true;
        }
    }
    if (!replaced)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), characters.size());
}

} // namespace

void NetworkReport(ReportView &view, const LocalAddress &localAddress, const QString &siteHost,
                   const ConnectionQuery &connectionType, const HttpLimits &limits)
{
    ReportRun run(limits);
    NetworkReport(view, localAddress, siteHost, connectionType, run);
}

void NetworkReport(ReportView &view, const LocalAddress &localAddress, const QString &siteHost,
                   const ConnectionQuery &connectionType, ReportRun &run)
{
    view.clearReport();
    // Each line, and what it says for programs to read.
    ReportFacts facts;
    const auto addLine = [&](const QString &text) {
        view.addLine(text);
        view.factsChanged(facts);
    };
    addLine(QCoreApplication::translate("Report", "请稍候正在分析网络..."));

    const QString url = addressReportUrl(siteHost);
    QString word;
    // libproxy looks while the kernel is asked, for the address line too; the
    // mode line waits for libproxy. The address line, or its failure, comes
    // where it always has: after the mode line.
    std::optional<QString> localIp;
    std::optional<Error> localIpFailure;
    if (!connectionType) {
        run.beginProxyLookup(url);
        // The first report starts the helper here and loads libcurl while it
        // looks: an idle window holds neither. A library that cannot be
        // loaded fails the fetch, with its reason.
        try {
            prepareHttpGet();
        } catch (const Error &) {
        }
        try {
            localIp = localAddress.LocalIP(run.kernel());
        } catch (const Error &failure) {
            localIpFailure = failure;
        }
    }
    const bool connected = connectionType ? connectionType(word, url) : GetConnectionType(word, url, run);
    if (!connected) {
        // The kernel's lists could not all be read: "not connected" would
        // rest on half of them.
        if (localIpFailure)
            throw *localIpFailure;
        addLine(QCoreApplication::translate("Report", "没有连接网络."));
        return;
    }
    facts.connected = true;
    // One answer, counted as IPv4's unless the machine has IPv6 alone.
    const AddressFamilies present = run.presentFamilies();
    std::optional<QString> &publicAnswer = present.ipv6 && !present.ipv4 ? facts.publicIPv6 : facts.publicIPv4;

    // Constant data, never destroyed: exit() may run while a report still reads it.
    static constexpr struct
    {
        const char *word;
        const char *modeLine; // UTF-8, translated where it is shown
    } modes[] = {
        { "Modem", QT_TRANSLATE_NOOP("Report", "ADSL Modem 网模式.") },
        { "LAN", QT_TRANSLATE_NOOP("Report", "LAN 局域网模式.") },
        { "Proxy", QT_TRANSLATE_NOOP("Report", "Proxy 代理上网模式.") },
        { "Busy", QT_TRANSLATE_NOOP("Report", "Busy 繁忙,无法判断.") },
    };
    for (const auto &mode : modes) {
        if (word != QLatin1String(mode.word))
            continue;
        facts.mode = word;
        addLine(QCoreApplication::translate("Report", mode.modeLine));
        run.throwIfCancelled();
        if (localIpFailure)
            throw *localIpFailure;
        facts.localAddress = localIp ? *localIp : localAddress.LocalIP();
        addLine(QCoreApplication::translate("Report", "本机IP:") + *facts.localAddress);
        const HttpAnswer answer = HttpGet(url, run, CaptivePortal::isFollowed);
        if (const auto portal = CaptivePortal::recognise(answer)) {
            // Nothing of the portal's page is shown: it is no address.
            facts.signInRequired = true;
            facts.loginPage = portal->loginPage();
            addLine(QCoreApplication::translate("Report", "外网IP:") + portal->reportText());
            view.signInRequired(portal->loginPage());
        } else {
            if (answer.tooLarge)
                throw answerTooLarge(url, run.limits());
            publicAnswer = asShown(answer.text);
            addLine(QCoreApplication::translate("Report", "外网IP:") + *publicAnswer);
        }
    }
}

void prepareReportThread(const QString &siteHost)
{
    // What the first report would otherwise do for the first time, at a cost
    // of its own: starting the helper first, whose lookup then runs beside
    // the rest; loading libcurl and all it links (a few milliseconds), the
    // handle that this thread's fetches share, and a first reading of the
    // kernel's lists, which asks nothing of the network. Here, not on the
    // window's thread: starting a process holds its caller until the new
    // program is loaded, which a busy machine can make long.
    // Nothing may leave the report's thread, which this runs on: it would
    // end the program.
    try {
        SystemProxy::prepare(addressReportUrl(siteHost));
    } catch (...) {
        // The first lookup tries again, and says why it cannot.
    }
    try {
        prepareHttpGet();
    } catch (...) {
        // The first fetch tries again, and says why it cannot.
    }
    try {
        const KernelNetwork kernel;
        kernel.defaultRouteLinks();
        kernel.firstIPv4Address();
    } catch (...) {
        // The report asks again, and says why it cannot.
    }
}
