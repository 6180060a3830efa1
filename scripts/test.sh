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
# Warnings are errors here (later arguments may say otherwise); a plain
# build leaves them warnings.
bash "$here/scripts/setup.sh" "$build" -DKALDEN_WERROR=ON "$@"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
