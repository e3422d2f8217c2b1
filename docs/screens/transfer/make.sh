#!/bin/sh
# Remakes the transfer panel's screenshots at four screen sizes (full size under build/screens/)
# and their contact sheets in docs/screens/ (run from the repository root after a build): one run
# issues a code (the dump keeps it as the clipboard's text), a second one types it in with a
# wrong password.
set -e
out=build/screens/transfer
for size in 768x1024 640x960 720x1280 1080x2340; do
  dir=$out/$size
  rm -rf "$dir"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/book-shop/save.json
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script docs/screens/transfer/play.txt --fast --screenshot-dir "$dir" > "$dir/log.txt"
  code=$(grep -o '"clipboard": *"[^"]*"' "$dir/issued.json" | sed 's/.*"\([^"]*\)"$/\1/')
  # The choice box's accept button: right of centre, 64 points below the middle of the screen,
  # whose design width is 640 points at every shape.
  accept_y=$(echo "$size" | awk -Fx '{ printf "%d", 640 * $2 / $1 / 2 - 64 }')
  sed -e "s/^type CODE$/type $code/" -e "s/^touch ACCEPT$/touch 442 $accept_y/" \
    docs/screens/transfer/enter.txt > "$dir/enter.txt"
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script "$dir/enter.txt" --fast --screenshot-dir "$dir" >> "$dir/log.txt"
  build/bin/shotsheet "docs/screens/transfer-$size.png" 260 "$dir/settings.png" "$dir/issue.png" \
    "$dir/issued.png" "$dir/enter.png" "$dir/confirm.png" "$dir/wrong.png"
done
