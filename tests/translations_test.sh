#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Each catalogue in res/translations/ as lupdate makes it from the sources
# now: a text without its translation (new, or changed in the sources) fails,
# and so does a catalogue that is not up to date (the update_translations
# target brings it up to date; a translator then fills in what it marks).
# Usage: translations_test.sh LUPDATE SOURCE_DIR
set -euo pipefail
lupdate=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for catalogue in "$source_dir"/res/translations/*.ts; do
    name=$(basename "$catalogue")
    cp "$catalogue" "$work/$name"
    (cd "$source_dir" && "$lupdate" app probe -extensions cpp,h -locations none -no-obsolete -source-language zh_CN \
        -silent -ts "$work/$name")
    if grep -q 'type="unfinished"' "$work/$name"; then
        echo "FAIL: $name: texts without a translation:"
        grep -B1 'type="unfinished"' "$work/$name" | sed -n 's|.*<source>\(.*\)</source>|    \1|p'
        status=1
    elif ! cmp -s "$catalogue" "$work/$name"; then
        echo "FAIL: $name is not what lupdate makes of the sources now:"
        diff -u "$catalogue" "$work/$name" | head -20
        status=1
    else
        echo "PASS: $name: $(grep -c '<source>' "$catalogue") texts, each translated"
    fi
done
exit $status
