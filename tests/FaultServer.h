#pragma once

#include "LoopbackListener.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <thread>

// A TCP server on loopback that misbehaves on purpose. It reads each request and
// plays its script on that connection: bytes to send, pauses, a stall that lasts
// until the server is destroyed, or a reset. It runs on a thread of its own, as
// the fetch it serves blocks the test's thread. A step may also call back into
// the test, to look at the client while its request is being answered.
class FaultServer
{
public:
    struct Step
    {
        enum Kind { Send, Pause, Stall, Reset, Call };
        Kind kind = Send;
        QByteArray bytes;
        int milliseconds = 0;
        std::function<void()> call;
    };
    using Script = QList<Step>;

    static Step send(const QByteArray &bytes) { return { Step::Send, bytes, 0, {} }; }
    static Step pause(int milliseconds) { return { Step::Pause, {}, milliseconds, {} }; }
    static Step stall() { return { Step::Stall, {}, 0, {} }; }
    static Step reset() { return { Step::Reset, {}, 0, {} }; }
    static Step call(const std::function<void()> &function) { return { Step::Call, {}, 0, function }; }

    explicit FaultServer(const Script &script);
    ~FaultServer();

    FaultServer(const FaultServer &) = delete;
    FaultServer &operator=(const FaultServer &) = delete;

    QString host() const;

private:
    void serve();
    void play(int connection);
    bool waitFor(int milliseconds); // false when the server is stopping

    Script m_script;
    LoopbackListener m_listener;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};
