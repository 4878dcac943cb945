// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CharsetDecoder.h"

#include <QtEndian>

#include <windows.h>

namespace {

constexpr UINT gb18030Page = 54936;
constexpr UINT gbkPage = 936;

// The Windows code page of a charset label; 0 when Windows has none.
UINT codePage(const QByteArray &charset)
{
    // Sites label GBK pages gb2312; GB18030 is the superset that reads them all.
    static constexpr struct
    {
        const char *label;
        UINT codePage;
    } pages[] = {
        { "gb2312", 54936 },       { "gbk", 54936 },        { "x-gbk", 54936 },       { "gb18030", 54936 },
        { "cp936", 54936 },        { "big5", 950 },         { "big5-hkscs", 950 },    { "cp950", 950 },
        { "shift_jis", 932 },      { "shift-jis", 932 },    { "sjis", 932 },          { "windows-31j", 932 },
        { "cp932", 932 },          { "euc-jp", 20932 },     { "euc-kr", 949 },        { "cp949", 949 },
        { "ks_c_5601-1987", 949 }, { "koi8-r", 20866 },     { "koi8-u", 21866 },      { "us-ascii", 20127 },
        { "ascii", 20127 },        { "ibm866", 866 },       { "cp866", 866 },         { "windows-874", 874 },
        { "iso-8859-1", 28591 },   { "latin1", 28591 },     { "iso-8859-2", 28592 },  { "iso-8859-3", 28593 },
        { "iso-8859-4", 28594 },   { "iso-8859-5", 28595 }, { "iso-8859-6", 28596 },  { "iso-8859-7", 28597 },
        { "iso-8859-8", 28598 },   { "iso-8859-9", 28599 }, { "iso-8859-13", 28603 }, { "iso-8859-15", 28605 },
    };
    for (const auto &page : pages) {
        if (charset == page.label)
            return page.codePage;
    }
    // windows-1250 ... windows-1258, also as cp1250 ...
    for (const char *prefix : { "windows-", "cp" }) {
        if (charset.startsWith(prefix)) {
            bool isNumber = false;
            const UINT number = charset.mid(qsizetype(qstrlen(prefix))).toUInt(&isNumber);
            if (isNumber && number >= 1250 && number <= 1258)
                return number;
        }
    }
    return 0;
}

// A byte that the code page reads as a character where iconv finds none:
// the C1 controls that the windows-125x and windows-874 pages give for the
// bytes they do not define, and the single bytes 0x80 and 0xff that the GBK
// page reads (as U+20AC and U+F8F5) for GB18030, which has neither.
bool isUndefinedByte(char byte, const wchar_t *out, int written, UINT page)
{
    if (written != 1)
        return false;
    if (page == gbkPage)
        return uchar(byte) == 0x80 || uchar(byte) == 0xff;
    const bool singleByteWindowsPage = page == 874 || (page >= 1250 && page <= 1258);
    return singleByteWindowsPage && out[0] >= 0x80 && out[0] <= 0x9f;
}

// A character of a multibyte page cut off by the end of the text: the
// start of one, with nothing wrong before the end. GBK labels are read as
// GB18030, as on Linux: a lead byte, then a digit for its four-byte form.
bool isCutOff(QByteArrayView rest, UINT page)
{
    const auto byteIn = [&](qsizetype i, uchar low, uchar high) {
        return uchar(rest[i]) >= low && uchar(rest[i]) <= high;
    };
    if (page == gb18030Page || page == gbkPage) {
        if (rest.size() >= 4 || !byteIn(0, 0x81, 0xfe))
            return false;
        return rest.size() == 1 || (byteIn(1, 0x30, 0x39) && (rest.size() == 2 || byteIn(2, 0x81, 0xfe)));
    }
    if (page == 950 || page == 949 || page == 932)
        return rest.size() == 1 && IsDBCSLeadByteEx(page, BYTE(rest[0]));
    if (page == 20932)
        return rest.size() == 1 && byteIn(0, 0x8e, 0xfe);
    return false;
}

// Decodes with the code page, a character at a time, so that each byte that
// begins no character becomes one U+FFFD and what follows is read in step.
QString decodeCodePage(QByteArrayView bytes, UINT page)
{
    QString text;
    text.reserve(bytes.size());
    wchar_t out[4];
    for (qsizetype at = 0; at < bytes.size();) {
        int taken = 0;
        int written = 0;
        // GB18030's longest character is four bytes.
        for (int length = 1; length <= 4 && at + length <= bytes.size(); ++length) {
            written = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + at, length, out, 4);
            if (written > 0) {
                taken = length;
                break;
            }
        }
        if (taken > 0 && !(taken == 1 && isUndefinedByte(bytes[at], out, written, page))) {
            text.append(QString::fromWCharArray(out, written));
            at += taken;
            continue;
        }
        text.append(QChar::ReplacementCharacter);
        if (taken == 0 && isCutOff(bytes.sliced(at), page))
            break;
        at += taken ? taken : 1;
    }
    return text;
}

