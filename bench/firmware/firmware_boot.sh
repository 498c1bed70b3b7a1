#!/usr/bin/env bash
# The real firmware in real time (--speed 1), RUNS times (default 3), from
# the modules' journal and the process's CPU account:
#  - start: from the first module call after the hardware initialisation to
#    the last module thread running (goal: under 50 ms beyond the bus time);
#  - end: from the quit to the modules' release (goal: quit to process end
#    under 1.5 s);
#  - idle CPU of FirmwareMain over 5 s of a running firmware (goal: below 1 %
#    of a core).
#   bench/firmware/firmware_boot.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-3}
ulmix="$build/tools/ulmix/ulmix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Modules]\nquit_after_ms=8000\n' >"$work/quit.ini"
ms() { sed -n "s/^t=\([0-9]*\) .*$1.*/\1/p" "$work/dev/hw/modules.log" | ${2:-head} -1; }
for i in $(seq "$runs"); do
  "$ulmix" run --console --speed 1 --timeout 60 --root "$work/dev" --scenario "$work/quit.ini" >"$work/out.txt" 2>&1 &
  run=$!
  pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -f "$work/dev/fs/Windows/FirmwareMain" | head -1 || true)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  sleep 2
  a=$(awk '{print $14+$15}' "/proc/$pid/stat")
  sleep 5
  b=$(awk '{print $14+$15}' "/proc/$pid/stat")
  wait "$run"
  first=$(ms "HWD_CheckFWUpdate")
  running=$(ms "running" tail)
  quit=$(ms "quit (")
  release=$(ms "DC_Release")
  cpu=$(awk "BEGIN{printf \"%.2f\", ($b - $a) * 100 / $(getconf CLK_TCK) / 5}")
  echo "run $i: start to all threads $((running - first)) ms, quit to release $((release - quit)) ms, idle CPU ${cpu} % of a core"
done
