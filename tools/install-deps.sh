#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: does nothing when everything is present. Works as root or with sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libfreetype-dev fonts-liberation2 libsdl2-dev xvfb xauth libxtst-dev
  libinih-dev man-db dpkg-dev file strace
  nlohmann-json3-dev python3-jsonschema libgif-dev libimagequant-dev nodejs python3-pil
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Debian's nodejs comes without npm; a Node.js that brings its own keeps it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The tests' independent reader of the Trace Event Format (npm, pinned by
# its lock file), into tests/trace_reader/node_modules (ignored by git).
reader="$(dirname "$0")/../tests/trace_reader"
if [ ! -d "$reader/node_modules/@paulirish/trace_engine" ]; then
  echo "Installing the trace reader's npm packages" >&2
  npm ci --prefix "$reader" --no-audit --no-fund --loglevel=error >&2
fi
