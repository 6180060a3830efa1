#!/usr/bin/env bash
# One Wine prefix for one test run, in a temporary folder.
#   prefix.sh setup STATE   makes the prefix and writes its path into STATE
#   prefix.sh end STATE     stops its server and removes it and STATE
#
# Wine's mount manager links the machine's serial devices into a prefix
# (dosdevices/com1 -> /dev/ttyS0, which may be the console); it stays off
# for every Wine step here, and every COM link that wineboot leaves is
# removed, so a test reaches only the pseudo-terminals it links itself.
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"

action="${1:?setup or end}"
state="${2:?state file}"

case "$action" in
  setup)
    if [[ -f $state ]]; then
      "$0" end "$state"
    fi
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/kalden-wine.XXXXXX")"
    export WINEPREFIX="$prefix"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    rm -f "$prefix"/dosdevices/com*
    # The window's font is the system's own on Windows; Wine ships it but
    # does not install it into a new prefix.
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/tahoma*.ttf "$prefix/drive_c/windows/Fonts/"
    echo "$prefix" >"$state"
    ;;
  end)
    [[ -f $state ]] || exit 0
    prefix="$(cat "$state")"
    if [[ -d $prefix && $prefix == */kalden-wine.* ]]; then
      WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
      WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
      rm -rf "$prefix"
    fi
    rm -f "$state"
    ;;
  *)
    echo "prefix.sh: unknown action '$action'" >&2
    exit 2
    ;;
esac
