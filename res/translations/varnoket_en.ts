<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Application Error</translation>
    </message>
</context>
<context>
    <name>OwnFrame</name>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>此网络要求先登录</source>
        <translation>This network asks you to sign in first</translation>
    </message>
    <message>
        <source>无法加载网络库</source>
        <translation>Cannot load the network library</translation>
    </message>
    <message>
        <source>无法初始化网络库</source>
        <translation>Cannot set up the network library</translation>
    </message>
    <message>
        <source>报告已取消</source>
        <translation>The report was cancelled</translation>
    </message>
    <message>
        <source>无法解析网站的域名</source>
        <translation>Cannot resolve the website&apos;s name</translation>
    </message>
    <message>
        <source>无法解析代理服务器的域名</source>
        <translation>Cannot resolve the proxy server&apos;s name</translation>
    </message>
    <message>
        <source>无法连接代理服务器</source>
        <translation>Cannot connect to the proxy server</translation>
    </message>
    <message>
        <source>无法连接网站</source>
        <translation>Cannot connect to the website</translation>
    </message>
    <message>
        <source>连接代理服务器超时</source>
        <translation>Connecting to the proxy server timed out</translation>
    </message>
    <message>
        <source>连接网站超时</source>
        <translation>Connecting to the website timed out</translation>
    </message>
    <message>
        <source>与网站的连接被中断</source>
        <translation>The connection to the website was broken</translation>
    </message>
    <message>
        <source>网站没有回答就断开了连接</source>
        <translation>The website closed the connection without answering</translation>
    </message>
    <message>
        <source>代理服务器没有转发请求</source>
        <translation>The proxy server did not pass the request on</translation>
    </message>
    <message>
        <source>网站的重定向次数过多</source>
        <translation>The website redirected too many times</translation>
    </message>
    <message>
        <source>网址使用了不允许的协议</source>
        <translation>The address uses a protocol that is not allowed</translation>
    </message>
    <message>
        <source>网址格式错误</source>
        <translation>The address is malformed</translation>
    </message>
    <message>
        <source>无法取得网站的回答</source>
        <translation>Cannot get the website&apos;s answer</translation>
    </message>
    <message>
        <source>没有在限定的时间内收到网站的完整回答</source>
        <translation>The website&apos;s whole answer did not come in time</translation>
    </message>
    <message>
        <source>网站回答的头部过长</source>
        <translation>The website&apos;s answer has too long a header</translation>
    </message>
    <message>
        <source>网站的回答太大</source>
        <translation>The website&apos;s answer is too large</translation>
    </message>
    <message>
        <source>无法初始化网络请求</source>
        <translation>Cannot set up the network request</translation>
    </message>
    <message>
        <source>网站的重定向没有可用的地址</source>
        <translation>The website&apos;s redirect has no usable address</translation>
    </message>
    <message>
        <source>代理服务器要求登录</source>
        <translation>The proxy server asks for a login</translation>
    </message>
    <message>
        <source>无法读取本机的网络状态</source>
        <translation>Cannot read this computer&apos;s network state</translation>
    </message>
    <message>
        <source>请稍候正在分析网络...</source>
        <translation>Please wait, analysing the network...</translation>
    </message>
    <message>
        <source>没有连接网络.</source>
        <translation>Not connected to a network.</translation>
    </message>
    <message>
        <source>ADSL Modem 网模式.</source>
        <translation>ADSL Modem mode.</translation>
    </message>
    <message>
        <source>LAN 局域网模式.</source>
        <translation>LAN local network mode.</translation>
    </message>
    <message>
        <source>Proxy 代理上网模式.</source>
        <translation>Proxy mode.</translation>
    </message>
    <message>
        <source>Busy 繁忙,无法判断.</source>
        <translation>Busy, cannot tell.</translation>
    </message>
    <message>
        <source>本机IP:</source>
        <translation>Local IP: </translation>
    </message>
    <message>
        <source>外网IP:</source>
        <translation>Public IP: </translation>
    </message>
    <message>
        <source>无法读取代理设置</source>
        <translation>Cannot read the proxy settings</translation>
    </message>
    <message>
        <source>没有在限定的时间内读出代理设置</source>
        <translation>The proxy settings were not read in time</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>外网IPv6:</source>
        <translation>Public IPv6: </translation>
    </message>
    <message>
        <source>网站没有及时回答</source>
        <translation>The website did not answer in time</translation>
    </message>
    <message>
        <source>网站的回答不是有效的 HTTP 回答</source>
        <translation>The website&apos;s answer is not valid HTTP</translation>
    </message>
</context>
<context>
    <name>ReportCommand</name>
    <message>
        <source>登录页面</source>
        <translation>Sign-in page</translation>
    </message>
    <message>
        <source>无法写出报告</source>
        <translation>Cannot write the report</translation>
    </message>
    <message>
        <source>网站回答了错误状态 %1</source>
        <translation>The website answered with the error status %1</translation>
    </message>
</context>
<context>
    <name>StyleManager</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found</source>
        <translation>Style &apos;%1&apos; not found</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>判断网络</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>网络报告</source>
        <translation>Network report</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>网络已变化,请重新判断.</source>
        <translation>The network has changed; check again.</translation>
    </message>
</context>
</TS>
