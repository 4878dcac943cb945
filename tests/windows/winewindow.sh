#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The real varnoket.exe's window under Wine on a real X server (run through
# with-xvfb.sh and with-wine.sh --unix, in a namespace of isolated.sh's with a
# local network and the bundled site on nginx): the window maps with its
# title and its client size, centred; 判断网络 pressed writes the report's
# four lines into the view (copied out through the clipboard); 官方网站 gives
# the browser the site's address; 退出 ends the program with code 0.
# Usage: winewindow.sh PROGRAM.exe CLIPBOARDTEXT.exe
set -euo pipefail
program=$1
clipboard_text=$2
source "$VARNOKET_SOURCE_DIR/tests/smoke-lib.sh"
source "$VARNOKET_SOURCE_DIR/tests/windows/wine-lib.sh"
click() { xdotool mousemove "$1" "$2" click 1; }

start_site
"$WINE" "$program" >"$work/program.log" 2>&1 &
pid=$!
watch_log program "$work/program.log"

wid=$(main_window) || fail "no window titled Varnoket1.01"
title=$(xprop -id "$wid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Varnoket1.01"' ] || fail "title: $title"
# With no window manager, Wine's X window is the window's client area.
read -r x y width height < <(geometry_of "$wid")
[ "${width}x$height" = 347x181 ] || fail "client size ${width}x$height"
echo "client area at $x,$y: 347x181"

# 判断网络, then the view's text copied (select all, copy) until it is the
# finished report.
click $((x + 141)) $((y + 156))
report="请稍候正在分析网络...
LAN 局域网模式.
本机IP:192.0.2.10
外网IP:127.0.0.1"
copied() {
    click $((x + 100)) $((y + 40))
    xdotool key ctrl+a ctrl+c
    local text
    text=$("$WINE" "$clipboard_text" | tr -d '\r')
    echo "$text"
    [ "$text" = "$report" ]
}
await "the report in the view" copied || fail "the view does not hold the report"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the report"

# 官方网站: Windows opens the site's address with the user's browser, which
# Wine's browser launcher finds in its settings: a script here that notes it.
cat >"$work/browser" <<SCRIPT
#!/bin/sh
printf '%s\\n' "\$*" >>"$work/opened"
SCRIPT
chmod +x "$work/browser"
"$WINE" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser" /f >/dev/null 2>&1
click $((x + 221)) $((y + 156))
opened() { [ "$(cat "$work/opened" 2>/dev/null)" = "http://127.0.0.1:$site_port/?qq=Kestrune1.01" ]; }
await "the browser to be given the site's address" opened || fail "the browser was given: $(cat "$work/opened" 2>/dev/null)"

# 退出.
click $((x + 301)) $((y + 156))
expect_clean_exit "退出 was pressed"
echo "PASS"
