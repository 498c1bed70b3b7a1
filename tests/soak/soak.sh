#!/usr/bin/env bash
# soak.sh ULMIX [BOOTS] [--seed S]: whole-instrument boots back to back on one
# device root, each with a scenario drawn from the seed (faults, battery and
# charger, accessories, firmware exit codes and restarts, the stand-in
# modules' quits), some cut off by a kill of the whole instrument. After
# each boot: no process of the instrument is left, every log line is whole,
# the data-logger store is trusted or rebuilds to a trusted one, and no
# record complete before the boot is lost. One line per boot, a summary;
# on a failure the seed and boot that reproduce it.
set -u
ulmix=$1; shift
boots=30
seed=$(( $(date +%s) % 100000 ))
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=$2; shift 2 ;;
    *) boots=$1; shift ;;
  esac
done
RANDOM=$seed
root=$(mktemp -d "${TMPDIR:-/tmp}/ulmix-soak.XXXXXX")
scenario=$root.scenario.ini
trap 'rm -rf "$root" "$scenario"' EXIT

pick() { local n=$#; local i=$(( RANDOM % n + 1 )); echo "${!i}"; }

write_scenario() {
  {
    echo "[Battery]"
    echo "Voltage = $(pick 8.1 7.6 7.2 6.4 5.9)"
    echo "[Charger]"
    echo "Connected = $(( RANDOM % 2 ))"
    echo "[Accessory]"
    echo "Antenna = $(( RANDOM % 2 ))"
    echo "Cable = $(( RANDOM % 2 ))"
    echo "[Faults]"
    case $(( RANDOM % 6 )) in
      0) echo "NoAck = 2:0x4F" ;;
      1) echo "CorruptEeprom = cpu:$(( RANDOM % 600 ))" ;;
      2) echo "AdcFail = 8" ;;
      3) echo "EepromWriteCycleMs = $(( RANDOM % 10 ))" ;;
      *) ;;
    esac
    echo "[Firmware]"
    echo "exit_codes = $(pick 0 33,0 33,33,0 1)"
    echo "[Modules]"
    echo "quit_after_ms = $(( 500 + RANDOM % 4000 ))"
    echo "restart_count = $(( RANDOM % 3 ))"
  } > "$scenario"
}

valid_records() {
  "$ulmix" store --root "$root" datalogger list 2>/dev/null | grep -c "state=valid" || true
}

failures=0 kills=0 untrusted=0 previous=0
for boot in $(seq 1 "$boots"); do
  write_scenario
  kill_ms=0
  if [ $(( RANDOM % 4 )) -eq 0 ]; then kill_ms=$(( 20 + RANDOM % 200 )); fi
  out=$root.out
  setsid "$ulmix" run --root "$root" --console --speed max --timeout 30 --scenario "$scenario" > "$out" 2>&1 &
  pid=$!
  if [ $kill_ms -gt 0 ]; then
    sleep "0.$(printf '%03d' $kill_ms)"
    kill -KILL -- -"$pid" 2>/dev/null && kills=$((kills + 1))
  fi
  wait "$pid" 2>/dev/null; rc=$?
  problem=""
  # No process of the instrument outlives its boot.
  for p in $(grep -o '(pid [0-9]*)' "$out" | tr -dc '0-9\n'); do
    if [ -d /proc/$p ] && tr '\0' ' ' < /proc/$p/cmdline 2>/dev/null | grep -q '\.exe'; then problem+=" process $p left"; fi
  done
  if [ $kill_ms -gt 0 ]; then
    # A killed instrument's processes are in its group; the dying ones are
    # reaped within moments (zombies do not count).
    left=""
    for _ in $(seq 1 40); do
      left=$(ps -o stat= -g "$pid" 2>/dev/null | grep -v '^Z' || true)
      [ -z "$left" ] && break
      sleep 0.05
    done
    if [ -n "$left" ]; then problem+=" group $pid left"; kill -KILL -- -"$pid" 2>/dev/null; fi
  fi
  # Every log line is whole: no log ends inside a line or holds NUL bytes.
  while IFS= read -r -d '' log; do
    if [ -s "$log" ] && [ "$(tail -c1 "$log" | od -An -c | tr -d ' ')" != '\n' ]; then problem+=" torn line in ${log#$root/}"; fi
    if tr -d '\0' < "$log" | cmp -s - "$log"; then :; else problem+=" NUL in ${log#$root/}"; fi
  done < <(find "$root" -name '*.log' -type f -print0)
  # The store is trusted, or untrusted and rebuilds without losing a record.
  trusted=1
  if [ -d "$root/fs" ] && ! "$ulmix" store --root "$root" datalogger check > /dev/null 2>&1; then
    trusted=0; untrusted=$((untrusted + 1))
    "$ulmix" store --root "$root" datalogger reorg > /dev/null 2>&1
    "$ulmix" store --root "$root" datalogger check > /dev/null 2>&1 || problem+=" store not trusted after rebuild"
  fi
  # After the first boot laid out the device, records for later boots to keep.
  if [ "$boot" -eq 1 ]; then
    "$ulmix" store --root "$root" datalogger fill --records 4 --series 3 --marked 1 > /dev/null 2>&1 || problem+=" store fill failed"
  fi
  now=$(valid_records)
  [ "$now" -lt "$previous" ] && problem+=" records lost ($previous -> $now)"
  previous=$now
  printf 'boot %4d: exit %3d%s trusted=%d records=%d%s\n' "$boot" "$rc" \
    "$([ $kill_ms -gt 0 ] && echo " killed at ${kill_ms}ms")" "$trusted" "$now" "${problem:+ FAIL:$problem}"
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "reproduce: soak.sh ULMIX $boot --seed $seed (boot $boot)"
    sed 's/^/  | /' "$out" | tail -20
  fi
  rm -f "$out"
done
echo "soak: $boots boots, seed $seed, $kills killed, $untrusted stores untrusted and rebuilt, $failures failed"
[ $failures -eq 0 ]
