#!/usr/bin/env bash
# The healthy console boot, from power-on to the firmware start, split into
# three parts:
#   prescribed waits   the fixed waits the boot's design prescribes
#                      before the firmware starts (the list below, 688 ms);
#   modelled bus time  what the simulated I2C buses waited for their bits
#                      before the firmware start, from the bus model's own
#                      count (the boot report's "Bus time" line);
#   host overhead      what the host's own work adds: the wall time of the
#                      boot at --speed max, where the instrument clock jumps
#                      as soon as every thread waits, so all of the wall time
#                      is the host's (goal 40 ms); beside it the host CPU time
#                      of the whole command at --speed max.
# At --speed 1 the wall time minus the instrument time is not the host's
# share: the pace waits for absolute wall deadlines, so host work done while
# a wait was due later costs no wall time at all and only the excess shows.
# The boot runs against the firmware stand-in: once it has started, nothing
# else happens on the host.
#
# It fails loudly when the list no longer matches the code: every listed wait
# must still be in its source file with its value, the sites of waits on the
# boot path must be the listed ones, and the instrument time at the firmware
# start must be exactly the listed waits plus the modelled bus time (a wait
# the list does not know, or one the code no longer makes, shows there).
# With a REFERENCE_BUILD_DIR (another build of the tree, say the main line's)
# the same timed boot of that build runs in turn with this one's (A, B, A,
# B ...) on a device of its own, and its host overhead is reported beside.
#   bench/boot/boot_overhead.sh [BUILD_DIR] [RUNS] [REFERENCE_BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
runs=${2:-5}
reference=${3:-}
src=$(cd "$(dirname "$0")/../.." && pwd)
ulmix="$build/tools/ulmix/ulmix"
ref_ulmix=${reference:+$reference/tools/ulmix/ulmix}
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

expected_us=$((expected_total * 1000))
tolerance_us=1000  # the clock's own rounding; a forgotten wait is at least 1 ms

