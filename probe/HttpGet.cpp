#include "HttpGet.h"

#include "Error.h"
#include "SystemProxy.h"
#include "UniqueHandle.h"

#include <QByteArrayList>

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>

using CurlEasy = UniqueHandle<CURL, curl_easy_cleanup>;

namespace {

QString trimmedMessage(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last.unicode() > ' ' && last != u'.' && last.category() != QChar::Other_Control)
            break;
        text.chop(1);
    }
    return text;
}

QString transferFailure(const char *detail, CURLcode code)
{
    return failureMessage(QString::fromUtf8(detail), QString::fromUtf8(curl_easy_strerror(code)), quint32(code));
}

struct Transfer
{
    QByteArray body;
    qsizetype maxBodyBytes = 0;
    bool tooLarge = false;
};

size_t appendBody(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t bytes = size * count;
    if (transfer->body.size() + qsizetype(bytes) > transfer->maxBodyBytes) {
        transfer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

template<typename Value> void setOption(CURL *curl, CURLoption option, Value value)
{
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK)
        throw Error(transferFailure("", code));
}

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray value = trimmed.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// Sites label GBK pages gb2312; GB18030 is the superset that reads them all.
QByteArray iconvName(const QByteArray &charset)
{
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk")
        return "GB18030";
    return charset;
}

// Converts with iconv, replacing each byte it cannot read with U+FFFD.
bool decodeWithIconv(const QByteArray &bytes, const QByteArray &charset, QString &text)
{
    const iconv_t converter = iconv_open("UTF-8", iconvName(charset).constData());
    if (converter == iconv_t(-1))
        return false;
    const UniqueHandle<void, iconv_close> closer(converter);

    static const QByteArray replacement = QString(QChar::ReplacementCharacter).toUtf8();
    QByteArray utf8;
    QByteArray chunk(4096, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *out = chunk.data();
        size_t outLeft = size_t(chunk.size());
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk.constData(), chunk.size() - qsizetype(outLeft));
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        // EILSEQ: a byte that is no character; EINVAL: a character cut off at the end.
        utf8.append(replacement);
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    text = QString::fromUtf8(utf8);
    return true;
}

} // namespace

QString failureMessage(const QString &detail, const QString &codeDescription, quint32 code)
{
    if (QString message = trimmedMessage(detail); !message.isEmpty())
        return message;
    if (QString message = trimmedMessage(codeDescription); !message.isEmpty())
        return message;
    return QStringLiteral("OLE error %1").arg(QString::number(code, 16).toUpper().rightJustified(8, u'0'));
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const struct
    {
        QByteArray mark;
        QByteArray charset;
    } byteOrderMarks[] = {
        { QByteArrayLiteral("\xEF\xBB\xBF"), "utf-8" },
        { QByteArrayLiteral("\xFF\xFE"), "utf-16le" },
        { QByteArrayLiteral("\xFE\xFF"), "utf-16be" },
    };
    QByteArray charset = charsetOf(contentType);
    QByteArray bytes = body;
    for (const auto &bom : byteOrderMarks) {
        if (body.startsWith(bom.mark)) {
            charset = bom.charset;
            bytes = body.mid(bom.mark.size());
            break;
        }
    }

    QString text;
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8" || !decodeWithIconv(bytes, charset, text))
        text = QString::fromUtf8(bytes);
    return text;
}

QString HttpGetText(const QString &url, const HttpLimits &limits)
{
    const CurlEasy curl(curl_easy_init());
    if (!curl) {
        throw Error(QStringLiteral("%1, ClassID: %2")
                        .arg(transferFailure("", CURLE_FAILED_INIT), QStringLiteral("{libcurl easy handle}")));
    }

    const QByteArray address = url.toUtf8();
    // The same answer that set the Proxy bit of the report; empty forces a direct
    // connection even when the environment names a proxy.
    const QByteArray proxy = SystemProxy::forUrl(url).toUtf8();
    Transfer transfer;
    transfer.maxBodyBytes = limits.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    setOption(curl.get(), CURLOPT_URL, address.constData());
    setOption(curl.get(), CURLOPT_PROXY, proxy.constData());
    setOption(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    setOption(curl.get(), CURLOPT_WRITEDATA, &transfer);
    // Signals would reach the GUI thread; the threaded resolver keeps the limits without them.
    setOption(curl.get(), CURLOPT_NOSIGNAL, 1L);
    setOption(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    setOption(curl.get(), CURLOPT_TIMEOUT_MS, long(limits.total.count()));
    setOption(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    setOption(curl.get(), CURLOPT_MAXREDIRS, limits.maxRedirects);
    // Only the web: no file://, ftp:// or anything else, first request or redirect.
    setOption(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    const CURLcode code = curl_easy_perform(curl.get());
    if (transfer.tooLarge) {
        throw Error(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(limits.maxBodyBytes));
    }
    if (code != CURLE_OK)
        throw Error(transferFailure(errorBuffer, code));

    const char *contentType = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
    return decodeBody(transfer.body, QByteArray(contentType));
}
