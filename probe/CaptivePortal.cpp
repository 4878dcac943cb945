// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptivePortal.h"

#include "WebAddress.h"

#include <QCoreApplication>

namespace {

// Constant data, never destroyed: exit() may run while a report still uses it.
constexpr QLatin1String addressPagePath("/Data/IP/ip.asp");

// The login page as it is opened and shown; none unless it is a web address.
QUrl asLoginPage(const QUrl &url)
{
    const QUrl page = WebAddress::withoutUserAndFragment(url);
    return WebAddress::isWebAddress(page) ? page : QUrl();
}

// The text after blanks, byte-order marks and HTML comments.
QStringView afterBlanksAndComments(QStringView text)
{
    for (;;) {
        text = text.trimmed();
        while (text.startsWith(QChar(0xFEFF)))
            text = text.sliced(1).trimmed();
        if (!text.startsWith(QLatin1String("<!--")))
            return text;
        const qsizetype end = text.indexOf(QLatin1String("-->"), 4);
        if (end < 0)
            return QStringView();
        text = text.sliced(end + 3);
    }
}

// An address page is a few characters of text and never markup; a portal
// answers with its page: a document, a prolog, a script, a meta refresh.
bool isSignInPage(const QString &text)
{
    return afterBlanksAndComments(text).startsWith(u'<') || text.contains(QLatin1String("<form"), Qt::CaseInsensitive);
}

// HTML writes & as &amp; in an attribute.
QString unescaped(QStringView value)
{
    QString text = value.toString();
    text.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return text;
}

// One start tag of a page: its name and where its attributes are.
struct Tag
{
    QStringView name;
    QStringView attributes;
};

// The value of an attribute of a tag, unquoted; empty when it has none.
QStringView attribute(QStringView attributes, QLatin1String name)
{
    qsizetype at = 0;
    while (at < attributes.size()) {
        while (at < attributes.size() && (attributes[at].isSpace() || attributes[at] == u'/'))
            ++at;
        const qsizetype nameStart = at;
        while (at < attributes.size() && !attributes[at].isSpace() && attributes[at] != u'=' && attributes[at] != u'/')
            ++at;
        const QStringView found = attributes.sliced(nameStart, at - nameStart);
        while (at < attributes.size() && attributes[at].isSpace())
            ++at;
        QStringView value;
        if (at < attributes.size() && attributes[at] == u'=') {
            ++at;
            while (at < attributes.size() && attributes[at].isSpace())
                ++at;
            if (at < attributes.size() && (attributes[at] == u'"' || attributes[at] == u'\'')) {
                const QChar quote = attributes[at++];
                const qsizetype end = attributes.indexOf(quote, at);
                const qsizetype stop = end < 0 ? attributes.size() : end;
                value = attributes.sliced(at, stop - at);
                at = stop + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < attributes.size() && !attributes[at].isSpace())
                    ++at;
                value = attributes.sliced(valueStart, at - valueStart);
            }
        }
        if (found.compare(name, Qt::CaseInsensitive) == 0)
            return value;
        if (found.isEmpty() && at == nameStart)
            ++at;
    }
    return QStringView();
}

// Where the tag whose text begins at from ends: its ">", one inside a quoted
// attribute value (title="a>b") not counted; -1 when the page ends first.
qsizetype tagEnd(QStringView page, qsizetype from)
{
    bool valueNext = false; // after an "=": a quote there opens a value
    for (qsizetype at = from; at < page.size(); ++at) {
        const QChar c = page[at];
        if (c == u'>')
            return at;
        if (valueNext && (c == u'"' || c == u'\'')) {
            at = page.indexOf(c, at + 1);
            if (at < 0)
                return -1;
            valueNext = false;
        } else if (c == u'=') {
            valueNext = true;
        } else if (!c.isSpace()) {
            valueNext = false;
        }
    }
    return -1;
}

