#!/usr/bin/env bash
# The start-up figures of the Windows build under Wine: the program's own
# window (bench_idle_window.exe) beside a bare Qt window (bench_bare_window
# .exe), both cross-built the same way (Release, the same Qt for mingw) and
# started the same way (tests/wine/run.sh in one prefix, Qt's offscreen
# platform), alternately.
# Usage: bench/windows.sh BENCH_STARTUP [RUNS]
# Prints what bench_startup prints: "<ms> <KiB> <floor ms> <floor KiB>".
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
startup="${1:?the Linux build of bench_startup}"
runs="${2:-11}"
build="$here/build-windows-bench"
qt_prefix="${XDG_CACHE_HOME:-$HOME/.cache}/kalden/qt-6.4.2-mingw"

echo "cross-building the start-up pair for Windows..." >&2
bash "$here/scripts/windows.sh" qt >&2
log="$build/build.log"
mkdir -p "$build"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DKALDEN_QT_MINGW="$qt_prefix" \
         -DKALDEN_BUILD_TESTS=OFF -DKALDEN_BUILD_BENCH=ON &&
       cmake --build "$build" --parallel "$(nproc)" --target bench_idle_window bench_bare_window; } \
     >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# A prefix of its own, with the mount manager off and no COM link (the
# window's port probe must reach no device of this machine), and its server
# kept running, so that no run pays for starting it.
state="$(mktemp)"
trap 'bash "$here/tests/wine/prefix.sh" end "$state"' EXIT
echo "making a Wine prefix..." >&2
bash "$here/tests/wine/prefix.sh" setup "$state"
export KALDEN_WINE_STATE="$state"
KALDEN_WINEPATH="$(cat "$build/bench/winepath.txt")"
export KALDEN_WINEPATH
WINEPREFIX="$(cat "$state")" WINEDEBUG=-all wineserver -p

echo "measuring start-up and memory under Wine ($runs runs each)..." >&2
"$startup" "$runs" --via "$here/tests/wine/run.sh" "$build/bench/bench_idle_window.exe" \
  "$build/bench/bench_bare_window.exe" 2>/dev/null
