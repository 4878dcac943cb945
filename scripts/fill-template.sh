#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints an nginx or HAProxy template with each @NAME@ replaced by its value.
# The templates hold paths inside double quotes: a value is written with its
# backslashes and double quotes escaped, so any folder name works, blanks,
# "&" and "|" included.
# Usage: scripts/fill-template.sh TEMPLATE NAME=VALUE...
set -euo pipefail
template=$1
shift

# A value as the inside of a double-quoted string, then as sed's replacement text.
escaped() {
    printf '%s' "$1" | sed -e 's/[\\"]/\\&/g' -e 's/[\\&|]/\\&/g'
}

expressions=()
for pair in "$@"; do
    expressions+=(-e "s|@${pair%%=*}@|$(escaped "${pair#*=}")|g")
done
sed "${expressions[@]}" "$template"
