// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <chrono>

// Which window system the program shows its window on, and with whose frame.
// On Wayland, Qt 6.4 draws a frame of its own where the compositor draws none,
// and that frame always offers to maximise (its button, a double click on
// its title): a window of fixed size cannot follow, and the compositor then
// ends the program for a size that does not match the state it granted.
class WindowSystem
{
public:
    // Where Qt 6.4 goes by itself, from the same variables it reads.
    enum class QtChoice { Wayland, X11, Other };
    static QtChoice qtChoice();

    // What a Wayland compositor says of the frames of its windows, asked
    // within a deadline (xdg-decoration).
    enum class Compositor { Unreachable, DrawsFrames, DrawsNoFrames, NoAnswer };
    static Compositor askCompositor(std::chrono::milliseconds deadline = std::chrono::seconds(1));

    // The decision, before the application object exists: the platforms to
    // ask Qt for ("xcb;wayland" for XWayland, where the compositor frames X11
    // windows itself; empty to leave Qt's choice), and whether the window
    // needs a frame of the program's own (Wayland, no frames, no XWayland).
    struct Choice
    {
        QByteArray platform;
        bool ownFrame = false;
    };
    static Choice choose();
    // The same from what was found, for the tests.
    static Choice choose(QtChoice qt, Compositor compositor, bool xwayland);
};
