#!/usr/bin/env bash
# scripts/run.sh and then scripts/test.sh on the same folder: test.sh must
# configure build/ exactly as run.sh did, or every file run.sh compiled is
# compiled again; and run.sh builds the window alone, not the suites. The
# scripts run from a copy of the tree's scripts/ in which need-packages.sh
# installs nothing, and a fake cmake, ctest and window program note how
# they were called: no build happens. Last, the other scripts that build
# into build/ are held to the same options.
# Usage: run_sh_and_test_sh_share_the_build.sh SCRIPTS-FOLDER
set -euo pipefail
scripts="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
bin="$work/bin"
mkdir -p "$tree/scripts" "$bin"
cp "$scripts"/run.sh "$scripts"/test.sh "$scripts"/setup.sh "$scripts"/build-options.sh "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/need-packages.sh"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$bin/$tool"
  chmod +x "$bin/$tool"
done
mkdir -p "$tree/build/app"
printf '#!/bin/sh\necho "window $*" >>"%s/calls"\n' "$work" >"$tree/build/app/kalden-send"
chmod +x "$tree/build/app/kalden-send"

failures=0
fail() {
  echo "FAIL ($case): $1"
  failures=$((failures + 1))
}
# The calls of one script, with the tree's path written as TREE.
run() {
  : >"$work/calls"
  PATH="$bin:$PATH" bash "$tree/scripts/$1" </dev/null >/dev/null 2>"$work/err" ||
    { echo "FAIL ($case): $1 failed:"; cat "$work/err"; failures=$((failures + 1)); }
  sed "s|$tree|TREE|g" "$work/calls"
}

for werror in "" ON OFF; do
  case="KALDEN_WERROR=${werror:-unset}"
  if [[ -n $werror ]]; then export KALDEN_WERROR="$werror"; else unset KALDEN_WERROR; fi
  run_calls="$(run run.sh)"
  test_calls="$(run test.sh)"
  run_configure="$(grep '^cmake -S' <<<"$run_calls" || true)"
  test_configure="$(grep '^cmake -S' <<<"$test_calls" || true)"
  [[ -n $run_configure ]] || fail "run.sh does not configure"
  [[ $run_configure == "$test_configure" ]] ||
    fail "run.sh configures with: $run_configure; test.sh with: $test_configure"
  grep -q -- "-DKALDEN_WERROR=${werror:-ON}\b" <<<"$run_configure" ||
    fail "warnings as errors is not ${werror:-ON}: $run_configure"
  grep -qx 'cmake --build TREE/build --target kalden-send -j[0-9]*' <<<"$run_calls" ||
    fail "run.sh does not build kalden-send alone: $run_calls"
  grep -qx 'window *' <<<"$run_calls" || fail "run.sh does not start the window: $run_calls"
  grep -qx 'cmake --build TREE/build -j[0-9]*' <<<"$test_calls" ||
    fail "test.sh does not build everything: $test_calls"
  grep -q '^ctest ' <<<"$test_calls" || fail "test.sh runs no tests"
done
# The by-hand scripts that build into build/ too (try.sh, look.sh) start
# windows and displays, so they are not run here; each must hand setup.sh
# the same options, or the next run.sh or test.sh recompiles everything.
case="other scripts"
for script in "$scripts"/*.sh; do
  grep -q 'setup.sh" "$here/build"\|setup.sh" "$build"' "$script" || continue
  case "$(basename "$script")" in run.sh | test.sh | setup.sh) continue ;; esac
  grep 'setup.sh"' "$script" | grep -q '"${kalden_build_options\[@\]}"' ||
    fail "$(basename "$script") builds into build/ without the shared options"
done
((failures == 0)) || exit 1
echo "run.sh and test.sh configure build/ alike"
