#!/usr/bin/env bash
# The tutorial's pointers at the four screen shapes: the host's built-in tour played at each size,
# and of its pictures the ones with a pointer, laid side by side in docs/screens/pointers-<size>.png
# (the first cat, the field's and the machine's move buttons, the seed panel with the drag hint over
# the bottom row, the trace hint over the grown row, the house button, the house's field button).
# Run from the repository root after a build; full-size pictures land in build/screens/pointers/.
set -euo pipefail
out=build/screens/pointers
rm -rf "$out" && mkdir -p "$out"
shots=(05-first-cat 09-move-button 12-machine-move 14-seed-panel 17-trace-hint 22-house-button 24-house-pointer)
for size in 768x1024 640x960 720x1280 1080x2340; do
  mkdir -p "$out/$size"
  build/bin/velmora --headless --no-java --tour --size "$size" --data-dir "$out/$size" --fast >/dev/null &
done
wait
for size in 768x1024 640x960 720x1280 1080x2340; do
  files=()
  for shot in "${shots[@]}"; do files+=("$out/$size/tour-$shot.png"); done
  build/bin/shotsheet "docs/screens/pointers-$size.png" 260 "${files[@]}"
done
