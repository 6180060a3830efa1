#!/usr/bin/env bash
# scripts/need-packages.sh run by an ordinary user on a machine without sudo:
# one line that says what to do, instead of "sudo: command not found".
# The user is made ordinary by an `id` that answers 1000, and the machine
# sudo-less by a PATH that holds only what the script calls.
set -euo pipefail
script="$1"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
for tool in dpkg-query grep; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
printf '#!%s\necho 1000\n' "$(command -v bash)" >"$bin/id"
chmod +x "$bin/id"

status=0
PATH="$bin" "$(command -v bash)" "$script" kalden-surely-no-such-package >"$bin/out" 2>"$bin/err" || status=$?
fail() { echo "FAIL: $1 (status $status)"; echo "--- stderr"; cat "$bin/err"; exit 1; }
((status == 1)) || fail "the status is not 1"
[[ $(wc -l <"$bin/err") -eq 1 ]] || fail "not one line"
grep -q 'kalden-surely-no-such-package' "$bin/err" || fail "the missing package is not named"
grep -q 'as root' "$bin/err" && grep -q 'install sudo' "$bin/err" || fail "root and sudo are not named"
grep -q 'command not found' "$bin/err" && fail "a shell error came through"
[[ ! -s $bin/out ]] || fail "something went to standard output"
echo "PASS"
