#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the prefix of the test
# run (tests/wine/prefix.sh), with the Qt and mingw run-time folders on the
# program's path. ctest uses it as the cross-compiling emulator.
#
# KALDEN_WINE_STATE names the file that holds the prefix; KALDEN_WINEPATH the
# run-time folders (Linux paths, ':' between them). The program runs on Qt's
# offscreen platform unless KALDEN_WINE_SHOW=1 (a screenshot on Xvfb).
set -euo pipefail
state="${KALDEN_WINE_STATE:?KALDEN_WINE_STATE names the prefix of the test run}"
[[ -f $state ]] || { echo "run.sh: no Wine prefix (run tests/wine/prefix.sh setup $state)" >&2; exit 1; }
export WINEPREFIX="$(cat "$state")"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
export WINEQT_FORCE_STDERR_LOGGING=1
# Qt's offscreen platform reads fonts from a folder, not from the system.
export WINEQT_QPA_FONTDIR='C:\windows\Fonts'
if [[ ${KALDEN_WINE_SHOW:-0} != 1 ]]; then
  export WINEQT_QPA_PLATFORM=offscreen
fi

# A COM name in this prefix may only lead to a pseudo-terminal of a test.
for link in "$WINEPREFIX"/dosdevices/com*; do
  # Another test of the run may be removing its link right now.
  target="$(readlink "$link" 2>/dev/null || true)"
  [[ -n $target ]] || continue
  if [[ $target != /dev/pts/* ]]; then
    echo "run.sh: $link leads to $target, not to a test's pseudo-terminal; removed" >&2
    rm -f "$link"
  fi
done

path=""
IFS=':' read -r -a folders <<<"${KALDEN_WINEPATH:-}"
for f in "${folders[@]}"; do
  [[ -n $f ]] && path+="Z:${f//\//\\};"
done
export WINEPATH="$path"
exec wine "$@"
