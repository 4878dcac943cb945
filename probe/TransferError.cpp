// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TransferError.h"

#include "CurlLibrary.h"
#include "HttpGet.h"

#include <QCoreApplication>

namespace {

// Turns a failed libcurl transfer into an Error that pairs a translated sentence with an English
// detail. failure() first picks out the cases that get wording of their own, and leaves the rest
// to sentence() and curlDetail(). The latter goes through failureMessage(), which takes the first
// text that still has something in it once trimmedMessage() has cut its end. No state is kept
// between calls, so they may come in any order.
QString trimmedMessage(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        // The category test catches control characters above the space, such as DEL. "Timed out. "
        // followed by a line break becomes "Timed out"; a text of nothing but such characters
        // comes back empty, which failureMessage() takes as no message.
        if (last.unicode() > ' ' && last != u'.' && last.category() != QChar::Other_Control)
            break;
        text.chop(1);
    }
    return text;
}

// A bound as people say it: "30 s", "500 ms".
QString spoken(std::chrono::milliseconds bound)
{
    // Only whole seconds are shortened: 30000 gives "30 s", 1500 stays "1500 ms".
    if (bound.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(bound.count() / 1000);
    return QStringLiteral("%1 ms").arg(bound.count());
}

} // namespace

namespace TransferError {

QString sentence(CURLcode code, bool viaProxy)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QCoreApplication::translate("Report", "无法解析网站的域名");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QCoreApplication::translate("Report", "无法解析代理服务器的域名");
    case CURLE_COULDNT_CONNECT:
        // libcurl gives the same code whichever end refused, so viaProxy decides which one the
        // user is told of.
        return viaProxy ? QCoreApplication::translate("Report", "无法连接代理服务器")
                        : QCoreApplication::translate("Report", "无法连接网站");
    case CURLE_OPERATION_TIMEDOUT:
        return viaProxy ? QCoreApplication::translate("Report", "连接代理服务器超时")
                        : QCoreApplication::translate("Report", "连接网站超时");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return QCoreApplication::translate("Report", "与网站的连接被中断");
    case CURLE_GOT_NOTHING:
        return QCoreApplication::translate("Report", "网站没有回答就断开了连接");
    case CURLE_PROXY:
        return QCoreApplication::translate("Report", "代理服务器没有转发请求");
    case CURLE_TOO_MANY_REDIRECTS:
        return QCoreApplication::translate("Report", "网站的重定向次数过多");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QCoreApplication::translate("Report", "网址使用了不允许的协议");
    case CURLE_URL_MALFORMAT:
        return QCoreApplication::translate("Report", "网址格式错误");
    default:
        // Codes without a sentence of their own share this one; the detail beside it still tells
        // them apart.
        return QCoreApplication::translate("Report", "无法取得网站的回答");
    }
}

QString curlDetail(const char *detail, CURLcode code)
{
    return failureMessage(QString::fromUtf8(detail), QString::fromUtf8(CurlLibrary::instance().easy_strerror(code)),
                          quint32(code));
}

Error failure(const QString &url, bool tooLarge, bool inHeaders, bool requestSent, const char *detail, CURLcode code,
              const HttpLimits &limits, std::chrono::steady_clock::duration elapsed, bool viaProxy)
{
    if (tooLarge)
        return answerTooLarge(url, limits);
    // The whole fetch ran out of time. libcurl's message would time only the
    // last hop of a redirect chain; its clock rounds down to the millisecond.
    if (code == CURLE_OPERATION_TIMEDOUT && elapsed + std::chrono::milliseconds(20) >= limits.total)
        return Error(QCoreApplication::translate("Report", "没有在限定的时间内收到网站的完整回答"),
                     QStringLiteral("No complete answer from %1 within %2, the longest a fetch may take")
                         .arg(url, spoken(limits.total)));
    // libcurl 7.88 refuses an overlong header line as if memory had run out, and says nothing.
    if (code == CURLE_OUT_OF_MEMORY && !*detail && inHeaders)
        return Error(QCoreApplication::translate("Report", "网站回答的头部过长"),
                     QStringLiteral("The answer of %1 has a header line longer than 100 KiB").arg(url));
    // libcurl says "unsupported protocol" also of an answer it cannot read
    // (a status line of HTTP/9.9, a status that is no number, no status
    // line at all): the site's fault, not the address's.
    if ((code == CURLE_UNSUPPORTED_PROTOCOL && requestSent) || code == CURLE_WEIRD_SERVER_REPLY)
        return Error(QCoreApplication::translate("Report", "网站的回答不是有效的 HTTP 回答"), curlDetail(detail, code));
    return Error(sentence(code, viaProxy), curlDetail(detail, code));
}

Error notInTime(const QString &url, std::chrono::milliseconds grace)
{
    return Error(QCoreApplication::translate("Report", "网站没有及时回答"),
                 QStringLiteral("No answer from %1 over this address family within %2 of the other's")
                     .arg(url, spoken(grace)));
}

} // namespace TransferError

Error answerTooLarge(const QString &url, const HttpLimits &limits)
{
    return Error(QCoreApplication::translate("Report", "网站的回答太大"),
                 QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(limits.maxBodyBytes));
}

QString failureMessage(const QString &detail, const QString &codeDescription, quint32 code)
{
    if (QString message = trimmedMessage(detail); !message.isEmpty())
        return message;
    if (QString message = trimmedMessage(codeDescription); !message.isEmpty())
        return message;
    // Reached when both texts trim to nothing. The code is padded to eight digits, the most 32
    // bits can need: 28 gives "0000001C".
    return QStringLiteral("OLE error %1").arg(QString::number(code, 16).toUpper().rightJustified(8, u'0'));
}
