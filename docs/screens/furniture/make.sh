#!/usr/bin/env bash
# Furniture editing in the house at 768x1024, 640x960, 720x1280 and 1080x2340: a long press on the
# chest opens the panel (seven chests: two pages), a tap on the third picture puts that chest in
# place, a drag moves it, the close ends editing. Run from the repository root after a build;
# full-size pictures land in build/screens/furniture/, the contact sheet in docs/screens.
set -euo pipefail
out=build/screens/furniture
rm -rf "$out" && mkdir -p "$out"
for size in 768x1024 640x960 720x1280 1080x2340; do
  w=${size%x*}; hgt=${size#*x}
  H=$(python3 -c "import math; print(math.ceil($hgt / ($w / 640)))")
  dir="$out/$size"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/furniture/save.json
  cat > "$dir/play.txt" <<SCRIPT
wait 7
touch 320 400
wait 5
touch 60 $((H - 160))
wait 2
press Sprite_Chest
wait 0.5
release
wait 0.5
screenshot furniture-$size-open.png
touch 320 100
wait 0.5
screenshot furniture-$size-chosen.png
drag 120 590 420 $((H / 2)) 0.5
wait 0.5
screenshot furniture-$size-moved.png
touch FurnitureNode/Sprite_Win/Button_Close
wait 1
screenshot furniture-$size-closed.png
quit
SCRIPT
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script "$dir/play.txt" --fast --screenshot-dir "$out" >/dev/null
done
montage "$out"/furniture-{768x1024,640x960,720x1280,1080x2340}-{open,chosen,moved,closed}.png \
  -tile 4x4 -geometry x300+4+4 -background white -alpha remove -colors 128 \
  PNG8:docs/screens/furniture-sheet.png
