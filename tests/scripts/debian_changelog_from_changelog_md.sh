#!/usr/bin/env bash
# packaging/debian-changelog.cmake, which makes the package's changelog
# from CHANGELOG.md: a small file with every kind of line gives the exact
# Debian entries (the unreleased part left out, the weekdays right on
# both sides of March), and a file it cannot read right, or whose newest
# version is not the project's, stops it with a reason instead of
# shipping a changelog that says something else.
# Usage: debian_changelog_from_changelog_md.sh GENERATOR
set -euo pipefail
generator="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL ($case): $1"
  failures=$((failures + 1))
}
# make VERSION: runs the generator on $work/in.md; its status, its output
# in $work/out and what it said in $work/err.
make() {
  rm -f "$work/out"
  cmake -DIN="$work/in.md" -DOUT="$work/out" -DPACKAGE=kalden-send \
    "-DMAINTAINER=Someone <someone@example.invalid>" -DVERSION="$1" -P "$generator" \
    >/dev/null 2>"$work/err"
}

case="two versions"
cat >"$work/in.md" <<'MD'
# Changelog

Words about the file, and a [link](CONTRIBUTING.md).

## Unreleased

- Not in any package yet.

## 1.1.0 — 2024-02-29

### The window

- `kalden-send` keeps the port; a semicolon stays.
- A longer item that goes on
  to a second line.

### kalden

- `kalden serve --mqtt`.

## 1.0.0 - 2027-01-31

- First release.
MD
cat >"$work/expected" <<'TXT'
kalden-send (1.1.0) unstable; urgency=medium

  [ The window ]
  * kalden-send keeps the port; a semicolon stays.
  * A longer item that goes on
    to a second line.

  [ kalden ]
  * kalden serve --mqtt.

 -- Someone <someone@example.invalid>  Thu, 29 Feb 2024 00:00:00 +0000

kalden-send (1.0.0) unstable; urgency=medium

  * First release.

 -- Someone <someone@example.invalid>  Sun, 31 Jan 2027 00:00:00 +0000
TXT
if make 1.1.0; then
  diff -u "$work/expected" "$work/out" >"$work/diff" || fail "another changelog: $(cat "$work/diff")"
  if command -v dpkg-parsechangelog >/dev/null; then
    [[ $(dpkg-parsechangelog -l "$work/out" -S Version 2>&1) == 1.1.0 ]] ||
      fail "dpkg-parsechangelog does not read it: $(dpkg-parsechangelog -l "$work/out" 2>&1)"
  fi
else
  fail "refused: $(cat "$work/err")"
fi

# Files the generator must refuse: the project's version, the file, and a
# word of the reason it must give.
while IFS='|' read -r case version text reason; do
  printf '%b' "$text" >"$work/in.md"
  if make "$version"; then
    fail "made a changelog: $(cat "$work/out")"
  # CMake wraps its message: the reason is looked for in one line.
  elif ! tr -s ' \n' '  ' <"$work/err" | grep -qF "$reason"; then
    fail "the reason does not say \"$reason\": $(cat "$work/err")"
  fi
  [[ ! -e $work/out ]] || fail "left a changelog behind"
done <<'CASES'
version made without its section|1.1.0|## 1.0.0 — 2026-12-24\n\n- First.\n|newest version is 1.0.0, the project's is 1.1.0
section without its version|1.0.0|## 1.1.0 — 2027-01-31\n\n- New.\n\n## 1.0.0 — 2026-12-24\n\n- First.\n|newest version is 1.1.0
only unreleased changes|1.0.0|## Unreleased\n\n- New.\n|no released version
a heading without its date|1.0.0|## 1.0.0\n\n- First.\n|not: ## 1.0.0
a version with nothing listed|1.0.0|## 1.0.0 — 2026-12-24\n\n|has no changes listed
a line that is no item|1.0.0|## 1.0.0 — 2026-12-24\n\nFirst.\n|not an item
CASES
((failures == 0)) || exit 1
echo "the Debian changelog follows CHANGELOG.md"
