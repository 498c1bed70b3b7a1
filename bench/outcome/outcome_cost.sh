#!/usr/bin/env bash
# What a run's outcome as data costs.
#  1. --trace: the healthy windowed boot with FirmwareMain at --speed max
#     (F1 at 15 s), with and without --trace, in turn, RUNS times each
#     (default 7), medians of the whole `ulmix run` command's wall time;
#     goal: under 1.5x. And the trace's size per second of instrument time.
#  2. ulmix suite of 100 scenarios (the tree's tests/scenarios, repeated)
#     with --jobs = the number of cores against --jobs 1 (the same files one
#     after another, on fresh roots the same way), in turn, 3 times each;
#     wall time, scenarios per second and the ratio (goal: close to the
#     number of cores).
#   bench/outcome/outcome_cost.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-7}
ulmix="$(cd "$build" && pwd)/tools/ulmix/ulmix"
cd "$(dirname "$0")/../.."
work=$(mktemp -d "${TMPDIR:-/tmp}/ulmix-outcome.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ULMIX_DISPLAY=headless
"$ulmix" image --root "$work/factory" >/dev/null
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_us() { date +%s%6N; }
boot() {  # $1: extra options; prints the wall microseconds
  rm -rf "$work/dev" && cp -r "$work/factory" "$work/dev"
  local t0 t1
  t0=$(now_us)
  "$ulmix" run --root "$work/dev" --speed max --keys 15000:F1 $1 >"$work/out.txt" 2>&1
  t1=$(now_us)
  grep -q '^End: switched off' "$work/out.txt" || { echo "outcome_cost: a boot did not switch off" >&2; exit 1; }
  echo $((t1 - t0))
}
boot "" >/dev/null  # a first boot, not measured
: >"$work/plain" && : >"$work/traced"
for i in $(seq "$runs"); do
  boot "" >>"$work/plain"
  boot "--trace $work/trace.json" >>"$work/traced"
done
pw=$(median <"$work/plain") tw=$(median <"$work/traced")
bytes=$(stat -c %s "$work/trace.json")
inst=$(sed -n 's/^Time: instrument \([0-9]*\) ms.*/\1/p' "$work/out.txt")
events=$(grep -c '"ph":' "$work/trace.json")
awk -v p="$pw" -v t="$tw" -v b="$bytes" -v i="$inst" -v e="$events" -v r="$runs" 'BEGIN {
  printf "--trace: healthy boot at --speed max %.1f ms wall without, %.1f ms with: %.2fx (goal < 1.5x); medians of %d, interleaved\n", p / 1000, t / 1000, t / p, r
  printf "trace: %d bytes, %d events for %.1f s of instrument time: %.1f KiB per instrument second\n", b, e, i / 1000, b / 1024 / (i / 1000)
}'

mkdir -p "$work/suite"
files=(tests/scenarios/*.ini)
for n in $(seq 0 99); do cp "${files[$((n % ${#files[@]}))]}" "$work/suite/s$(printf %03d "$n").ini"; done
cores=$(nproc)
suite() {  # $1: jobs; prints the wall microseconds
  local t0 t1
  t0=$(now_us)
  "$ulmix" suite --jobs "$1" "$work/suite" >"$work/suite.txt" 2>&1 || { echo "outcome_cost: the suite failed" >&2; tail -5 "$work/suite.txt" >&2; exit 1; }
  t1=$(now_us)
  echo $((t1 - t0))
}
: >"$work/par" && : >"$work/seq"
for i in 1 2 3; do
  suite "$cores" >>"$work/par"
  suite 1 >>"$work/seq"
done
pw=$(median <"$work/par") sw=$(median <"$work/seq")
awk -v p="$pw" -v s="$sw" -v c="$cores" 'BEGIN {
  printf "suite of 100 scenarios: --jobs %d %.2f s (%.1f scenarios/s), --jobs 1 %.2f s (%.1f scenarios/s): %.2fx faster on %d cores; medians of 3, interleaved\n", c, p / 1e6, 100 / (p / 1e6), s / 1e6, 100 / (s / 1e6), s / p, c
}'
