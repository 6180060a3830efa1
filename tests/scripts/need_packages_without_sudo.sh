#!/usr/bin/env bash
# scripts/need-packages.sh run by a user who cannot use sudo: one line that
# says what to do, instead of "sudo: command not found" or sudo's own "a
# terminal is required" and "a password is required"; and a user whom sudo
# lets in, or root, gets apt-get as before. Each case is a PATH that holds
# only what the script calls: an `id` that answers the user's number, a
# fake sudo (or none), and a fake apt-get that notes how it was called. The
# script runs in a session of its own, with no terminal to ask a password
# at, or (TERMINAL=yes) on a pseudo-terminal of its own that `script` makes.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash_path="$(command -v bash)"
setsid_path="$(command -v setsid)"
script_path="$(command -v script)"

# A fake command: name, then its body (after a line that notes the call).
fake() {
  printf '#!%s\necho "%s $*" >>"%s/calls"\n%s\n' "$bash_path" "$1" "$work" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}

failures=0
# run_case NAME UID SUDO PACKAGE: SUDO is "none" or the fake sudo's body.
run_case() {
  name="$1"
  bin="$work/$name/bin"
  mkdir -p "$bin"
  : >"$work/calls"
  for tool in dpkg-query grep; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
  done
  fake id "echo $2"
  fake apt-get "exit 0"
  [[ $3 == none ]] || fake sudo "$3"
  status=0
  if [[ ${TERMINAL:-no} == yes ]]; then
    local line
    line="$(printf 'PATH=%q %q %q %q >%q 2>%q; echo $? >%q' "$bin" "$bash_path" "$script" "$4" \
      "$work/out" "$work/err" "$work/status")"
    "$script_path" -qec "$line" /dev/null >/dev/null </dev/null || true
    status="$(cat "$work/status")"
  else
    PATH="$bin" "$setsid_path" -w "$bash_path" "$script" "$4" >"$work/out" 2>"$work/err" </dev/null || status=$?
  fi
}
fail() {
  echo "FAIL ($name): $1 (status $status)"
  echo "--- stderr"; cat "$work/err"
  echo "--- calls"; cat "$work/calls"
  failures=$((failures + 1))
}
calls() { grep -v '^id ' "$work/calls" || true; }
expect_refusal() {
  ((status == 1)) || fail "the status is not 1"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "not one line"
  grep -q 'kalden-surely-no-such-package' "$work/err" || fail "the missing package is not named"
  grep -q 'run this again as root' "$work/err" || fail "root is not named"
  grep -q "$1" "$work/err" || fail "the line does not say: $1"
  grep -Eq 'command not found|required|^sudo:' "$work/err" && fail "a shell or sudo error came through"
  [[ ! -s $work/out ]] || fail "something went to standard output"
  calls | grep -q '^apt-get' && fail "apt-get ran"
  calls | grep -q '^sudo apt-get' && fail "apt-get was tried through sudo"
  return 0
}

missing=kalden-surely-no-such-package

run_case no-sudo 1000 none "$missing"
expect_refusal 'install sudo'

run_case sudo-wants-a-password 1000 \
  'echo "sudo: a terminal is required to read the password" >&2; echo "sudo: a password is required" >&2; exit 1' \
  "$missing"
expect_refusal 'no terminal'

run_case sudo-refuses-the-user 1000 \
  'echo "Sorry, user nobody may not run sudo on this host." >&2; exit 1' "$missing"
expect_refusal 'add you to the sudo group'

# At a terminal, sudo may ask for the password; a wrong one is sudo's to say.
TERMINAL=yes run_case sudo-refuses-the-password 1000 \
  '[[ $1 == -v ]] && echo "sudo: 3 incorrect password attempts" >&2; exit 1' "$missing"
((status == 1)) || fail "the status is not 1"
[[ $(grep -c '^need-packages.sh: .*kalden-surely-no-such-package.*run this again as root' "$work/err") -eq 1 ]] ||
  fail "not the one line that says what to do"
calls | grep -q '^apt-get' && fail "apt-get ran"

expect_apt_get_through() {
  ((status == 0)) || fail "the status is not 0"
  [[ "$(calls | grep -E '^(sudo )?apt-get')" == "${1}apt-get update -q
${1}apt-get install -y -q --no-install-recommends $missing" ]] ||
    fail "not the apt-get calls expected: $(calls | tr '\n' ';')"
}

run_case sudo-lets-in 1000 'exit 0' "$missing"
expect_apt_get_through "sudo "

TERMINAL=yes run_case sudo-takes-the-password 1000 '[[ $1 == -n ]] && exit 1; exit 0' "$missing"
expect_apt_get_through "sudo "

run_case root 0 'echo "sudo: should not be asked" >&2; exit 1' "$missing"
expect_apt_get_through ""
calls | grep -q '^sudo' && fail "root asked sudo"

run_case nothing-missing 1000 'echo "sudo: should not be asked" >&2; exit 1' bash
((status == 0)) || fail "the status is not 0"
[[ -z "$(calls)" && ! -s $work/err ]] || fail "sudo or apt-get was asked for an installed package"

((failures == 0)) || exit 1
echo "PASS"
