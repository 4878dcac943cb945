// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemProxy.h"

#include "Error.h"
#include "UniqueHandle.h"

#include <proxy.h>

using ProxyFactory = UniqueHandle<pxProxyFactory, px_proxy_factory_free>;
using ProxyList = UniqueHandle<char *, px_proxy_factory_free_proxies>;

namespace {

SystemProxy::SameAnswer *current = nullptr; // the GUI thread's

} // namespace

SystemProxy::SameAnswer::SameAnswer()
    : m_outer(current)
{
    current = this;
}

SystemProxy::SameAnswer::~SameAnswer()
{
    current = m_outer;
}

QString SystemProxy::forUrl(const QString &url)
{
    if (!current)
        return ask(url);
    if (const auto known = current->m_answers.constFind(url); known != current->m_answers.cend())
        return *known;
    const QString answer = ask(url);
    current->m_answers.insert(url, answer);
    return answer;
}

QString SystemProxy::ask(const QString &url)
{
    // One factory for the whole run: it reads the settings afresh on every
    // question, and a desktop plugin may keep a helper process to watch them.
    static const ProxyFactory factory(px_proxy_factory_new());
    if (!factory)
        throw Error(QStringLiteral("无法读取代理设置"), QStringLiteral("Cannot read the proxy settings"));
    const ProxyList proxies(px_proxy_factory_get_proxies(factory.get(), url.toUtf8().constData()));
    if (!proxies || !proxies.get()[0])
        throw Error(QStringLiteral("无法读取代理设置"), QStringLiteral("Cannot find the proxy for %1").arg(url));

    // libproxy lists the ways to try in order; libcurl takes one, so the first wins.
    const QString first = QString::fromUtf8(proxies.get()[0]);
    if (first == QLatin1String("direct://"))
        return {};
    // libproxy's plain "socks" is SOCKS version 5; libcurl wants the version named.
    if (first.startsWith(QLatin1String("socks://")))
        return QStringLiteral("socks5://") + first.mid(8);
    return first;
}
