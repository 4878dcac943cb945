#include "CurlGlobal.h"
#include "Error.h"
#include "LocalAddress.h"
#include "NetworkReport.h"
#include "ReportView.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

class TerminalReport : public ReportView
{
public:
    void clearReport() override { }
    void addLine(const QString &text) override { m_out << text << Qt::endl; }

private:
    QTextStream m_out { stdout };
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const CurlGlobal curl;
    TerminalReport view;
    LocalAddress localAddress;
    try {
        NetworkReport(view, localAddress);
    } catch (const Error &error) {
        QTextStream(stderr) << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}
