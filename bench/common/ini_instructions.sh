#!/usr/bin/env bash
# Instructions per line of the INI reader and of libinih on the same file,
# counted by callgrind with collection switched on only inside each parse.
#   bench/common/ini_instructions.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
exe="$build/bench/common/bench_ini_reader"
command -v valgrind >/dev/null || { echo "ini instructions: valgrind not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() {  # function pattern -> collected instructions
  ULMIX_BENCH_INI_ONCE=1 valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --collect-atstart=no --toggle-collect="$1" "$exe" >"$work/out.txt" 2>"$work/err.txt"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/err.txt"
}
ours=$(count '*Ours*')
inih=$(count '*Inih*')
lines=$(sed -n 's/^lines=\([0-9]*\).*/\1/p' "$work/out.txt")
awk -v o="$ours" -v i="$inih" -v n="$lines" 'BEGIN {
  printf "ini instructions per line: ours %.0f, libinih %.0f, ratio %.2f (goal below 1)\n", o / n, i / n, o / i }'
