#!/usr/bin/env bash
# A try-out without hardware: a virtual board on a pseudo-terminal, its face
# in a window, and the main window with COM1 mapped to that board. Settings
# live in a temporary folder, so the user's own store is never touched.
# KALDEN_TRY_BUILD=DIR uses a build folder that exists instead of building.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KALDEN_TRY_BUILD:-}"
if [[ -z "$build" ]]; then
  build="$here/build"
  # run.sh's folder and options, and only the two programs (kalden brings
  # its part, which the board window lives in).
  source "$here/scripts/build-options.sh"
  bash "$here/scripts/setup.sh" "$build" --target kalden-send --target kalden "${kalden_build_options[@]}"
fi

XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
fifo="$XDG_CONFIG_HOME/board-out"
mkfifo "$fifo"
board_pid="" reader_pid="" window_pid=""
cleanup() {
  set +e  # a process that has already ended must not stop the clean-up
  # The window first: SIGTERM closes it as its close box does. Then every
  # job this script started, also one whose pid it had not noted yet.
  [[ -n "$window_pid" ]] && kill "$window_pid" 2>/dev/null
  local jobs
  jobs=$(jobs -p)
  [[ -n "$jobs" ]] && kill $jobs 2>/dev/null
  wait 2>/dev/null
  exec 3<&- 2>/dev/null
  rm -rf "$XDG_CONFIG_HOME"
}
trap cleanup EXIT
# Ending the script (Ctrl+C, SIGTERM, SIGHUP) ends the window and the board too.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Side by side, even with no window manager to place them: the window at
# the top left (Left=150 twips below: 10 px), 334 px wide (5010 twips), the
# board face to its right. In Qt's device-independent pixels, which Qt
# itself multiplies by QT_SCALE_FACTOR, so the same figure holds at every
# scale. The gap is small enough that at twice the size both windows still
# fit side by side on a screen 1600 pixels wide.
face_x=$((10 + 334 + 16))

"$build/cli/kalden" board --pty --window -qwindowgeometry "+$face_x+10" >"$fifo" &
board_pid=$!
exec 3<"$fifo"
read -r device <&3        # the board prints its device first
# Keep showing what the board reads, in this terminal.
cat <&3 &
reader_pid=$!

# Only COM1 has a device, the board; every other name maps to nothing here.
{
  echo "[COMport]"
  echo "Value=COM1"
  echo "[FORM]"
  echo "Top=150"
  echo "Left=150"
  echo "[Ports]"
  echo "COM1=$device"
  for n in $(seq 2 20); do echo "COM$n="; done
} >"$XDG_CONFIG_HOME/Kalden_Dostrel.ini"

echo "virtual board on $device as COM1; press the send button" >&2
"$build/app/kalden-send" &
window_pid=$!
wait "$window_pid" || true
window_pid=""
