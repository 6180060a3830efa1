#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true
# socat: a real client of kalden serve's socket in its tests; mosquitto,
# its clients and openssl: the broker, the peers and the certificates of
# the MQTT tests; systemd: systemd-analyze, which checks the service unit;
# xvfb, openbox, xdotool and x11-utils: the X display, the window manager
# and the tools of the one window test that needs a real window system.
bash "$here/scripts/need-packages.sh" socat mosquitto mosquitto-clients openssl systemd \
  xvfb openbox xdotool x11-utils
# The options run.sh builds with too (warnings are errors there), so that
# run.sh then test.sh recompiles nothing; later arguments may add to them.
source "$here/scripts/build-options.sh"
bash "$here/scripts/setup.sh" "$build" "${kalden_build_options[@]}" "$@"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
