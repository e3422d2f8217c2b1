#!/usr/bin/env bash
# Screenshots of planting at the four reference sizes: the seed panel open over the field, a seed
# dragged out of it, and the bottom row just planted. Full-size pictures go to build/screens/seeds/,
# the contact sheet to docs/screens/seeds-contact.png. Run from the repository root after a build.
set -euo pipefail

out=build/screens/seeds
rm -rf "$out"
mkdir -p "$out"
sizes=(768x1024 640x960 720x1280 1080x2340)

for size in "${sizes[@]}"; do
  w=${size%x*}
  h=${size#*x}
  # The design view is 640 wide; its height is the frame's scaled to that width, rounded up.
  H=$(( (h * 640 + w - 1) / w ))
  row=$(( H * 22 / 100 ))  # the bottom row of slots, "Sprite_Mad_21" … "Sprite_Mad_25"
  dir="$out/$size"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/seeds/save.json
  cat > "$dir/play.txt" <<SCRIPT
wait 7
touch 320 400
wait 6
touch 64 75
wait 1
screenshot seeds-open.png
wait 0.1
press 200 114
wait 0.1
move 200 160
wait 0.1
move 190 230
wait 0.1
move 150 $(( row + 40 ))
wait 0.2
screenshot seeds-drag.png
wait 0.1
move 64 $row
wait 0.1
move 192 $row
wait 0.1
move 320 $row
wait 0.1
move 448 $row
wait 0.1
move 576 $row
wait 0.1
release
wait 2
screenshot seeds-planted.png
wait 0.1
quit
SCRIPT
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script "$dir/play.txt" --fast --screenshot-dir "$dir" > "$dir/log.txt" 2>&1
done

tiles=()
for shot in seeds-open seeds-drag seeds-planted; do
  for size in "${sizes[@]}"; do tiles+=("$out/$size/$shot.png"); done
done
montage "${tiles[@]}" -tile 4x3 -geometry 160x347+6+6 -background '#3b2a24' miff:- |
  convert - +dither -colors 128 PNG8:docs/screens/seeds-contact.png
echo "seed-shots: $out, docs/screens/seeds-contact.png"
