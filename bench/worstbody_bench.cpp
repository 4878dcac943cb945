// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The worst answers the program accepts, shown in its window: for each shape of
// body at the size bound, the time from the server's last byte to the finished
// report, and then the longest the window takes to answer a key. Medians over
// repeated runs. Run under an X server (scripts/bench.sh uses Xvfb).

#include "FaultServer.h"
#include "HttpGet.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "ReportMemo.h"
#include "StyleManager.h"
#include "Unit1.h"

#include <QApplication>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A floating-point count keeps the fraction, so 1500 µs give 1.5 and not 1.
double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Sorts its own copy, so the caller's order stays as it was. values must not be empty. The 11 runs
// below give index 5, the true middle; an even count would give the upper of the two middle
// values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The length is counted in bytes of the encoded body, not in characters, so it also holds for the
// multi-byte shapes.
QByteArray answer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A body of exactly bytes bytes, repeating unit.
QByteArray filled(const QByteArray &unit, qsizetype bytes)
{
    // Only whole units are repeated and the rest is filled with x, so no multi-byte character is
    // cut off at the end: 100 bytes of a 3-byte unit are 33 units and one x.
    QByteArray body = unit.repeated(bytes / unit.size());
    return body + QByteArray(bytes - body.size(), 'x');
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    StyleManager::TrySetStyle(QStringLiteral("Tablet Light"), false);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the window was never shown (is DISPLAY set?)");

    const qsizetype bound = HttpLimits().maxBodyBytes;
    // Every body is exactly bound bytes long; the combining marks get one byte less to make room
    // for their letter.
    const struct
    {
        const char *shape;
        QByteArray body;
    } shapes[] = {
        { "one unbroken line of letters", filled("x", bound) },
        { "one letter under combining marks", "a" + filled("\xCC\x81", bound - 1) },
        { "line breaks only", filled("\n", bound) },
        { "Chinese text", filled("\xE5\xA4\x96", bound) },
        { "addresses and blanks", filled("203.0.113.7 ", bound) },
    };
    // A fixed answer in place of the real connection query keeps that lookup's time out of the
    // figures.
    const ConnectionQuery lan = [](QString &word, const QString &) {
        word = QStringLiteral("LAN");
        return true;
    };
    const int keys[] = { Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_A, Qt::Key_Backspace };

    QTextStream out(stdout);
    out << "Bodies of " << bound << " bytes (the size bound), in the window's report view:" << Qt::endl
        << Qt::endl
        << "| body | last byte to finished report (median) | longest key afterwards (median) |" << Qt::endl
        << "| --- | --- | --- |" << Qt::endl;
    for (const auto &shape : shapes) {
        std::vector<double> reports, stalls;
        for (int run = 0; run < 11; ++run) {
            // Declared before the server, so that it outlives the script step that writes to it by
            // reference. It holds the clock's bare tick count, which is made a time point again
            // below.
            std::atomic<Clock::rep> lastByte { 0 };
            const FaultServer server({ FaultServer::send(answer(shape.body)), FaultServer::call([&] {
                                           lastByte = Clock::now().time_since_epoch().count();
                                       }) });
            // Called directly on this thread, so the report has ended when the next line reads the
            // clock.
            NetworkReport(*form.Memo1, *form.IdIPWatch1, server.host(), lan);
            const Clock::time_point written = Clock::now();
            reports.push_back(milliseconds(written - Clock::time_point(Clock::duration(lastByte.load()))));

            // Work the report left queued for the event loop counts towards the first key, as no
            // events are processed in between.
            double longest = 0;
            for (int key : keys) {
                const Clock::time_point start = Clock::now();
                QTest::keyClick(form.Memo1, Qt::Key(key));
                // Paints at once instead of queueing it, so the key's time includes drawing its
                // result.
                form.Memo1->viewport()->repaint();
                QCoreApplication::processEvents();
                longest = std::max(longest, milliseconds(Clock::now() - start));
            }
            stalls.push_back(longest);
        }
        out << "| " << shape.shape << " | " << QString::number(median(reports), 'f', 1) << " ms | "
            << QString::number(median(stalls), 'f', 1) << " ms |" << Qt::endl;
    }
    return 0;
}
