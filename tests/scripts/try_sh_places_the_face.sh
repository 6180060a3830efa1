#!/usr/bin/env bash
# scripts/try.sh places the board face to the right of the main window at
# every QT_SCALE_FACTOR: Qt multiplies a -qwindowgeometry place by the
# factor itself, so the place given must not change with it. The script
# runs on a stand-in build whose programs note their arguments: the board
# prints a device name and waits to be ended, the window ends at once.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash_path="$(command -v bash)"
mkdir -p "$work/build/cli" "$work/build/app"
printf '#!%s\necho "$*" >"%s/board-args"\necho /nonexistent/pty\nexec sleep 600\n' \
  "$bash_path" "$work" >"$work/build/cli/kalden"
printf '#!%s\nexit 0\n' "$bash_path" >"$work/build/app/kalden-send"
chmod +x "$work/build/cli/kalden" "$work/build/app/kalden-send"

place_at() {
  rm -f "$work/board-args"
  QT_SCALE_FACTOR="$1" KALDEN_TRY_BUILD="$work/build" TMPDIR="$work" \
    timeout 60 "$bash_path" "$script" >"$work/out" 2>&1 </dev/null ||
    { echo "FAIL: try.sh at scale $1 failed"; cat "$work/out"; exit 1; }
  sed -n 's/.*-qwindowgeometry \([^ ]*\).*/\1/p' "$work/board-args"
}

at_one="$(place_at 1)"
[[ $at_one =~ ^\+([0-9]+)\+([0-9]+)$ ]] || { echo "FAIL: no place for the face: '$at_one'"; exit 1; }
# The window's right edge: 10 px from the left, 334 px wide (5010 twips).
((BASH_REMATCH[1] >= 10 + 334)) || { echo "FAIL: the face at $at_one covers the window"; exit 1; }
for scale in 1.5 2 3; do
  at="$(place_at "$scale")"
  [[ $at == "$at_one" ]] || { echo "FAIL: at scale $scale the face is placed at $at, at scale 1 at $at_one"; exit 1; }
done
echo "PASS"
