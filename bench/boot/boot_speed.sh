#!/usr/bin/env bash
# The healthy console boot with the real firmware (FirmwareMain, its modules
# quitting right after they started), from power-on to power-off, as a user
# pays for it: the whole `ulmix run` command's wall time and host CPU time
# (the power switch and every instrument program). At --speed max against
# its floor, the same number of chained process starts (boot_chain_floor:
# C++ programs linked as the instrument's are, each starting the next and
# waiting for it, doing nothing else), boot and floor in turn, RUNS times
# each (default 5), medians; goal: at most 2x the floor's wall time. At
# --speed 1 the instrument time and the wall time it took.
#   bench/boot/boot_speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-5}
ulmix="$build/tools/ulmix/ulmix"
floor="$build/bench/boot/boot_chain_floor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ulmix" image --root "$work/dev" >/dev/null  # lays out the factory device
printf '\\Windows\\FirmwareMain.exe\r\n' >"$work/dev/fs/Windows/startup.txt"
printf '[Modules]\nquit_after_ms=1\n' >"$work/quit.ini"
boot() { "$ulmix" run --console --speed "$1" --root "$work/dev" --scenario "$work/quit.ini" 2>/dev/null; }
boot max >"$work/first.txt"  # a first boot, not measured; it must switch off
grep -q '^End: switched off' "$work/first.txt" || { echo "boot_speed: the boot did not switch off" >&2; tail -5 "$work/first.txt" >&2; exit 1; }
# Processes a boot starts: the power switch and what its report counts.
starts=$((2 + $(sed -n 's/^Firmware starts: \([0-9]*\).*/\1/p' "$work/first.txt")))
median() {  # numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Wall and CPU time of one command in microseconds, "WALL CPU": the CPU is
# the user and system time of the command and every process it waited for,
# from the kernel's account of the child (to the microsecond, not the tick).
measure() {
  python3 - "$work/out.txt" "$@" <<'PY'
import os, sys, time
out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
t0 = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(out, 1)
    os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
    os.execv(sys.argv[2], sys.argv[2:])
_, status, ru = os.wait4(pid, 0)
wall = time.perf_counter() - t0
print(int(wall * 1e6), int((ru.ru_utime + ru.ru_stime) * 1e6))
PY
}
: >"$work/boot" && : >"$work/floor"
for i in $(seq "$runs"); do
  measure "$ulmix" run --console --speed max --root "$work/dev" --scenario "$work/quit.ini" >>"$work/boot"
  grep -q '^End: switched off' "$work/out.txt" || { echo "boot_speed: a boot did not switch off" >&2; exit 1; }
  measure "$floor" "$starts" >>"$work/floor"
done
ms() { awk "BEGIN{printf \"%.1f\", $1 / 1000}"; }
bw=$(cut -d' ' -f1 "$work/boot" | median) bc=$(cut -d' ' -f2 "$work/boot" | median)
fw=$(cut -d' ' -f1 "$work/floor" | median) fc=$(cut -d' ' -f2 "$work/floor" | median)
echo "speed max: FirmwareMain boot $(ms "$bw") ms wall, $(ms "$bc") ms host CPU; floor of $starts chained" \
  "process starts $(ms "$fw") ms wall, $(ms "$fc") ms CPU; ratio wall $(awk "BEGIN{printf \"%.2f\", $bw/$fw}")" \
  "(goal 2), CPU $(awk "BEGIN{printf \"%.2f\", $bc/($fc > 0 ? $fc : 1)}"); medians of $runs, interleaved"
: >"$work/inst" && : >"$work/wall"
for i in $(seq "$runs"); do
  out=$(boot 1)
  sed -n 's/^Time: instrument \([0-9]*\) ms.*/\1/p' <<<"$out" >>"$work/inst"
  sed -n 's/^Time: instrument [0-9]* ms, wall \([0-9]*\) ms.*/\1/p' <<<"$out" >>"$work/wall"
done
echo "speed 1: power-on to power-off $(median <"$work/inst") ms of instrument time in $(median <"$work/wall") ms" \
  "wall; median of $runs"
