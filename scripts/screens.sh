#!/usr/bin/env bash
# Makes every screen of docs/screens/scripts/ at each screen shape, headless on the default renderer:
# full-size pictures into build/screens/, and for each screen a small contact sheet of its four
# shapes into docs/screens/<screen>.png (one file per screen, so a sheet changes only with its screen).
# Usage: scripts/screens.sh [SCREEN...]   (names of scripts without .txt; default: all, and then
# every screen's own multi-picture script, docs/screens/*/make.sh and docs/screens/*-shots.sh)
# A screen script is a host script (docs/host.md) that ends with "screenshot NAME.png", NAME being the
# script's name; a line "# save: FILE" names a save (JSON for savetool import, in docs/screens/) to
# start from, "# save: none" a first start; a line "# options: ..." adds host options (--app demo).
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=(768x1024 640x960 720x1280 1080x2340)
SHEET_HEIGHT=${SHEET_HEIGHT:-260}
out=build/screens
if [ "${SKIP_BUILD:-0}" != 1 ]; then
  ./scripts/install-deps.sh >/dev/null
  ./scripts/build.sh default >/dev/null
fi
screens=("$@")
if [ ${#screens[@]} -eq 0 ]; then
  for f in docs/screens/scripts/*.txt; do screens+=("$(basename "$f" .txt)"); done
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for screen in "${screens[@]}"; do
  script=docs/screens/scripts/$screen.txt
  [ -f "$script" ] || { echo "screens: no script $script" >&2; exit 1; }
  save=$(sed -n 's/^# save: *//p' "$script" | head -n1)
  read -r -a options <<< "$(sed -n 's/^# options: *//p' "$script" | head -n1)"
  # The four shapes play at once; each in a folder of its own.
  pids=()
  for size in "${SIZES[@]}"; do
    data=$work/$screen-$size
    mkdir -p "$data/shots"
    if [ -n "$save" ] && [ "$save" != none ]; then
      build/bin/savetool import "$data/hdb" < "docs/screens/$save" >/dev/null
    fi
    build/bin/velmora --headless --fast --size "$size" --clock-start 1700000000 ${options[@]+"${options[@]}"} \
      --data-dir "$data" --script "$script" --screenshot-dir "$data/shots" >"$data/log.txt" 2>&1 &
    pids+=($!)
  done
  files=()
  for i in "${!SIZES[@]}"; do
    size=${SIZES[$i]}
    data=$work/$screen-$size
    wait "${pids[$i]}" || { echo "screens: $screen at $size failed:" >&2; cat "$data/log.txt" >&2; exit 1; }
    cp "$data/shots/$screen.png" "$out/$screen-$size.png"
    files+=("$out/$screen-$size.png")
  done
  echo "screens: $screen -> ${files[*]}"
done
# The sheets, one per screen made now.
for screen in "${screens[@]}"; do
  files=()
  for size in "${SIZES[@]}"; do files+=("$out/$screen-$size.png"); done
  build/bin/shotsheet "docs/screens/$screen.png" "$SHEET_HEIGHT" "${files[@]}"
  echo "screens: contact sheet docs/screens/$screen.png"
done
# With no screen named, the screens whose sheets show several moments (a harvest in flight, the
# machine breaking, the house falling) are made by their own scripts too.
if [ $# -eq 0 ]; then
  for maker in docs/screens/*/make.sh docs/screens/*-shots.sh; do
    [ -f "$maker" ] || continue
    echo "screens: $maker"
    sh_kind=$(head -n1 "$maker")
    case "$sh_kind" in *bash*) bash "$maker" ;; *) sh "$maker" ;; esac
  done
fi
