#!/usr/bin/env bash
# Prints the manifest table of docs/art.md from the manifest that artgen writes
# (<build>/content/art-manifest.txt): one row per picture with its size and its atlases.
set -euo pipefail
manifest=${1:?usage: manifest-table.sh <build>/content/art-manifest.txt}
echo "| Picture | Size | Atlas |"
echo "|---|---|---|"
awk -F'\t' '$4 != "atlas" && $1 ~ /\.png$/ {
  a = $4
  if (a == "-") a = "loose file"; else { gsub(/csb2\//, "", a); gsub(/,/, ", ", a) }
  printf "| `%s` | %dx%d | %s |\n", $1, $2, $3, a
}' "$manifest"
