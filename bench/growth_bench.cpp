// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether anything grows from press to press: the window's resident memory
// and the proxy settings' helper's after 100 reports, against theirs after
// the first, in one run. Run under an X server (scripts/bench.sh uses Xvfb),
// in a network namespace with a local network, as the tests make one.

#include "IsolatedNetwork.h"
#include "NginxSite.h"
#include "ProcessStatus.h"
#include "ReportJob.h"
#include "ReportMemo.h"
#include "StyleManager.h"
#include "Unit1.h"
#include "WindowOnLan.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

#include <unistd.h>

namespace {

long residentKilobytes(const QString &pid)
{
    return ProcessStatus::kilobytes(pid, "VmRSS");
}

// The running helper, a child of this process.
QString helperPid()
{
    return ProcessStatus::liveDescendants({ QStringLiteral("varnoket-proxy") }).value(0).section(u' ', 1);
}

void press(TForm1 &form)
{
    QSignalSpy finished(form.Report, &ReportJob::finished);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!finished.wait(20'000))
        qFatal("the report did not end within 20 s");
    if (form.Memo1->toPlainText().count(u'\n') != 3)
        qFatal("the report was not a whole one");
}

QString mebibytes(long kilobytes)
{
    return QStringLiteral("%1 MiB").arg(double(kilobytes) / 1024, 0, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    NginxSite site;
    enterLanWithSite(site);

    TForm1 form(site.host());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the window was never shown (is DISPLAY set?)");
    const QString self = QString::number(getpid());
    press(form);
    const QString helper = helperPid();
    const long windowAfterOne = residentKilobytes(self);
    const long helperAfterOne = residentKilobytes(helper);
    for (int i = 1; i < 100; ++i)
        press(form);
    const long windowAfterAll = residentKilobytes(self);
    const long helperAfterAll = residentKilobytes(helper);
    if (helperPid() != helper)
        qFatal("the helper was started again between the reports");

    QTextStream out(stdout);
    out << "Resident memory after 100 reports, against after the first:" << Qt::endl
        << Qt::endl
        << "| process | after 1 | after 100 | grown | goal |" << Qt::endl
        << "| --- | --- | --- | --- | --- |" << Qt::endl;
    const auto row = [&](const char *what, long one, long all) {
        const long grown = all - one;
        out << "| " << what << " | " << mebibytes(one) << " | " << mebibytes(all) << " | " << mebibytes(grown)
            << " | ≤ 1 MiB" << (grown <= 1024 ? "" : " missed") << " |" << Qt::endl;
    };
    row("the window", windowAfterOne, windowAfterAll);
    row("the proxy settings' helper", helperAfterOne, helperAfterAll);
    return 0;
}
