#pragma once

#include <QString>

// A loopback port that never completes a connection: a listener whose accept
// queue is kept full, so the kernel drops every further SYN, as a black-holed
// route would.
class BlackHole
{
public:
    BlackHole();
    ~BlackHole();

    BlackHole(const BlackHole &) = delete;
    BlackHole &operator=(const BlackHole &) = delete;

    QString host() const;

private:
    int m_listener = -1;
    int m_fillers[2] = { -1, -1 };
    quint16 m_port = 0;
};
