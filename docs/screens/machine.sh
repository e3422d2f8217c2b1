#!/usr/bin/env bash
# Screenshots of the seed machine screen and the upgrade panel at four frame sizes, played by the
# host headless on a script from a save with the tutorial complete (field-save.json): the machine
# whole, mid-damage (25 taps), breaking (the seed display rising), and the upgrade panel.
# Full-size pictures go to build/screens/machine/; the contact sheet docs/screens/machine.png is
# made from them with ImageMagick's montage. Run from anywhere after the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/screens/machine"
rm -rf "$out" && mkdir -p "$out"

{
  echo "wait 7"
  echo "touch 320 400"          # the title starts the server chain
  echo "wait 11"                # the field (and its interstitial card, when there is a JVM)
  echo "touch FooterNode/Button_Move"
  echo "wait 7"                 # the wipes, the machine's interstitial card gone, tapOk
  echo "screenshot whole.png"
  echo "wait 0.1"               # a screenshot is of the next drawn frame: before the next tap
  for _ in $(seq 25); do echo "touch Sprite_Unit"; done
  echo "wait 0.5"               # the last hit's flash and effect gone
  echo "screenshot damage.png"
  echo "wait 0.1"
  for _ in $(seq 17); do echo "touch Sprite_Unit"; done
  echo "wait 0.55"
  echo "screenshot breaking.png"
  echo "wait 2"
  echo "touch FooterNode/Button_Powerup"
  echo "wait 0.6"
  echo "screenshot powerup.png"
  echo "quit"
} > "$out/play.txt"

sizes=(768x1024 640x960 720x1280 1080x2340)
for size in "${sizes[@]}"; do
  data="$out/data-$size"
  mkdir -p "$data" "$out/$size"
  "$root/build/bin/savetool" import "$data/hdb" < "$root/docs/screens/field-save.json"
  "$root/build/bin/velmora" --headless --no-java --size "$size" --data-dir "$data" \
    --script "$out/play.txt" --fast --screenshot-dir "$out/$size" >/dev/null
done

# One row per size: whole, damage, breaking, upgrade panel; each scaled to 200 pixels wide and
# labelled with its size and name.
args=()
for size in "${sizes[@]}"; do
  for shot in whole damage breaking powerup; do args+=(-label "$size $shot" "$out/$size/$shot.png"); done
done
montage "${args[@]}" -tile 4x -geometry 200x+6+6 -background '#3a2a22' -fill white \
  -pointsize 12 "$out/machine-sheet.png"
convert "$out/machine-sheet.png" -strip -colors 128 "PNG8:$root/docs/screens/machine.png"
echo "contact sheet: $root/docs/screens/machine.png (full size in $out)"
