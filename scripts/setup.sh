#!/usr/bin/env bash
# Installs what the build needs (Debian 12) and builds with CMake.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true

bash "$here/scripts/need-packages.sh" build-essential cmake qt6-base-dev qt6-base-dev-tools \
  libgl-dev fonts-wine fonts-dejavu-core

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
