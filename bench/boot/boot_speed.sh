#!/usr/bin/env bash
# The healthy console boot from power-on to power-off at --speed 1 and at
# --speed max, RUNS times each (default 5): the wall time and the host CPU
# time (the power switch and every instrument program) of each, against the
# goals for full speed: wall at most 2x the CPU time, and under 100 ms.
# Each figure is the median of the runs.
#   bench/boot/boot_speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-5}
ulmix="$build/tools/ulmix/ulmix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ulmix" image --root "$work/dev" >/dev/null  # lays out the factory device
# The shell's boot against a firmware that ends at once: the stand-in.
printf '\\Windows\\FirmwareStandIn.exe\r\n' >"$work/dev/fs/Windows/startup.txt"
"$ulmix" run --console --speed max --root "$work/dev" >/dev/null  # a first boot, not measured
median() {  # numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
for speed in 1 max; do
  : >"$work/boot" && : >"$work/wall" && : >"$work/cpu" && : >"$work/inst"
  for i in $(seq "$runs"); do
    # The whole command's wall time and its CPU time (user and system time
    # of the children this shell waited for: the tool and every program).
    t0=$(date +%s%N)
    before=$(awk '{print $16+$17}' /proc/$$/stat)
    out=$("$ulmix" run --console --speed "$speed" --root "$work/dev")
    after=$(awk '{print $16+$17}' /proc/$$/stat)
    t1=$(date +%s%N)
    sed -n 's/^Time: instrument [0-9]* ms, wall \([0-9]*\) ms.*/\1/p' <<<"$out" >>"$work/boot"
    sed -n 's/^Time: instrument \([0-9]*\) ms.*/\1/p' <<<"$out" >>"$work/inst"
    echo $(((t1 - t0) / 1000000)) >>"$work/wall"
    echo $(((after - before) * 1000 / $(getconf CLK_TCK))) >>"$work/cpu"
  done
  boot=$(median <"$work/boot") wall=$(median <"$work/wall") cpu=$(median <"$work/cpu") inst=$(median <"$work/inst")
  ratio=$(awk "BEGIN{printf \"%.2f\", $wall/($cpu > 0 ? $cpu : 1)}")
  echo "speed $speed: power-on to power-off ${inst} ms of instrument time in ${boot} ms wall;" \
    "the whole run ${wall} ms wall, ${cpu} ms host CPU (wall/CPU ${ratio}); median of ${runs}"
done
