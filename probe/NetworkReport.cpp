#include "NetworkReport.h"

#include "ConnectionType.h"
#include "HttpGet.h"
#include "LocalAddress.h"
#include "ReportView.h"

void NetworkReport(ReportView &view, const LocalAddress &localAddress, const QString &siteHost,
                   const ConnectionQuery &connectionType, const HttpLimits &limits)
{
    view.clearReport();
    view.addLine(QStringLiteral("请稍候正在分析网络..."));

    const QString url = addressReportUrl(siteHost);
    QString word;
    const bool connected = connectionType ? connectionType(word, url) : GetConnectionType(word, url);
    if (!connected) {
        view.addLine(QStringLiteral("没有连接网络."));
        return;
    }

    static const struct
    {
        const char *word;
        QString modeLine;
    } modes[] = {
        { "Modem", QStringLiteral("ADSL Modem 网模式.") },
        { "LAN", QStringLiteral("LAN 局域网模式.") },
        { "Proxy", QStringLiteral("Proxy 代理上网模式.") },
        { "Busy", QStringLiteral("Busy 繁忙,无法判断.") },
    };
    for (const auto &mode : modes) {
        if (word != QLatin1String(mode.word))
            continue;
        view.addLine(mode.modeLine);
        view.addLine(QStringLiteral("本机IP:") + localAddress.LocalIP());
        view.addLine(QStringLiteral("外网IP:") + HttpGetText(url, limits));
    }
}
