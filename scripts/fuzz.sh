#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60): scripts/fuzz.sh [SECONDS]
# The targets live in the clang sanitizer build (build-asan/fuzz/); each starts from its seeds in
# fuzz/corpus/<target>/ and keeps what it finds in build-asan/fuzz-corpus/<target>/. A crash,
# a sanitizer report, a leak or a time-out stops the run with the input that caused it saved in
# build-asan/fuzz-crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
./scripts/install-deps.sh
./scripts/build.sh asan
mkdir -p build-asan/fuzz-crashes
for target in build-asan/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  work=build-asan/fuzz-corpus/$name
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds} s"
  # Each input gets 10 s and 2 GB; the run itself is bounded by -max_total_time.
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-asan/fuzz-crashes/$name-" "$work" "fuzz/corpus/$name" \
      >"build-asan/fuzz-$name.log" 2>&1 || {
    echo "fuzz: $name FAILED; its log:"
    tail -n 60 "build-asan/fuzz-$name.log"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "build-asan/fuzz-$name.log" | sed "s/^/fuzz: $name: /"
done
echo "fuzz: every target ran ${seconds} s without a finding"