// UTF-16 and UTF-32 by their code units, in the byte order given: a lone
// surrogate, or a unit that is no character, becomes U+FFFD and is stepped
// over whole.
QString decodeUnits(QByteArrayView bytes, int unitSize, bool bigEndian)
{
    QString text;
    const auto unitAt = [&](qsizetype at) -> char32_t {
        const uchar *p = reinterpret_cast<const uchar *>(bytes.data()) + at;
        if (unitSize == 2)
            return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    qsizetype at = 0;
    for (; at + unitSize <= bytes.size(); at += unitSize) {
        const char32_t unit = unitAt(at);
        if (unitSize == 2 && QChar::isHighSurrogate(unit) && at + 2 * unitSize <= bytes.size()
            && QChar::isLowSurrogate(unitAt(at + unitSize))) {
            text.append(QChar(char16_t(unit)));
            text.append(QChar(char16_t(unitAt(at + unitSize))));
            at += unitSize;
        } else if (QChar::isSurrogate(unit) || unit > 0x10ffff) {
            text.append(QChar::ReplacementCharacter);
        } else if (QChar::requiresSurrogates(unit)) {
            text.append(QChar(QChar::highSurrogate(unit)));
            text.append(QChar(QChar::lowSurrogate(unit)));
        } else {
            // Not QString::fromUcs4, which takes a U+FEFF at its start for a
            // byte-order mark and drops it: here every unit is text.
            text.append(QChar(char16_t(unit)));
        }
    }
    if (at < bytes.size())
        text.append(QChar::ReplacementCharacter);
    return text;
}

// Wine's code page 54936 converts nothing; its GBK page (936) then reads
// what sites label gb2312 and gbk, all but GB18030's four-byte characters.
bool decodesGb18030()
{
    static const bool decodes = [] {
        wchar_t out[2] = {};
        return MultiByteToWideChar(gb18030Page, MB_ERR_INVALID_CHARS, "\x81\x30\x81\x30", 4, out, 2) == 1
               && out[0] == 0x80;
    }();
    return decodes;
}

} // namespace

bool decodeCharset(QByteArrayView bytes, const QByteArray &charset, QString &text)
{
    // The labels iconv reads as UTF-16 and UTF-32, and the byte order it
    // takes for each where the label names none.
    static constexpr struct
    {
        const char *label;
        int unitSize;
        bool bigEndian;
    } unitEncodings[] = {
        { "utf-16le", 2, false },      { "utf-16be", 2, true },   { "utf-16", 2, true },   { "unicode", 2, false },
        { "unicodelittle", 2, false }, { "unicodebig", 2, true }, { "ucs-2", 2, false },   { "ucs-2le", 2, false },
        { "ucs-2be", 2, true },        { "utf-32le", 4, false },  { "utf-32be", 4, true }, { "utf-32", 4, false },
        { "ucs-4", 4, true },          { "ucs-4le", 4, false },   { "ucs-4be", 4, true },
    };
    for (const auto &encoding : unitEncodings) {
        if (charset == encoding.label) {
            text = decodeUnits(bytes, encoding.unitSize, encoding.bigEndian);
            return true;
        }
    }
    UINT page = codePage(charset);
    if (page == gb18030Page && !decodesGb18030())
        page = gbkPage;
    if (page == 0 || !IsValidCodePage(page))
        return false;
    text = decodeCodePage(bytes, page);
    return true;
}
