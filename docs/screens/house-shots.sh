#!/usr/bin/env bash
# Makes the house screenshots at the four sizes, a falling sequence and the contact sheet
# docs/screens/house-sheet.png. Run from the repository root after scripts/run.sh has built
# everything; pictures land in build/screens/house/.
set -euo pipefail
out=build/screens/house
rm -rf "$out" && mkdir -p "$out"

# The centre of the field's house button and of the house's gravity button is (60, H − 160);
# gravity starts off in every process, so the script switches it on first.
for size in 768x1024 640x960 720x1280 1080x2340; do
  w=${size%x*}; hgt=${size#*x}
  H=$(python3 -c "import math; print(math.ceil($hgt / ($w / 640)))")
  dir="$out/$size"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/house-save.json
  cat > "$dir/play.txt" <<SCRIPT
wait 7
touch 320 400
wait 5
touch 60 $((H - 160))
wait 1
touch 60 $((H - 160))
wait 0.3
screenshot house-$size-falling.png
wait 4
screenshot house-$size-visitors.png
tilt 0.7 -0.7 -0.2
wait 2
screenshot house-$size-tilted.png
tilt 0 -1 0
wait 2
touch 60 80
wait 1
screenshot house-$size-camera.png
quit
SCRIPT
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script "$dir/play.txt" --fast --screenshot-dir "$out" >/dev/null
done

# Falling and bouncing at 640 x 960: gravity switched on, then a picture every 0.2 s.
dir="$out/sequence"
mkdir -p "$dir/data"
build/bin/savetool import "$dir/data/hdb" < docs/screens/house-save.json
{
  echo "wait 7"; echo "touch 320 400"; echo "wait 5"; echo "touch 60 800"; echo "wait 1"; echo "touch 60 800"
  for i in $(seq -w 1 12); do echo "wait 0.2"; echo "screenshot fall-$i.png"; done
  echo quit
} > "$dir/play.txt"
build/bin/velmora --headless --no-java --size 640x960 --data-dir "$dir/data" \
  --script "$dir/play.txt" --fast --screenshot-dir "$out" >/dev/null


# Contact sheets (ImageMagick's montage): the four states at 640 x 960, the other sizes, the fall.
sheet() { montage "${@:1:$#-1}" -background white -alpha remove -colors 128 "${@: -1}"; }
sheet "$out"/house-640x960-{falling,visitors,tilted,camera}.png -tile 4x1 -geometry 200x300+4+4 \
  PNG8:docs/screens/house-states-640x960.png
sheet "$out"/house-768x1024-visitors.png "$out"/house-720x1280-tilted.png "$out"/house-1080x2340-visitors.png \
  "$out"/house-1080x2340-camera.png -tile 4x1 -geometry x300+4+4 PNG8:docs/screens/house-sizes.png
sheet "$out"/fall-*.png -tile 6x2 -geometry 120x180+2+2 PNG8:docs/screens/house-fall-sequence.png
