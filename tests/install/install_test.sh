#!/usr/bin/env bash
# The installed ulmix, checked as a user meets it.
#   install_test.sh tree BUILD_DIR   installs BUILD_DIR with `cmake --install`
#                                    into a temporary prefix and checks that
#   install_test.sh system PREFIX    checks a tool installed under PREFIX
#                                    (the Debian package: /usr)
# Checks: bin/ulmix --version; the bash completion, driven through its
# completion function as bash calls it on <TAB>; every manual page rendered by
# man without a warning; a boot of a new device from the installed files.
set -euo pipefail

mode=$1 where=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ulmix-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [ "$mode" = tree ]; then
  prefix=$scratch/prefix
  cmake --install "$where" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }
else
  prefix=$where
fi
tool=$prefix/bin/ulmix
completion=$prefix/share/bash-completion/completions/ulmix
mandir=$prefix/share/man/man1

# --version names the version and the commit.
version=$("$tool" --version) || fail "ulmix --version exits $?"
[[ $version =~ ^ulmix\ version\ [0-9.]+\ \(commit\ .+\)$ ]] || fail "ulmix --version says '$version'"

# The verbs, from the tool's own overview.
mapfile -t verbs < <("$tool" help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ ${#verbs[@]} -ge 10 ] || fail "ulmix help lists ${#verbs[@]} commands"

# Completion: what bash offers for the words typed so far (the last one is
# the word being completed), as it calls the function on <TAB>.
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _ulmix ulmix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$@"
}
expect_completion() {
  local want=$1; shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}
[ -f "$completion" ] || fail "no bash completion at $completion"
if [ -f "$completion" ]; then
  expect_completion "store " ulmix st
  expect_completion "check fill list purge reorg verify " ulmix store datalogger ""
  expect_completion "datalogger demodwave " ulmix --root /tmp/d store d
  expect_completion "--pull-battery " ulmix run --pu
  expect_completion "run " ulmix help ru
  expect_completion "export " ulmix reg --root /tmp/d ex
  expect_completion "$(printf '%s\n' help "${verbs[@]}" | sort | tr '\n' ' ')" ulmix ""
  # A value or a file name: readline's file completion, nothing offered here.
  expect_completion "" ulmix run --scenario ""
fi

# One manual page for the tool and one per verb, each rendered by man with
# no warning and with the sections a reader looks for.
pages=("$mandir/ulmix.1")
for v in "${verbs[@]}"; do pages+=("$mandir/ulmix-$v.1"); done
for page in "${pages[@]}"; do
  if [ ! -f "$page" ]; then fail "no manual page $page"; continue; fi
  # A locale every Debian has: man's own warnings about a missing one are
  # not the page's.
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/page.err" || [ -s "$scratch/page.err" ]; then
    fail "man -l $page: $(cat "$scratch/page.err")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section\$" "$scratch/page.txt" || fail "$page has no $section section"
  done
done

# A boot of a new device from the installed files: the factory image and the
# instrument's programs come from the prefix. F1 quits the firmware, which
# switches the instrument off.
ULMIX_DISPLAY=headless "$tool" --root "$scratch/device" run --console --speed max --keys "5000:F1" --timeout 60 \
  >"$scratch/boot.txt" 2>&1 || fail "the boot from the installed files exits $? ($(grep '^End:' "$scratch/boot.txt"))"
grep -q '^End: ' "$scratch/boot.txt" || { fail "the boot printed no boot report"; tail -20 "$scratch/boot.txt" >&2; }
# And the installed programs are the ones it takes: with one taken away, the
# boot names the installed file it misses (only in a prefix of our own).
if [ "$mode" = tree ]; then
  mv "$prefix/libexec/ulmix/ExplorerStandIn" "$scratch/ExplorerStandIn"
  if ULMIX_DISPLAY=headless "$tool" --root "$scratch/device2" run --console --speed max --timeout 5 >"$scratch/boot2.txt" 2>&1 ||
    ! grep -q "$prefix/libexec/ulmix/ExplorerStandIn" "$scratch/boot2.txt"; then
    fail "a boot without the installed ExplorerStandIn did not name it: $(tail -2 "$scratch/boot2.txt")"
  fi
fi

[ $failures -eq 0 ] && echo "installed ulmix ($mode): ok"
exit $((failures > 0))
