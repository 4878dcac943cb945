#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs ImageMagick, whose import(1) takes the README's pictures, when it
# is missing: only those scripts need it, so it is not in the one list.
set -eu
[ -x /usr/bin/import ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends imagemagick
