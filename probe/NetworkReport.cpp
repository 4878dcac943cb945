// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkReport.h"

#include "CaptivePortal.h"
#include "ConnectionType.h"
#include "Error.h"
#include "HttpGet.h"
#include "LocalAddress.h"
#include "NetworkSystem.h"
#include "ReportFacts.h"
#include "ReportRun.h"
#include "ReportView.h"
#include "SystemProxy.h"
#include "TransferError.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <vector>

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

// The family of an address literal as QUrl gives a host; none for a name.
// An IPv6 one is the only host that holds a colon; an IPv4 one is four
// decimal parts, each as inet_pton() reads it (at most 255, no leading zero).
std::optional<AddressFamily> literalFamily(const QString &host)
{
    if (host.contains(u':'))
        return AddressFamily::IPv6;
    const QStringList parts = host.split(u'.');
    const bool ipv4 = parts.size() == 4 && std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        bool isNumber = false;
        const uint value = part.toUInt(&isNumber);
        return isNumber && value <= 255 && part == QString::number(value);
    });
    if (ipv4)
        return AddressFamily::IPv4;
    return std::nullopt;
}

// The families that the address page is asked over, at once: each that the
// machine has, when the site is a name reached directly; an address
// literal's own; else once, over whichever libcurl takes (a proxy reaches
// the site over its own).
std::vector<AddressFamily> familiesToAsk(const QString &url, const AddressFamilies &present, bool throughProxy)
{
    if (throughProxy)
        return { AddressFamily::Any };
    if (const std::optional<AddressFamily> literal = literalFamily(QUrl(url).host()))
        return { *literal };
    std::vector<AddressFamily> families;
    if (present.ipv4)
        families.push_back(AddressFamily::IPv4);
    if (present.ipv6)
        families.push_back(AddressFamily::IPv6);
    if (families.empty())
        families.push_back(AddressFamily::Any);
    return families;
}

// One public address line: the answer as shown, the sign-in page that
// answered instead, or why the family gave neither.
struct PublicLine
{
    AddressFamily family = AddressFamily::IPv4;
    QString shown;
    std::optional<long> status; // of the answer, when there was one
    std::optional<CaptivePortal> portal;
    std::optional<Error> failure;
};

// The public address lines, each labelled by its family: IPv4's first, then
// IPv6's. A family that fails beside one that answers says why on its line;
// when none answers, the report fails with the first line's error. A family
// for which the site's name has no address, beside one that has, has no line.
template<typename AddLine>
void writePublicLines(ReportView &view, ReportFacts &facts, const AddLine &addLine, const QString &url,
                      const AddressFamilies &present, ReportRun &run)
{
    const std::vector<AddressFamily> asked = familiesToAsk(url, present, !run.proxyFor(url).isEmpty());
    std::vector<HttpOutcome> outcomes = HttpGetOverEach(url, run, CaptivePortal::isFollowed, asked);

    std::vector<PublicLine> lines;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const bool otherHasAddress = outcomes.size() == 2 && !outcomes[1 - i].nameHasNoAddress;
        if (outcomes[i].nameHasNoAddress && otherHasAddress)
            continue;
        PublicLine line;
        // Asked over either, through a proxy: the family the machine has.
        line.family = asked[i] != AddressFamily::Any  ? asked[i]
                      : present.ipv6 && !present.ipv4 ? AddressFamily::IPv6
                                                      : AddressFamily::IPv4;
        if (outcomes[i].failure) {
            line.failure = outcomes[i].failure;
        } else {
            const HttpAnswer &answer = *outcomes[i].answer;
            line.status = answer.status;
            line.portal = CaptivePortal::recognise(answer);
            if (!line.portal && answer.tooLarge)
                line.failure = answerTooLarge(url, run.limits());
            else if (!line.portal)
                line.shown = asShown(answer.text);
        }
        lines.push_back(line);
    }
    if (std::all_of(lines.begin(), lines.end(), [](const PublicLine &line) { return line.failure.has_value(); }))
        throw *lines.front().failure;

    std::optional<QUrl> loginPage;
    for (const PublicLine &line : lines) {
        const bool ipv6 = line.family == AddressFamily::IPv6;
        PublicFacts &said = ipv6 ? facts.publicIPv6 : facts.publicIPv4;
        if (line.status)
            said.status = int(*line.status);
        QString text;
        if (line.failure) {
            // The short message, as its box would begin.
            text = line.failure->sentence();
            said.failure = text;
        } else if (line.portal) {
            // Nothing of the portal's page is shown: it is no address.
            text = line.portal->reportText();
            facts.signInRequired = true;
            if (!loginPage) {
                loginPage = line.portal->loginPage();
                facts.loginPage = *loginPage;
            }
        } else {
            // Whatever the status, its body is the line; only a 2xx answer is an address.
            text = line.shown;
            if (*line.status >= 200 && *line.status < 300)
                said.address = text;
        }
        const QString prefix = ipv6 ? QCoreApplication::translate("Report", "外网IPv6:")
                                    : QCoreApplication::translate("Report", "外网IP:");
        addLine(prefix + text);
    }
    if (loginPage)
        view.signInRequired(*loginPage);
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
    // The proxy settings are looked up while the system is asked, for the
    // address line too; the mode line waits for the proxy. The address line, or its failure, comes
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
            localIp = localAddress.LocalIP(run.system());
        } catch (const Error &failure) {
            localIpFailure = failure;
        }
    }
    // GetConnectionType's answer, with the families that the default routes
    // are for; neither when the connection type is given.
    AddressFamilies present;
    bool connected = false;
    if (connectionType) {
        connected = connectionType(word, url);
    } else {
        const ConnectedState state = queryConnectedState(url, run);
        present = state.families;
        connected = connectionTypeFromState(state, word);
        facts.network.emplace();
        facts.network->waysOut = state.waysOut;
        facts.network->families = state.families;
    }
    if (!connected) {
        // The system's lists could not all be read: "not connected" would
        // rest on half of them.
        if (localIpFailure)
            throw *localIpFailure;
        addLine(QCoreApplication::translate("Report", "没有连接网络."));
        return;
    }
    facts.connected = true;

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
        // A machine on IPv6 alone still has an address to show; an IPv4
        // one that reaches nothing (a bridge for containers) is not it.
        if (present.ipv6 && !present.ipv4)
            facts.localAddress = run.system().firstIPv6Address();
        else
            facts.localAddress = localIp ? *localIp : localAddress.LocalIP();
        if (facts.localAddress->isEmpty() && present.ipv6)
            facts.localAddress = run.system().firstIPv6Address();
        if (facts.network)
            facts.network->localAddress = *facts.localAddress;
        addLine(QCoreApplication::translate("Report", "本机IP:") + *facts.localAddress);
        writePublicLines(view, facts, addLine, url, present, run);
    }
}

void prepareReportThread(const QString &siteHost)
{
    // What the first report would otherwise do for the first time, at a cost
    // of its own: starting the helper first, whose lookup then runs beside
    // the rest; loading libcurl and all it links (a few milliseconds), the
    // handle that this thread's fetches share, and a first reading of the
    // system's lists, which asks nothing of the network. Here, not on the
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
        NetworkSystem().prepare();
    } catch (...) {
        // The report asks again, and says why it cannot.
    }
}
