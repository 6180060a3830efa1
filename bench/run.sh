#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one table: every figure beside
# its floor, measured in the same run, as medians and as ratios.
# Usage: bench/run.sh [--windows]
#   --windows  also cross-build the window and a bare Qt window for Windows
#              (scripts/windows.sh makes Qt for mingw once) and measure both
#              under Wine, started the same way
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    *) echo "usage: bench/run.sh [--windows]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/need-packages.sh" libbenchmark-dev python3-serial xvfb tio

bash "$here/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKALDEN_BUILD_BENCH=ON \
  -DKALDEN_BUILD_TESTS=OFF >/dev/null

export QT_QPA_PLATFORM=offscreen
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
xvfb=""
trap 'rm -rf "$XDG_CONFIG_HOME"; [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null' EXIT
b="$build/bench"
out="$(mktemp -d)"

echo "measuring start-up and memory (offscreen)..." >&2
"$b/bench_startup" 31 "$b/bench_idle_window" "$b/bench_bare_window" 2>/dev/null >"$out/startup"

# The same on a real X server, a virtual one of our own on a free display
# well above those desktops and other tools take.
for n in $(shuf -i 400-900 -n 100); do [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
echo "measuring start-up and memory (X server :$n)..." >&2
env -u QT_QPA_PLATFORM DISPLAY=":$n" \
  "$b/bench_startup" 31 "$b/bench_idle_window" "$b/bench_bare_window" 2>/dev/null >"$out/startup-x11"
echo "measuring the close (X server :$n, 15 closes each)..." >&2
env -u QT_QPA_PLATFORM DISPLAY=":$n" \
  "$b/bench_close_window" 15 "$b/bench_idle_window" "$b/bench_bare_window" 2>/dev/null >"$out/close-x11"
kill "$xvfb" 2>/dev/null || true
xvfb=""
if ((windows)); then
  bash "$here/bench/windows.sh" "$b/bench_startup" >"$out/startup-windows"
fi
echo "measuring the send cycle..." >&2
"$b/bench_send_cycle" --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null >"$out/send.json"
/usr/bin/python3 "$here/bench/send_cycle.py" 300 >"$out/pyserial"
echo "measuring the one-shot send beside tio and a shell (20 rounds)..." >&2
/usr/bin/python3 "$here/bench/one_shot.py" "$b/bench_spawn_usage" "$build/cli/kalden" "$b/bench_core_main" 20 \
  >"$out/oneshot"
echo "measuring the button's redraws..." >&2
"$b/bench_button_redraw" --benchmark_format=json 2>/dev/null >"$out/redraw.json"
echo "measuring the pointer resting on the button (20 s)..." >&2
"$b/bench_pointer_rest" 10 2>/dev/null >"$out/rest"
echo "measuring the settings text parser..." >&2
"$b/bench_ini_text" --benchmark_format=json 2>/dev/null >"$out/ini.json"
echo "measuring a settings save past a lock without a holder..." >&2
"$b/bench_settings_save" --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null \
  >"$out/save.json"
echo "measuring list filling..." >&2
"$b/bench_fill_lists" --benchmark_format=json 2>/dev/null >"$out/fill.json"

echo "measuring the update channel of kalden serve (3 runs)..." >&2
for _ in 1 2 3; do
  "$b/bench_serve" "$build/cli/kalden" 200000 2>/dev/null >>"$out/serve"
done

/usr/bin/python3 "$here/bench/table.py" "$out"
rm -rf "$out"
