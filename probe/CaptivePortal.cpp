// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptivePortal.h"

#include <QRegularExpression>

namespace {

const QString addressPagePath = QStringLiteral("/Data/IP/ip.asp");

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// An address page is a few characters of text; a portal answers with its page.
bool isSignInPage(const QString &text)
{
    const QStringView start = QStringView(text).trimmed();
    return start.startsWith(QLatin1String("<!DOCTYPE html"), Qt::CaseInsensitive)
           || start.startsWith(QLatin1String("<html"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("<form"), Qt::CaseInsensitive);
}

// The first http or https address in a page, as a link or as text.
QUrl firstWebAddress(const QString &text)
{
    static const QRegularExpression address(QStringLiteral(R"(https?://[^\s"'<>]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = address.match(text);
    if (!match.hasMatch())
        return {};
    // In an attribute, HTML writes & as &amp;.
    QString found = match.captured();
    found.replace(QLatin1String("&amp;"), QLatin1String("&"));
    const QUrl url(found, QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl();
}

} // namespace

CaptivePortal::CaptivePortal(const QUrl &loginPage)
    : m_loginPage(loginPage)
{ }

bool CaptivePortal::isFollowed(const QUrl &from, const QUrl &to)
{
    // Another protocol is refused by the fetch itself, not taken for a portal.
    if (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))
        return true;
    return to.host().compare(from.host(), Qt::CaseInsensitive) == 0 || to.path() == addressPagePath;
}

std::optional<CaptivePortal> CaptivePortal::recognise(const HttpAnswer &answer)
{
    if (!answer.redirectNotFollowed.isEmpty())
        return CaptivePortal(isWebAddress(answer.redirectNotFollowed) ? answer.redirectNotFollowed : QUrl());
    if (answer.status == 511)
        return CaptivePortal(firstWebAddress(answer.text));
    if (answer.status >= 200 && answer.status < 300 && isSignInPage(answer.text))
        return CaptivePortal(QUrl());
    return std::nullopt;
}

QString CaptivePortal::reportText() const
{
    const QString sentence = QStringLiteral("此网络要求先登录");
    if (m_loginPage.isEmpty())
        return sentence;
    // The host as ASCII (an international name in its xn-- form): nothing a
    // portal names can look like another host.
    return sentence + QStringLiteral(" (") + m_loginPage.host(QUrl::EncodeUnicode) + u')';
}
