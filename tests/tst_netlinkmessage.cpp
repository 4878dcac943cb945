// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ErrorOf.h"
#include "NetlinkMessage.h"

#include <QtTest>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// A message as the kernel lays it out: its header, the family header, then
// each attribute, aligned; its sequence number 1.
class Message
{
public:
    template<typename Header> Message(int type, const Header &header, int flags = 0)
    {
        m_bytes.resize(NLMSG_SPACE(sizeof header));
        nlmsghdr message {};
        message.nlmsg_type = static_cast<unsigned short>(type);
        message.nlmsg_flags = static_cast<unsigned short>(flags);
        message.nlmsg_seq = 1;
        std::memcpy(m_bytes.data(), &message, sizeof message);
        std::memcpy(m_bytes.data() + NLMSG_HDRLEN, &header, sizeof header);
        setLength();
    }

    Message &attribute(int type, const QByteArray &value)
    {
        const rtattr attribute { static_cast<unsigned short>(RTA_LENGTH(value.size())),
                                 static_cast<unsigned short>(type) };
        const size_t at = m_bytes.size();
        m_bytes.resize(at + RTA_SPACE(value.size()));
        std::memcpy(m_bytes.data() + at, &attribute, sizeof attribute);
        std::memcpy(m_bytes.data() + at + RTA_LENGTH(0), value.constData(), size_t(value.size()));
        setLength();
        return *this;
    }

    // The datagram, ending where the message ends: nothing past it is readable.
    std::vector<unsigned char> datagram() const { return m_bytes; }

private:
    void setLength()
    {
        const unsigned length = unsigned(m_bytes.size());
        std::memcpy(m_bytes.data(), &length, sizeof length);
    }

    std::vector<unsigned char> m_bytes;
};

template<typename Value> QByteArray bytesOf(const Value &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QByteArray hop(int index, unsigned short length = sizeof(rtnexthop))
{
    rtnexthop hop {};
    hop.rtnh_len = length;
    hop.rtnh_ifindex = index;
    return bytesOf(hop);
}

rtmsg defaultRoute()
{
    rtmsg route {};
    route.rtm_family = AF_INET;
    route.rtm_table = RT_TABLE_MAIN;
    route.rtm_type = RTN_UNICAST;
    return route;
}

// The answer's last message: its error, 0 when there is none.
Message done(int error, int type = NLMSG_DONE)
{
    if (type == NLMSG_ERROR) {
        nlmsgerr failure {};
        failure.error = error;
        return Message(type, failure);
    }
    return Message(type, error);
}

} // namespace

// What the kernel's messages say, read from their bytes, whatever the bytes.
class NetlinkMessageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shouldReadTheLinksARouteLeavesThrough_data();
    void shouldReadTheLinksARouteLeavesThrough();
    void shouldEndTheAnswerAsTheKernelSays_data();
    void shouldEndTheAnswerAsTheKernelSays();
};

void NetlinkMessageTest::shouldReadTheLinksARouteLeavesThrough_data()
{
    QTest::addColumn<std::vector<unsigned char>>("datagram");
    QTest::addColumn<std::vector<int>>("indexes");

    const Message route(RTM_NEWROUTE, defaultRoute());
    QTest::newRow("one link") << Message(route).attribute(RTA_OIF, bytesOf(3u)).datagram() << std::vector { 3 };
    QTest::newRow("two hops") << Message(route).attribute(RTA_MULTIPATH, hop(2) + hop(5)).datagram()
                              << std::vector { 2, 5 };
    QTest::newRow("multipath wins over the link")
        << Message(route).attribute(RTA_OIF, bytesOf(3u)).attribute(RTA_MULTIPATH, hop(4)).datagram()
        << std::vector { 4 };
    // The message ends with the attribute: a hop's length read there is past it.
    QTest::newRow("empty multipath at the end of the datagram")
        << Message(route).attribute(RTA_MULTIPATH, QByteArray()).datagram() << std::vector<int>();
    QTest::newRow("multipath shorter than a hop")
        << Message(route).attribute(RTA_MULTIPATH, QByteArray(4, '\x10')).datagram() << std::vector<int>();
    QTest::newRow("hop longer than the multipath")
        << Message(route).attribute(RTA_MULTIPATH, hop(2) + hop(7, 64)).datagram() << std::vector { 2 };
    QTest::newRow("hop shorter than its header")
        << Message(route).attribute(RTA_MULTIPATH, hop(7, 4)).datagram() << std::vector<int>();
}

void NetlinkMessageTest::shouldReadTheLinksARouteLeavesThrough()
{
    QFETCH(std::vector<unsigned char>, datagram);
    QFETCH(std::vector<int>, indexes);

    std::vector<NetlinkRoute> routes;
    forEachMessage(datagram, [&](const nlmsghdr *message) { routes.push_back(parseRoute(message).value()); });
    QCOMPARE(routes.size(), size_t(1));
    QVERIFY(routes.front().isDefault());
    QCOMPARE(routes.front().indexes, indexes);
}

void NetlinkMessageTest::shouldEndTheAnswerAsTheKernelSays_data()
{
    QTest::addColumn<std::vector<unsigned char>>("datagram");
    QTest::addColumn<bool>("dump");
    QTest::addColumn<std::optional<NetlinkAnswerEnd>>("end");
    QTest::addColumn<QString>("errorPart"); // when it ends in an error

    using End = NetlinkAnswerEnd;
    QTest::newRow("dump done") << done(0).datagram() << true << std::optional(End::Complete) << QString();
    QTest::newRow("dump that failed on the way")
        << done(-EPERM).datagram() << true << std::optional<End>() << "Operation not permitted";
    QTest::newRow("dump that failed with the least int")
        << done(INT_MIN).datagram() << true << std::optional<End>() << "Unspecific failure";
    QTest::newRow("error of the least int")
        << done(INT_MIN, NLMSG_ERROR).datagram() << false << std::optional<End>() << "Unspecific failure";
    QTest::newRow("no such link") << done(-ENODEV, NLMSG_ERROR).datagram() << false << std::optional(End::NoSuchObject)
                                  << QString();
    QTest::newRow("interrupted dump") << Message(NLMSG_DONE, 0, NLM_F_MULTI | NLM_F_DUMP_INTR).datagram() << true
                                      << std::optional(End::Interrupted) << QString();
    QTest::newRow("error too short to read")
        << Message(NLMSG_ERROR, 0).datagram() << false << std::optional<End>() << "truncated";
}

void NetlinkMessageTest::shouldEndTheAnswerAsTheKernelSays()
{
    QFETCH(std::vector<unsigned char>, datagram);
    QFETCH(bool, dump);
    QFETCH(std::optional<NetlinkAnswerEnd>, end);
    QFETCH(QString, errorPart);

    NetlinkAnswer answer;
    answer.sequence = 1;
    answer.dump = dump;
    std::optional<NetlinkAnswerEnd> ended;
    const QString error = errorOf([&] {
        ended = readAnswerDatagram(
            datagram, answer, [](const nlmsghdr *) {}, "routes");
    });
    if (errorPart.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ended, end);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }

    // Another request's answer is passed over, whatever it says.
    answer.sequence = 2;
    QCOMPARE(readAnswerDatagram(
                 datagram, answer, [](const nlmsghdr *) {}, "routes"),
             std::optional<NetlinkAnswerEnd>());
}

QTEST_GUILESS_MAIN(NetlinkMessageTest)
#include "tst_netlinkmessage.moc"
