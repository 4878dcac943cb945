// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>

// A network namespace of the test process's own: nothing the tests do to links,
// routes and addresses, and no packet they send, reaches the machine's network.
// It comes with a mount namespace whose /sys shows that namespace's links.
class IsolatedNetwork
{
public:
    // Moves this process into a fresh namespace with only loopback, up. Root
    // gets one directly; any other user through a user namespace of its own,
    // as root of that. On failure returns false and says why.
    static bool enter(QString *whyNot);

    enum class OnFailure { Warn, StayQuiet };

    // Runs "ip" with the words of command; false (and a warning) when it fails.
    static bool ip(const QString &command, OnFailure onFailure = OnFailure::Warn);
    static bool ip(const QStringList &commands);

    // A local network: veth v0 (192.0.2.10/24, up) and its peer v1, and a
    // default route through 192.0.2.1 on v0.
    static QStringList lanRecipe();
    static bool addLan() { return ip(lanRecipe()); }
};

// Enters a fresh namespace. A developer whose kernel forbids unprivileged user
// namespaces skips; in CI a namespace is required, so there it fails instead.
#define ENTER_ISOLATED_NETWORK()                                                                                       \
    do {                                                                                                               \
        QString whyNot;                                                                                                \
        if (!IsolatedNetwork::enter(&whyNot)) {                                                                        \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL(qPrintable(QStringLiteral("CI must run this in a network namespace: ") + whyNot));               \
            QSKIP(qPrintable(QStringLiteral("needs a network namespace (root, or unprivileged user namespaces): ")     \
                             + whyNot));                                                                               \
        }                                                                                                              \
    } while (false)
