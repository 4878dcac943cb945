#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Varnoket developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the hicolor PNGs and the 32 x 32, 256-colour window icon from
# varnoket.svg. A maintainer's tool: the PNGs are committed, the build only
# installs them. Needs librsvg2-bin, python3-pil and icoutils.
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
# The program file's icon on Windows (MAINICON), every size; the largest kept
# as PNG, as Windows reads it. Needs icoutils.
icotool -c -o varnoket.ico varnoket-16.png varnoket-24.png varnoket-32.png \
    varnoket-48.png varnoket-64.png varnoket-128.png -r varnoket-256.png
