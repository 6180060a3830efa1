#!/usr/bin/env bash
# Sets up, builds and starts the program. Only the window program and what
# it needs are built, not the test suites, so a first run is soon on screen.
# The build folder and its options are scripts/test.sh's: a later test.sh
# builds only what is left, and recompiles nothing built here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/build-options.sh"
bash "$here/scripts/setup.sh" "$here/build" --target kalden-send "${kalden_build_options[@]}"
exec "$here/build/app/kalden-send" "$@"
