#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the hicolor PNGs and the 32 x 32, 256-colour window icon from
# varnoket.svg. A maintainer's tool: the PNGs are committed, the build only
# installs them. Needs librsvg2-bin and python3-pil.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" varnoket.svg -o "varnoket-$size.png"
done
/usr/bin/python3 - <<'PY'
from PIL import Image
image = Image.open("varnoket-32.png").convert("RGBA")
image.quantize(colors=256, method=Image.Quantize.FASTOCTREE).save("varnoket-32-256colors.png", optimize=True)
PY
