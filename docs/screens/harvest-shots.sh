#!/usr/bin/env bash
# Makes the harvest, discovery and bonus screenshots at the four screen shapes and their contact
# sheets in docs/screens. Run from the repository root after a build (cmake --build build).
# Full-size pictures go to build/screens/harvest/.
set -euo pipefail
out=build/screens/harvest
rm -rf "$out" && mkdir -p "$out"
cat > "$out/play.txt" <<'SCRIPT'
# The field with the save below; a trace across the second row of cats, the coins and cats in
# flight; then a cat of a new kind and its discovery panel, popping and then settled.
wait 9
touch 320 480
wait 3
press Sprite_Mad_6
move Sprite_Mad_7
move Sprite_Mad_8
move Sprite_Mad_9
move Sprite_Mad_10
wait 0.3
screenshot harvest.png
release
wait 2.5
touch Sprite_Mad_13
wait 0.45
screenshot discovery-pop.png
wait 1.4
screenshot discovery.png
quit
SCRIPT
for size in 768x1024 640x960 720x1280 1080x2340; do
  mkdir -p "$out/$size/data"
  build/bin/savetool import "$out/$size/data/hdb" < docs/screens/harvest-save.json
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$out/$size/data" \
    --script "$out/play.txt" --fast --screenshot-dir "$out/$size" > /dev/null 2>&1
done
# The bonus panel opens when the seed panel closes; until the seed panel is built, the render
# tests draw it over the field.
SDL_VIDEODRIVER=offscreen VELMORA_SOURCE_DIR="$PWD" VELMORA_SHOTS_DIR="$out" build/tests/field_render_tests --gtest_filter='*Bonus*' > /dev/null
sizes=(768x1024 640x960 720x1280 1080x2340)
sheet() {  # sheet <name> <file pattern with SIZE>; each picture is labelled with its size
  local files=() label
  mkdir -p "$out/sheets"
  for size in "${sizes[@]}"; do
    label="$out/sheets/${1%-sheet.png}-$size.png"
    cp "${2//SIZE/$size}" "$label"
    files+=("$label")
  done
  build/bin/shotsheet "docs/screens/$1" 360 "${files[@]}"
}
sheet harvest-sheet.png "$out/SIZE/harvest.png"
sheet discovery-sheet.png "$out/SIZE/discovery.png"
sheet bonus-sheet.png "$out/bonus-SIZE.png"
build/bin/shotsheet docs/screens/discovery-pop-640x960.png 480 "$out/640x960/discovery-pop.png"
