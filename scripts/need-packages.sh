#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing, with apt-get
# (through sudo when not run as root). Usage: scripts/need-packages.sh PKG...
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Why sudo does not let this user in, or nothing when it does: at once, or
# after a password typed at the terminal. Without a terminal sudo could only
# fail in its own words ("a terminal is required", "a password is
# required"), so it is not asked to try.
sudo_refusal() {
  sudo -n true 2>/dev/null && return
  if { : </dev/tty; } 2>/dev/null; then
    sudo -v && return
    echo "sudo did not let you in"
  else
    echo "sudo does not let you in without a password, and there is no terminal to type one at"
  fi
}

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "need-packages.sh: to install ${missing[*]}, run this again as root (there is no sudo here), or install sudo as root and add yourself to the sudo group" >&2
      exit 1
    fi
    refusal="$(sudo_refusal)"
    if [[ -n $refusal ]]; then
      echo "need-packages.sh: to install ${missing[*]}, run this again as root ($refusal), or have root add you to the sudo group" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
