#!/usr/bin/env bash
# Runs every benchmark and prints one line per figure: BENCH <name> <value> <unit>
# (bench_field_memory plays 600 s of the field on the virtual clock: about two minutes;
# bench_field_slow_flash plays one minute of the field on the wall clock)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >/dev/null
./scripts/build.sh default >/dev/null
for b in build/bin/bench_*; do
  [ -x "$b" ] || continue
  "$b"
done
