#!/usr/bin/env bash
# The healthy console boot, RUNS times (default 5), split into three parts of
# the time from power-on to the firmware start:
#   prescribed waits   the fixed waits the boot's design prescribes
#                      before the firmware starts (the list below, 688 ms);
#   modelled time      the rest of the instrument time at --speed max, where
#                      only waits move the clock: the simulated parts' bus
#                      and conversion times (the I2C model's bit times, the
#                      EEPROM's write cycles);
#   host overhead      what the host adds on top in real time (goal 40 ms).
# It fails loudly when the list no longer matches the code: every listed wait
# must still be in its source file with its value, the sites of waits on the
# boot path must be the listed ones, and the instrument time at --speed max
# can never be shorter than the listed waits.
#   bench/boot/boot_overhead.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-5}
src=$(cd "$(dirname "$0")/../.." && pwd)
ulmix="$build/tools/ulmix/ulmix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "boot overhead: FAILED: $*" >&2
  exit 1
}

# The prescribed waits before the firmware starts:
#   ms | times per boot | file | the call in that file | what it is
prescribed=(
  "10|1|shell/post_hardware.cpp|plat::Sleep(kSettleMs);  // DDC base set-up|10 ms after the DDC base set-up"
  "10|2|shell/post_hardware.cpp|plat::Sleep(kSettleMs);  // PLL check|10 ms after each of the two RF tunings"
  "10|1|shell/post_hardware.cpp|plat::Sleep(kSettleMs);  // FPGA test|10 ms after resetting the FPGA parameters"
  "10|1|hwdriver/fpga.cpp|plat::Sleep(10);|FPGA register 20 read again after 10 ms"
  "50|1|hwdriver/ddc.cpp|plat::Sleep(50);|50 ms before the DDC clock check"
  "41|2|hwdriver/rf_board.cpp|plat::Sleep(kRelayPulseMs);|two 41 ms attenuator relay pulses"
  "1|6|hwdriver/rf_board.cpp|plat::Sleep(1);|six 1 ms PLL power and load waits"
  "500|1|hwdriver/battery.cpp|plat::Sleep(500);|the 500 ms lithium battery test"
)
constants=(
  "shell/post_hardware.cpp|constexpr uint32_t kSettleMs = 10;"
  "hwdriver/rf_board.cpp|constexpr uint32_t kRelayPulseMs = 41;"
)
expected_total=688

total=0
for entry in "${prescribed[@]}"; do
  IFS='|' read -r ms times file call what <<<"$entry"
  total=$((total + ms * times))
  code=${call%%  //*}
  grep -qF "$code" "$src/$file" || fail "'$what' ($code) is no longer in $file"
done
for entry in "${constants[@]}"; do
  IFS='|' read -r file line <<<"$entry"
  grep -qF "$line" "$src/$file" || fail "$file no longer has '$line'"
done
[ "$total" -eq "$expected_total" ] || fail "the prescribed waits add up to $total ms, not $expected_total ms"

# The wait sites of the boot path's files: exactly the ones listed (a new or
# a removed wait needs the list, and its sum above, brought along).
sites() {
  grep -c 'plat::Sleep(' "$src/$1" || true
}
check_sites() {  # file, expected number of Sleep calls
  local n
  n=$(sites "$1")
  [ "$n" -eq "$2" ] || fail "$1 has $n waits, the list knows $2: update the prescribed list"
}
check_sites shell/post_hardware.cpp 3
check_sites hwdriver/fpga.cpp 1
check_sites hwdriver/ddc.cpp 1
check_sites hwdriver/rf_board.cpp 5
check_sites hwdriver/battery.cpp 1

# Instrument milliseconds from power-on to the firmware's first log line.
firmware_start() {
  grep -oE '[0-9]+: [0-9A-F]{4}: Modules:' "$1" | head -n 1 | cut -d: -f1 || true
}
boot() {  # speed, output file
  "$ulmix" run --console --speed "$1" --timeout 5 --root "$work/dev" >"$2" 2>&1 || true
  local t
  t=$(firmware_start "$2")
  [ -n "$t" ] || { tail -n 20 "$2" >&2; fail "no firmware start in the boot at speed $1"; }
  echo "$t"
}
# Wall milliseconds from starting the power switch to the firmware's first
# log line reaching us (the instrument clock in real time counts the waits
# only, so the host's own time shows on the wall clock alone).
boot_wall() {  # output file
  local t0 line
  t0=$EPOCHREALTIME
  while IFS= read -r line; do
    if [[ $line =~ [0-9]+:\ [0-9A-F]{4}:\ Modules: ]]; then
      awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d\n", (b - a) * 1000 }'
      break
    fi
  done < <(stdbuf -oL "$ulmix" run --console --speed 1 --timeout 5 --root "$work/dev" 2>&1)
}

"$ulmix" run --console --speed max --timeout 5 --root "$work/dev" >/dev/null 2>&1 || true  # lays out the factory device
max_sum=0 max_worst=0 real_sum=0 real_worst=0
for i in $(seq "$runs"); do
  m=$(boot max "$work/max.txt")
  r=$(boot_wall)
  [ -n "$r" ] || fail "no firmware start in the real-time boot"
  [ "$m" -ge "$expected_total" ] ||
    fail "the firmware started ${m} ms after power-on at --speed max, before the ${expected_total} ms of prescribed waits: the code no longer performs them all"
  max_sum=$((max_sum + m)); ((m > max_worst)) && max_worst=$m
  real_sum=$((real_sum + r)); ((r > real_worst)) && real_worst=$r
done
max_mean=$((max_sum / runs))
real_mean=$((real_sum / runs))
modelled=$((max_mean - expected_total))
host=$((real_mean - max_mean))
echo "boot to firmware start over ${runs} runs: ${real_mean} ms of wall time in real time (worst ${real_worst}), ${max_mean} ms of instrument time"
echo "  prescribed waits: ${expected_total} ms (${#prescribed[@]} kinds, checked against the code)"
echo "  modelled time:    ${modelled} ms (bus and part timings of the simulation)"
echo "  host overhead:    ${host} ms, ratio to the 40 ms goal: $(awk "BEGIN{printf \"%.2f\", $host/40}")"
