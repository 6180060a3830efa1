#!/usr/bin/env bash
# Installs what the build needs (Debian 12) and builds with CMake, quietly:
# the configure and build output goes to build.log in the build folder. One
# line says what was rebuilt (nothing when all was up to date); when the
# build fails, the whole log is printed.
# Usage: scripts/setup.sh [build-dir] [--target NAME]... [extra cmake arguments...]
#   --target NAME  build only NAME and what it needs (default: everything)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true
targets=()
while [[ ${1:-} == --target ]]; do
  targets+=(--target "$2")
  shift 2
done

bash "$here/scripts/need-packages.sh" build-essential cmake qt6-base-dev qt6-base-dev-tools \
  libgl-dev fonts-wine fonts-dejavu-core libmosquitto-dev pkg-config

mkdir -p "$build"
log="$build/build.log"
: >"$log"

# Runs a command with its output appended to the log. On a terminal, a
# progress figure stands in for the output while it runs and is wiped after.
logged() {
  if [[ -t 2 ]]; then
    local status
    set +e
    "$@" 2>&1 | tee -a "$log" | while IFS= read -r line; do
      if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
        printf '\r\033[Kbuilding %s: %s%%' "$build" "${BASH_REMATCH[1]}" >&2
      fi
    done
    status=${PIPESTATUS[0]}
    set -e
    printf '\r\033[K' >&2
    return "$status"
  else
    "$@" >>"$log" 2>&1
  fi
}

if ! logged cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ||
   ! logged cmake --build "$build" "${targets[@]}" -j"$(nproc)"; then
  cat "$log" >&2
  echo "build failed in $build (the output above is also in $log)" >&2
  exit 1
fi

compiled=$(grep -c -E '^\[ *[0-9]+%\] Building ' "$log" || true)
linked=$(grep -c -E '^\[ *[0-9]+%\] Linking ' "$log" || true)
warnings=$(grep -c -E ': warning: ' "$log" || true)
if ((compiled + linked > 0)); then
  line="rebuilt in $build: $compiled compiled, $linked linked"
  ((warnings == 0)) || line+=", $warnings warnings"
  echo "$line (details in $log)" >&2
fi
