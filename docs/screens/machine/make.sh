#!/bin/sh
# Remakes the seed machine and upgrade panel screenshots at four screen sizes (full size under
# build/screens/) and their contact sheets in docs/screens/ (run from the repository root after a
# build). The save is the field's (tutorial complete); the script plays the title, the field and
# the machine: whole, mid-damage after 25 taps, breaking after 42, the upgrade panel, and the seed
# panel with the next break's seed flying into its entry.
set -e
out=build/screens/machine
for size in 768x1024 640x960 720x1280 1080x2340; do
  dir=$out/$size
  rm -rf "$dir"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/field-save.json
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script docs/screens/machine/play.txt --fast --screenshot-dir "$dir" > "$dir/log.txt" 2>&1
  build/bin/shotsheet "docs/screens/machine-$size.png" 300 "$dir/whole.png" "$dir/damage.png" \
    "$dir/breaking.png" "$dir/powerup.png" "$dir/seed-panel.png"
done
