#!/usr/bin/env bash
# The healthy console boot, RUNS times (default 10): the time from power-on to
# the firmware start minus the fixed waits the boot prescribes before it
# (4 x 10 ms settling, the 500 ms lithium test, the 50 ms DDC clock check),
# against the goal of 100 ms; and the shell's peak memory against 20 MB.
#   bench/boot/boot_overhead.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-10}
ulmix="$build/tools/ulmix/ulmix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixed=590
"$ulmix" run --console --root "$work/dev" >/dev/null  # lays out the factory device
total=0 worst=0 peak=0
for i in $(seq "$runs"); do
  out=$("$ulmix" run --console --root "$work/dev")
  start=$(sed -n 's/.*start 1 at +\([0-9]*\) ms.*/\1/p' <<<"$out")
  kib=$(sed -n 's/^Shell peak memory: \([0-9]*\) KiB/\1/p' <<<"$out")
  over=$((start - fixed))
  total=$((total + over)); ((over > worst)) && worst=$over; ((kib > peak)) && peak=$kib
done
avg=$((total / runs))
echo "boot overhead (power-on to firmware start minus ${fixed} ms of prescribed waits): mean ${avg} ms, worst ${worst} ms over ${runs} runs"
echo "  ratio to the 100 ms goal: mean $(awk "BEGIN{printf \"%.2f\", $avg/100}"), worst $(awk "BEGIN{printf \"%.2f\", $worst/100}")"
echo "shell peak memory: ${peak} KiB, ratio to the 20 MB goal: $(awk "BEGIN{printf \"%.2f\", $peak/20480}")"
