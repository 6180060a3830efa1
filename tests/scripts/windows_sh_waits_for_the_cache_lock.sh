#!/usr/bin/env bash
# scripts/windows.sh, when another run holds the lock of a mingw cache, says
# that it waits, for which lock and for whom, instead of printing nothing
# for as long as the other run lasts; and it says nothing of the kind when
# the lock is free. The script runs from a copy of its tree whose
# need-packages.sh does nothing, on a cache of its own (XDG_CACHE_HOME)
# whose Qt and libmosquitto are marked complete, so `windows.sh qt` only
# takes the locks and finds the caches.
set -euo pipefail
source_script="$1"
work="$(mktemp -d)"
holder_pid=""
run_pid=""
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null
  [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tree/scripts"
cp "$source_script" "$work/tree/scripts/windows.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/tree/scripts/need-packages.sh"
export XDG_CACHE_HOME="$work/cache"
qt_version="$(sed -n 's/^qt_version=//p' "$source_script")"
mosquitto_version="$(sed -n 's/^mosquitto_version=//p' "$source_script")"
qt_prefix="$XDG_CACHE_HOME/kalden/qt-$qt_version-mingw"
mkdir -p "$qt_prefix" "$XDG_CACHE_HOME/kalden/mosquitto-$mosquitto_version-mingw"
touch "$qt_prefix/.complete" "$XDG_CACHE_HOME/kalden/mosquitto-$mosquitto_version-mingw/.complete"

fail() { echo "FAIL: $1"; echo "--- output"; cat "$work/out"; exit 1; }

# The lock free: the caches are found, with no word of waiting.
bash "$work/tree/scripts/windows.sh" qt >"$work/out" 2>&1 || fail "the run with the lock free failed"
grep -q "Qt $qt_version for mingw: cached" "$work/out" || fail "the Qt cache was not found"
grep -q "waiting" "$work/out" && fail "a wait was told with the lock free"

# Another run holds the Qt cache's lock, and has written who it is.
# The lock goes with the process: ending it frees the lock.
(
  exec {fd}<>"$qt_prefix.lock"
  flock "$fd"
  echo "pid $BASHPID, windows.sh test, since 03:00:00 UTC" >"$qt_prefix.lock"
  exec sleep 600
) &
holder_pid=$!
deadline=$((SECONDS + 30))
until grep -q "windows.sh test" "$qt_prefix.lock" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "the holder did not take the lock"
  sleep 0.05
done

bash "$work/tree/scripts/windows.sh" qt >"$work/out" 2>&1 &
run_pid=$!
deadline=$((SECONDS + 30))
until grep -q "waiting" "$work/out"; do
  ((SECONDS < deadline)) || fail "no word of the wait in 30 s"
  kill -0 "$run_pid" 2>/dev/null || fail "the run did not wait for the lock"
  sleep 0.05
done
line="$(grep "waiting" "$work/out")"
[[ $line == *"$qt_prefix.lock"* ]] || fail "the lock file is not named"
[[ $line == *"Qt $qt_version"* ]] || fail "the cache is not named"
[[ $line == *"(pid $holder_pid, windows.sh test, since 03:00:00 UTC)"* ]] || fail "the holder is not named"
grep -q "cached" "$work/out" && fail "the cache was used before the lock was taken"

# The holder ends: the run takes the lock, finds the caches and ends well.
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=""
status=0
wait "$run_pid" || status=$?
run_pid=""
((status == 0)) || fail "the run ended with status $status"
grep -q "took the lock" "$work/out" || fail "the end of the wait is not told"
grep -q "Qt $qt_version for mingw: cached" "$work/out" || fail "the Qt cache was not found after the wait"
grep -q "windows.sh qt" "$qt_prefix.lock" || fail "the run did not write who holds the lock"
echo "PASS"
