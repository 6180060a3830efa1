#!/usr/bin/env bash
# By hand: shows the window on a virtual X display of its own, optionally under
# a window manager, opens the places list and saves a screenshot.
# Usage: scripts/look.sh OUT.png [none|openbox|icewm] [scale] [open|colours|closed|send]
# "send" presses the send button with no port chosen and saves each of the
# two message boxes (OUT-box1.png, OUT-box2.png).
# Installs Xvfb, the window managers and the X tools it needs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$1 wm=${2:-none} scale=${3:-1} list=${4:-open}
bash "$here/scripts/need-packages.sh" xvfb imagemagick xdotool x11-utils openbox icewm
# run.sh's folder and options, so that no script recompiles another's files.
source "$here/scripts/build-options.sh"
bash "$here/scripts/setup.sh" "$here/build" --target kalden-send "${kalden_build_options[@]}" >/dev/null

# A free display number well above the ones desktops and other tools take.
for n in $(shuf -i 300-900 -n 50); do [[ -e /tmp/.X$n-lock ]] || break; done
export DISPLAY=":$n"
cfg="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cfg"
}
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
case "$wm" in
  openbox) openbox >/dev/null 2>&1 & pids+=($!) ;;
  icewm) icewm >/dev/null 2>&1 & pids+=($!) ;;
  none) ;;
esac
sleep 1
env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$cfg" QT_SCALE_FACTOR="$scale" ${LOOK_ENV:-} \
  "$here/build/app/kalden-send" &
pids+=($!)
wid=""
for _ in $(seq 50); do
  wid=$(xdotool search --name "KALDEN SEND VELUNORA" 2>/dev/null | head -1) && [[ -n "$wid" ]] && break
  sleep 0.1
done
sleep 1
if [[ "$list" == open ]]; then
  # The places list's arrow, in twips inside the window: band (30, 540), list
  # (2100, 480), arrow 285 from its right end of 975.
  x=$(python3 -c "print(round(((30 + 2100 + 975 - 285) / 15 + 8) * $scale))")
  y=$(python3 -c "print(round(((540 + 480 + 30) / 15 + 9) * $scale))")
  xdotool mousemove --window "$wid" "$x" "$y" click 1
  sleep 1
fi
if [[ "$list" == colours ]]; then
  # The colour list's arrow: list (1560, 60), 1515 wide.
  x=$(python3 -c "print(round(((30 + 1560 + 1515 - 285) / 15 + 8) * $scale))")
  y=$(python3 -c "print(round(((540 + 60 + 30) / 15 + 9) * $scale))")
  xdotool mousemove --window "$wid" "$x" "$y" click 1
  sleep 1
fi
if [[ "$list" == send ]]; then
  x=$(python3 -c "print(round(((30 + 3120 + 1695 / 2) / 15 + 1) * $scale))")
  y=$(python3 -c "print(round(((540 + 480 + 315 / 2) / 15 + 1) * $scale))")
  xdotool mousemove --window "$wid" "$x" "$y" click 1
  sleep 1
  import -window root "${out%.png}-box1.png"
  box=$(xdotool getactivewindow 2>/dev/null || true)
  [[ -n "$box" ]] && xprop -id "$box" WM_NAME _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR _NET_WM_ALLOWED_ACTIONS 2>/dev/null
  xdotool key Return
  sleep 1
  import -window root "${out%.png}-box2.png"
  box=$(xdotool getactivewindow 2>/dev/null || true)
  [[ -n "$box" ]] && xprop -id "$box" WM_NAME _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR _NET_WM_ALLOWED_ACTIONS 2>/dev/null
  xdotool key Return
fi
import -window root "$out"
xprop -id "$wid" _NET_WM_WINDOW_TYPE _MOTIF_WM_HINTS WM_TRANSIENT_FOR _NET_WM_ALLOWED_ACTIONS WM_NORMAL_HINTS 2>/dev/null || true
echo "$out"
