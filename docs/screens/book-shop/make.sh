#!/bin/sh
# Remakes the book and shop screenshots at four screen sizes (full size under build/screens/) and
# their contact sheets in docs/screens/ (run from the repository root after a build).
set -e
out=build/screens/book-shop
for size in 768x1024 640x960 720x1280 1080x2340; do
  dir=$out/$size
  rm -rf "$dir"
  mkdir -p "$dir/data"
  build/bin/savetool import "$dir/data/hdb" < docs/screens/book-shop/save.json
  build/bin/velmora --headless --no-java --size "$size" --data-dir "$dir/data" \
    --script docs/screens/book-shop/play.txt --fast --screenshot-dir "$dir" > "$dir/log.txt"
  build/bin/shotsheet "docs/screens/book-shop-$size.png" 300 "$dir/book.png" "$dir/book-page2.png" \
    "$dir/detail.png" "$dir/shop-floor.png" "$dir/shop-chest.png" "$dir/shop-bought.png"
done
