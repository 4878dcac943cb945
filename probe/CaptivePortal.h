// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HttpGet.h"

#include <QString>
#include <QUrl>

#include <optional>

// A network that holds every web request until its user signs in (hotels,
// trains, guest networks), told from the address page's answer. The rules are
// conservative: whatever the site itself may answer is shown as today, and
// only what an address page never is counts as a sign-in page.
class CaptivePortal
{
public:
    // Whether a redirect of the address page is followed: not one to another
    // host than the site first asked and another page, which is a sign-in
    // page, not the site moved.
    static bool isFollowed(const QUrl &first, const QUrl &to);

    // The portal that answered in place of the site, if the answer says so: an
    // unfollowed redirect (its target is the sign-in page), 511 Network
    // Authentication Required, or a 2xx answer that is markup (after blanks
    // and comments it begins with "<") or holds a form; for the last two, the
    // sign-in page is where the page's meta refresh (read against the page's
    // own address), else its first absolute http or https link or form, goes. Judged on the body's first bytes
    // when it was larger than the bound.
    static std::optional<CaptivePortal> recognise(const HttpAnswer &answer);

    // The sign-in page, when the portal named one: http or https only,
    // without a user part or fragment.
    QUrl loginPage() const { return m_loginPage; }
    // What the report's public address line says instead of an address.
    QString reportText() const;

private:
    explicit CaptivePortal(const QUrl &loginPage);

    QUrl m_loginPage;
};
