#!/usr/bin/env bash
# A try-out without hardware: a virtual board on a pseudo-terminal, its face
# in a window, and the main window with COM1 mapped to that board. Settings
# live in a temporary folder, so the user's own store is never touched.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh" "$here/build"

XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
fifo="$XDG_CONFIG_HOME/board-out"
mkfifo "$fifo"
board_pid=""
cleanup() {
  [[ -n "$board_pid" ]] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  rm -rf "$XDG_CONFIG_HOME"
}
trap cleanup EXIT

"$here/build/cli/kalden" board --pty --window >"$fifo" &
board_pid=$!
exec 3<"$fifo"
read -r device <&3        # the board prints its device first
# Keep showing what the board reads, in this terminal.
cat <&3 &

# Only COM1 has a device, the board; every other name maps to nothing here.
{
  echo "[COMport]"
  echo "Value=COM1"
  echo "[Ports]"
  echo "COM1=$device"
  for n in $(seq 2 20); do echo "COM$n="; done
} >"$XDG_CONFIG_HOME/Kalden_Dostrel.ini"

echo "virtual board on $device as COM1; press the send button" >&2
"$here/build/app/kalden-send"
