// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Which window system the program shows its window on. On Wayland, Qt 6.4
// draws a window frame of its own where the compositor draws none, and that
// frame always offers to maximise: a window of fixed size cannot follow, and
// the compositor then ends the program for a size that does not match the
// state it granted. The compositor's own frames know better, on Wayland
// (server-side decorations) or, where it has none there, through XWayland.
class WindowSystem
{
public:
    // Before the application object exists: when Qt would go to Wayland and
    // the compositor draws no frames there, asks Qt for XWayland instead,
    // where the compositor frames X11 windows itself.
    static void choose();

    // Whether the Wayland compositor draws the frames of its windows
    // (xdg-decoration); true when there is none to ask.
    static bool compositorDrawsFrames();
};
