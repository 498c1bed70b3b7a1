#!/usr/bin/env bash
# The healthy console boot, RUNS times (default 10): the host's own work in
# it, i.e. the wall time from power-on to power-off at --speed max (where
# the waits the boot prescribes and the bus times take no wall time), against
# the goal of 100 ms; and the shell's peak memory against 20 MB.
#   bench/boot/boot_overhead.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-10}
ulmix="$build/tools/ulmix/ulmix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ulmix" run --console --speed max --root "$work/dev" >/dev/null  # lays out the factory device
total=0 worst=0 peak=0
for i in $(seq "$runs"); do
  out=$("$ulmix" run --console --speed max --root "$work/dev")
  over=$(sed -n 's/^Time: instrument [0-9]* ms, wall \([0-9]*\) ms.*/\1/p' <<<"$out")
  kib=$(sed -n 's/^Shell peak memory: \([0-9]*\) KiB/\1/p' <<<"$out")
  total=$((total + over)); ((over > worst)) && worst=$over; ((kib > peak)) && peak=$kib
done
avg=$((total / runs))
echo "boot overhead (power-on to power-off at --speed max): mean ${avg} ms, worst ${worst} ms over ${runs} runs"
echo "  ratio to the 100 ms goal: mean $(awk "BEGIN{printf \"%.2f\", $avg/100}"), worst $(awk "BEGIN{printf \"%.2f\", $worst/100}")"
echo "shell peak memory: ${peak} KiB, ratio to the 20 MB goal: $(awk "BEGIN{printf \"%.2f\", $peak/20480}")"
