#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages that scripts/build-windows.sh wrote, under Wine (run
# through with-wine.sh --unix, in a namespace of isolated.sh's, with no DLL
# path: only what a package holds): the zip's folder reports on its own;
# the installer, silent, installs for the current user with a Start-menu
# entry and an uninstall entry, the installed program reports, and the
# uninstaller takes it all away again.
# Usage: winepackage.sh ZIP SETUP.exe
set -euo pipefail
zip=$1
setup=$2
source "$VARNOKET_SOURCE_DIR/tests/smoke-lib.sh"
source "$VARNOKET_SOURCE_DIR/tests/windows/wine-lib.sh"
unset WINEPATH

for package in "$zip" "$setup"; do
    if [ ! -f "$package" ]; then
        echo "no $package: scripts/build-windows.sh writes it"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

report="请稍候正在分析网络...
LAN 局域网模式.
本机IP:192.0.2.10
外网IP:127.0.0.1"
expect_report() { # WHAT
    [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/out")" = "$report" ] \
        || fail "$1: status $status, output: $(cat "$work/out")"
}
start_site

echo "row: the zip's folder, and nothing else"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
folder=$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d)
[ "$(basename "$folder")" = "$(basename "$zip" .zip)" ] || fail "the zip's folder is $(basename "$folder")"
program=$folder/varnoket.exe
run_program --report
expect_report "the zip's program"

echo "row: the installer, for this user alone"
# A 64-bit program (Debian's NSIS writes 32-bit ones unless told), whose
# manifest asks for no elevation: Wine would run it either way.
format=$(LC_ALL=C x86_64-w64-mingw32-objdump -f "$setup" | sed -n 's/.*file format //p')
[ "$format" = pei-x86-64 ] || fail "the installer is a $format program"
[ "$(grep -a -o 'requestedExecutionLevel level="[A-Za-z]*"' "$setup")" = 'requestedExecutionLevel level="asInvoker"' ] \
    || fail "the installer's manifest asks for elevation"
timeout 120 "$WINE" "$setup" /S || fail "the installer failed"
users=$WINEPREFIX/drive_c/users/$(id -un)
installed=$users/AppData/Local/Programs/Varnoket
[ -f "$installed/varnoket.exe" ] || fail "nothing installed in $installed"
[ -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Varnoket.lnk" ] || fail "no Start-menu entry"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnoket'
"$WINE" reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q 'DisplayVersion.*REG_SZ.*1\.01$' \
    || fail "no uninstall entry with the version"
# The same files as the zip's folder.
diff <(cd "$folder" && find . -type f | sort) <(cd "$installed" && find . -type f ! -name uninstall.exe | sort) \
    || fail "the installer's files differ from the zip's"
program=$installed/varnoket.exe
run_program --report
expect_report "the installed program"

echo "row: the uninstaller"
"$WINE" "$installed/uninstall.exe" /S || fail "the uninstaller failed"
# It runs from a copy of itself, and ends after this returns.
gone() { [ ! -e "$installed" ]; }
await "the uninstaller to remove $installed" gone || fail "left behind: $(find "$installed")"
[ ! -e "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Varnoket.lnk" ] || fail "the Start-menu entry is left"
! "$WINE" reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is left"
echo "PASS"
