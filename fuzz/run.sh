#!/usr/bin/env bash
# Runs the reader fuzzers of a fuzz build folder from the seed corpus.
#   run.sh BUILD_FOLDER SECONDS [READER...]    (readers: jpeg tiff clip playback; SECONDS 0 replays the seeds and findings)
# New inputs go to a scratch folder; a crash input is written to fuzz/findings/<reader>/, where the reader tests
# replay it from then on. Each fuzzer runs on one core, one after the other.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_FOLDER SECONDS [READER...]}
seconds=${2:?usage: run.sh BUILD_FOLDER SECONDS [READER...]}
shift 2
readers=("$@")
[ ${#readers[@]} -gt 0 ] || readers=(jpeg tiff clip playback)
status=0
for reader in "${readers[@]}"; do
  seeds="$here/seeds/$reader"
  findings="$here/findings/$reader"
  mkdir -p "$findings"
  if [ "$seconds" = 0 ]; then
    inputs=("$seeds"/*)
    shopt -s nullglob
    inputs+=("$findings"/*)
    shopt -u nullglob
    "$build/${reader}_fuzzer" -runs=0 "${inputs[@]}" || status=1
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$reader-XXXXXX")
    cp "$seeds"/* "$scratch"/
    "$build/${reader}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
      -max_len=131072 "$scratch" 2>&1 | grep -E "stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Test unit written" || true
    rm -rf "$scratch"
  fi
done
exit $status