median() {  # numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# A stand-in that keeps running, for the runs that end just after its start.
printf '[Firmware]\nrun_ms=60000\n' >"$work/running.ini"
lay_out() {  # tool, device folder
  "$1" image --root "$2" >/dev/null  # lays out the factory device
  printf '\\Windows\\FirmwareStandIn.exe\r\n' >"$2/fs/Windows/startup.txt"
  "$1" run --console --speed max --root "$2" >/dev/null 2>&1 || true  # a first boot, not measured
}
lay_out "$ulmix" "$work/dev"
if [ -n "$reference" ]; then
  [ -x "$ref_ulmix" ] || fail "no tool in the reference build ($ref_ulmix)"
  lay_out "$ref_ulmix" "$work/ref"
fi

# Host CPU milliseconds of a command and all the processes it waited for.
cpu_ms() {  # command...
  if command -v perf >/dev/null 2>&1 && perf stat -x, -e task-clock true >/dev/null 2>&1; then
    perf stat -x, -e task-clock -o "$work/cpu.txt" "$@" >"$work/out.txt" 2>&1 || true
    awk -F, '/task-clock/ { printf "%d\n", $1 }' "$work/cpu.txt"
  else
    local before after
    before=$(awk '{ print $16 + $17 }' /proc/$$/stat)
    "$@" >"$work/out.txt" 2>&1 || true
    after=$(awk '{ print $16 + $17 }' /proc/$$/stat)
    echo $(((after - before) * 1000 / $(getconf CLK_TCK)))
  fi
}

: >"$work/bus" && : >"$work/start" && : >"$work/wall" && : >"$work/cpu" && : >"$work/ref_wall" && : >"$work/ref_cpu"
for i in $(seq "$runs"); do
  # The whole cycle at full speed: where the firmware started and the bus
  # time until then.
  "$ulmix" run --console --speed max --root "$work/dev" >"$work/cycle.txt" 2>&1 || true
  line=$(grep -E '^Bus time: .* us before firmware start 1 at \+[0-9]+ us' "$work/cycle.txt" || true)
  [ -n "$line" ] || { tail -n 20 "$work/cycle.txt" >&2; fail "no firmware start with its bus time in the boot report"; }
  bus_us=$(sed -E 's/.*; ([0-9]+) us before firmware start 1 .*/\1/' <<<"$line")
  start_us=$(sed -E 's/.* at \+([0-9]+) us.*/\1/' <<<"$line")
  rest_us=$((start_us - expected_us - bus_us))
  ((rest_us >= 0)) ||
    fail "the firmware started $((start_us / 1000)) ms after power-on, $((-rest_us)) us before the ${expected_total} ms of prescribed waits and the $((bus_us / 1000)) ms of bus time: the code no longer performs every listed wait"
  ((rest_us <= tolerance_us)) ||
    fail "the boot waited $((rest_us / 1000)) ms beyond the ${expected_total} ms of prescribed waits and the $((bus_us / 1000)) ms of bus time: a wait the prescribed list does not know"
  echo "$bus_us" >>"$work/bus"
  echo "$start_us" >>"$work/start"
  # The boot alone, ended just after the firmware start, at full speed: its
  # wall time from power-on (the report's) and the command's CPU time.
  timeout_s=$(awk -v us="$start_us" 'BEGIN { printf "%.3f", (us + 20000) / 1e6 }')
  cpu=$(cpu_ms "$ulmix" run --console --speed max --timeout "$timeout_s" --scenario "$work/running.ini" --root "$work/dev")
  wall=$(sed -n 's/^Time: instrument [0-9]* ms, wall \([0-9]*\) ms.*/\1/p' "$work/out.txt")
  grep -Eq '^End: (timed out|did not switch off|switched off at the time-out)' "$work/out.txt" && [ -n "$wall" ] && [ -n "$cpu" ] ||
    { tail -n 20 "$work/out.txt" >&2; fail "the boot that ends after the firmware start did not end by its time-out"; }
  echo "$wall" >>"$work/wall"
  echo "$cpu" >>"$work/cpu"
  if [ -n "$reference" ]; then
    cpu=$(cpu_ms "$ref_ulmix" run --console --speed max --timeout "$timeout_s" --scenario "$work/running.ini" --root "$work/ref")
    wall=$(sed -n 's/^Time: instrument [0-9]* ms, wall \([0-9]*\) ms.*/\1/p' "$work/out.txt")
    grep -Eq '^End: (timed out|did not switch off|switched off at the time-out)' "$work/out.txt" && [ -n "$wall" ] && [ -n "$cpu" ] ||
      { tail -n 20 "$work/out.txt" >&2; fail "the reference's boot that ends after the firmware start did not end by its time-out"; }
    echo "$wall" >>"$work/ref_wall"
    echo "$cpu" >>"$work/ref_cpu"
  fi
done
bus=$(median <"$work/bus")
start=$(median <"$work/start")
wall=$(median <"$work/wall")
cpu=$(median <"$work/cpu")
printf 'boot to firmware start: %d.%03d ms of instrument time; medians of %d runs\n' $((start / 1000)) $((start % 1000)) "$runs"
echo "  prescribed waits:  ${expected_total} ms (${#prescribed[@]} kinds, checked against the code)"
printf '  modelled bus time: %d.%03d ms (the I2C model'"'"'s count; with the waits it makes up the instrument time to within %d us)\n' $((bus / 1000)) $((bus % 1000)) "$tolerance_us"
echo "  host overhead:     ${wall} ms of wall time at --speed max from power-on to just after the firmware start (ratio to the 40 ms goal: $(awk "BEGIN{printf \"%.2f\", $wall/40}")); host CPU ${cpu} ms for the whole command"
if [ -n "$reference" ]; then
  ref_wall=$(median <"$work/ref_wall")
  ref_cpu=$(median <"$work/ref_cpu")
  echo "  reference ($reference), interleaved: ${ref_wall} ms of wall time, host CPU ${ref_cpu} ms (this build: $(awk "BEGIN{printf \"%.2f\", $wall/$ref_wall}")x its wall time)"
fi