// The page's start tags in order, comments and declarations (a DOCTYPE, a
// prolog) passed over: what they name is no page to open.
template<typename Visit> void forEachTag(QStringView page, Visit visit)
{
    qsizetype at = 0;
    while ((at = page.indexOf(u'<', at)) >= 0) {
        const QStringView rest = page.sliced(at + 1);
        if (rest.startsWith(QLatin1String("!--"))) {
            const qsizetype end = page.indexOf(QLatin1String("-->"), at + 4);
            if (end < 0)
                return;
            at = end + 3;
            continue;
        }
        const qsizetype end = tagEnd(page, at + 1);
        if (end < 0)
            return;
        const QStringView tag = page.sliced(at + 1, end - at - 1);
        at = end + 1;
        if (tag.isEmpty() || !tag.front().isLetter())
            continue;
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !tag[nameEnd].isSpace() && tag[nameEnd] != u'/')
            ++nameEnd;
        if (visit(Tag { tag.first(nameEnd), tag.sliced(nameEnd) }))
            return;
    }
}

// The URL a meta refresh moves on to: "5; url=https://login.example/", or
// one relative to the page's own address ("0; url=/login").
QUrl refreshTarget(QStringView content, const QUrl &pageUrl)
{
    const qsizetype separator = content.indexOf(u';');
    if (separator < 0)
        return QUrl();
    QStringView target = content.sliced(separator + 1).trimmed();
    if (!target.startsWith(QLatin1String("url"), Qt::CaseInsensitive))
        return QUrl();
    target = target.sliced(3).trimmed();
    if (!target.startsWith(u'='))
        return QUrl();
    target = target.sliced(1).trimmed();
    if (target.size() >= 2 && (target.front() == u'"' || target.front() == u'\'') && target.back() == target.front())
        target = target.sliced(1, target.size() - 2);
    if (target.isEmpty())
        return QUrl();
    return pageUrl.resolved(QUrl(unescaped(target), QUrl::StrictMode));
}

// The sign-in page a portal's page (at pageUrl) points at: where its meta
// refresh moves on to, else the first link or form that goes to an absolute
// http or https address. Never an identifier the markup carries (a
// DOCTYPE's, an xmlns).
QUrl loginPageOf(const QString &page, const QUrl &pageUrl)
{
    QUrl refresh;
    QUrl link;
    forEachTag(page, [&](const Tag &tag) {
        if (tag.name.compare(QLatin1String("meta"), Qt::CaseInsensitive) == 0
            && attribute(tag.attributes, QLatin1String("http-equiv"))
                       .compare(QLatin1String("refresh"), Qt::CaseInsensitive)
                   == 0) {
            refresh = asLoginPage(refreshTarget(attribute(tag.attributes, QLatin1String("content")), pageUrl));
            return !refresh.isEmpty();
        }
        if (!link.isEmpty())
            return false;
        QStringView target;
        if (tag.name.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0
            || tag.name.compare(QLatin1String("area"), Qt::CaseInsensitive) == 0)
            target = attribute(tag.attributes, QLatin1String("href"));
        else if (tag.name.compare(QLatin1String("form"), Qt::CaseInsensitive) == 0)
            target = attribute(tag.attributes, QLatin1String("action"));
        if (!target.isEmpty())
            link = asLoginPage(QUrl(unescaped(target.trimmed()), QUrl::StrictMode));
        return false;
    });
    return refresh.isEmpty() ? link : refresh;
}

} // namespace

CaptivePortal::CaptivePortal(const QUrl &loginPage)
    : m_loginPage(loginPage)
{ }

bool CaptivePortal::isFollowed(const QUrl &first, const QUrl &to)
{
    return to.host().compare(first.host(), Qt::CaseInsensitive) == 0 || to.path() == addressPagePath;
}

std::optional<CaptivePortal> CaptivePortal::recognise(const HttpAnswer &answer)
{
    if (!answer.redirectNotFollowed.isEmpty())
        return CaptivePortal(asLoginPage(answer.redirectNotFollowed));
    if (answer.status == 511)
        return CaptivePortal(loginPageOf(answer.text, answer.url));
    if (answer.status >= 200 && answer.status < 300 && isSignInPage(answer.text))
        return CaptivePortal(loginPageOf(answer.text, answer.url));
    return std::nullopt;
}

QString CaptivePortal::reportText() const
{
    const QString sentence = QCoreApplication::translate("Report", "此网络要求先登录");
    if (m_loginPage.isEmpty())
        return sentence;
    // The host as ASCII (an international name in its xn-- form): nothing a
    // portal names can look like another host.
    return sentence + QStringLiteral(" (") + m_loginPage.host(QUrl::EncodeUnicode) + u')';
}
