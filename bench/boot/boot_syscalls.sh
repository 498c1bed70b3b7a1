#!/usr/bin/env bash
# The system calls of a console boot at --speed max from power-on until the
# shell starts the firmware, all processes together (the power switch, the
# shell and what they start), counted by strace; with the calls that
# dominate. The first boot of a new device root (which lays out and installs
# the programs) is not counted.
#   bench/boot/boot_syscalls.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
ulmix="$build/tools/ulmix/ulmix"
command -v strace >/dev/null || { echo "boot system calls: strace not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ulmix" image --root "$work/dev" >/dev/null
"$ulmix" run --console --speed max --root "$work/dev" >/dev/null 2>&1 || true # installs; not counted
# The run's own end (power-off or time-out) does not matter here: only what
# happens before the firmware's start is counted.
strace -f -qq -o "$work/trace.txt" "$ulmix" run --console --speed max --root "$work/dev" >/dev/null 2>&1 || true
awk '
  # "PID name(args) = result" or "PID name(args <unfinished ...>"; the
  # "<... name resumed>" halves are the same calls again.
  /execve\("[^"]*\/(FirmwareMain|FirmwareStandIn)\.exe"/ { found = 1; exit }
  $2 ~ /^[a-z_0-9]+\(/ { name = $2; sub(/\(.*/, "", name); count[name]++; total++ }
  END {
    if (!found) { print "boot system calls: FAILED: the firmware was never started" > "/dev/stderr"; exit 1 }
    top = ""
    for (k = 0; k < 5; k++) {
      best = ""; for (n in count) if (best == "" || count[n] > count[best]) best = n
      if (best == "") break
      top = top (k ? ", " : "") count[best] " " best; delete count[best]
    }
    printf "boot system calls before the firmware starts: %d (%s)\n", total, top
  }' "$work/trace.txt"
