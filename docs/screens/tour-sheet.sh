#!/usr/bin/env bash
# Plays the host's built-in tour (a fresh install through the whole tutorial) and lays its
# screenshots side by side in docs/screens/tour-sheet.png. Run from the repository root after a
# build; the full-size pictures land in build/screens/tour/.
set -euo pipefail
out=build/screens/tour
rm -rf "$out" && mkdir -p "$out"
build/bin/velmora --headless --no-java --tour --data-dir "$out" --fast >/dev/null
montage "$out"/tour-[0-9][0-9]-*.png -tile 9x3 -geometry 160x240+2+2 -background white -alpha remove \
  -colors 128 PNG8:docs/screens/tour-sheet.png
