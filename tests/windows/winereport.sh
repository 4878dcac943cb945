#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The real varnoket.exe as a terminal's command under Wine (run through
# with-wine.sh --unix, in a namespace of isolated.sh's: a local network,
# 192.0.2.10/24 with a default route), against the bundled site on a real
# nginx at the build's site address: the report's lines and its JSON, not
# connected, the site refusing, the report run from cmd.exe, in its
# console, and a proxy from the user's Internet Settings, manual and by a
# PAC file.
# Usage: winereport.sh PROGRAM.exe
set -euo pipefail
program=$1
source "$VARNOKET_SOURCE_DIR/tests/smoke-lib.sh"
source "$VARNOKET_SOURCE_DIR/tests/windows/wine-lib.sh"

waiting="请稍候正在分析网络..."
lan=$'LAN 局域网模式.\n本机IP:192.0.2.10'

# The output as the program wrote it, without the carriage returns a
# Windows console would add.
expect_output() { # WHAT EXPECTED
    local got
    got=$(tr -d '\r' <"$work/out")
    [ "$got" = "$2" ] || fail "$1: the output was:
$got
--- expected:
$2"
}
expect_status() { # WHAT STATUS
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2"
}
# One member of the JSON report, as JSON.
member() { # PATH (a jq-like dotted path read by python3)
    python3 -c 'import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
for key in sys.argv[2].split("."):
    value = value[key]
print(json.dumps(value, ensure_ascii=False))' "$work/out" "$1"
}
expect_member() { # WHAT PATH EXPECTED
    local got
    got=$(member "$2") || fail "$1: no JSON member $2 in: $(cat "$work/out")"
    [ "$got" = "$3" ] || fail "$1: $2 is $got, expected $3"
}

start_site

echo "row: a LAN report's four lines ($SECONDS s)"
run_program --report
expect_output "LAN" "$waiting
$lan
外网IP:127.0.0.1"
expect_status "LAN" 0
[ ! -s "$work/err" ] || fail "LAN: the program wrote to standard error"

echo "row: the report as JSON ($SECONDS s)"
run_program --report --json
expect_status "JSON" 0
expect_member "JSON" connected true
expect_member "JSON" mode '"LAN"'
expect_member "JSON" localAddress '"192.0.2.10"'
expect_member "JSON" public.ipv4 '"127.0.0.1"'
expect_member "JSON" error null

echo "row: from cmd.exe, in the console it was started from ($SECONDS s)"
# cmd.exe in Wine's console on a terminal of its own (script(1)), running a
# batch file that runs the report and says its exit status.
printf '@echo off\r\n"Z:%s" --report\r\necho status %%errorlevel%%\r\n' "${program//\//\\}" >"$work/report.bat"
export BATCH="Z:${work//\//\\}\\report.bat"
timeout 60 script -qec '"$WINE" cmd /c "$BATCH"' /dev/null </dev/null >"$work/console" || fail "cmd.exe did not end"
# What the console drew, without its control sequences and carriage returns.
shown=$(sed -e 's/\x1b\][^\x07]*\x07//g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console" | tr -d '\r')
[ "$shown" = "$waiting
$lan
外网IP:127.0.0.1
status 0" ] || fail "cmd.exe showed:
$shown"

echo "row: a proxy from the Internet Settings, manual ($SECONDS s)"
internet_settings 3 "127.0.0.1:$proxy_port" "" ""
run_program --report
expect_status "manual proxy" 0
[ "$(tr -d '\r' <"$work/out" | tail -n 1)" = "外网IP:via proxy" ] || fail "manual proxy: $(cat "$work/out")"
# Said by the mode line that Wine's connected state gives (see the report).
echo "  with a manual proxy Wine's connected state gives: $(tr -d '\r' <"$work/out" | sed -n 2p)"

echo "row: a manual proxy with a bypass list, report after report ($SECONDS s)"
# The lookup's worker reads the lists and may still be ending as the
# program does: every run ends as the report did, never in a crash on the
# way out.
internet_settings 3 "127.0.0.1:$proxy_port" "*.example;<local>" ""
for run in $(seq 40); do
    run_program --report
    expect_status "manual proxy, run $run" 0
done

echo "row: a proxy from the Internet Settings, a PAC file ($SECONDS s)"
internet_settings 5 "" "" "http://127.0.0.1:$pac_port/proxy.pac"
run_program --report
expect_status "PAC" 0
[ "$(tr -d '\r' <"$work/out" | tail -n 1)" = "外网IP:via proxy" ] || fail "PAC: $(cat "$work/out")"
internet_settings 1 "" "" ""

echo "row: the site refusing ($SECONDS s)"
stop_site
start_site refusing
run_program --report
expect_output "refusing" "$waiting
$lan"
expect_status "refusing" 2
grep -q '^varnoket: 无法连接网站: .*\.' "$work/err" || fail "refusing: standard error: $(cat "$work/err")"
stop_site
start_site

echo "row: not connected (no default route) ($SECONDS s)"
ip route del default
run_program --report
expect_output "not connected" "$waiting
没有连接网络."
expect_status "not connected" 1
run_program --report --json
expect_status "not connected, JSON" 1
expect_member "not connected, JSON" connected false
ip route add default via 192.0.2.1
echo "PASS"
