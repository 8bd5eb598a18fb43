#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages a command needs that are not installed yet.
#   tools/install-deps.sh          every package of tools/packages.txt, and the decimal-comma locale
#                                  de_DE.UTF-8 the tests use (without it they skip those cases)
#   tools/install-deps.sh --main   only the section [main] of tools/packages.txt: what building and
#                                  running the plug-in and vorn-host takes (the main command)
#   tools/install-deps.sh LIST     every package in the list LIST
# Installing takes root or sudo. Without either, missing packages end it with status 1 and one
# message naming them; a missing locale only says that those test cases will be skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$here/packages.txt
sections=all
case "${1:-}" in
  --main) sections=main ;;
  "") ;;
  *) list=$1; sections=list ;;
esac
# Package names, one a line; "[section]" lines start a section, "#" lines are comments.
main_only=0
[ "$sections" != main ] || main_only=1
mapfile -t wanted < <(awk -v main_only=$main_only '
  /^[[:space:]]*\[/ { if (main_only && $1 != "[main]") exit; next }
  /^[[:space:]]*(#|$)/ { next }
  { print $1 }' "$list")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
locale_missing=0
if [ "$sections" = all ] && ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  locale_missing=1
fi
[ ${#missing[@]} -gt 0 ] || [ $locale_missing = 1 ] || exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo="sudo"
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "tools/install-deps.sh: missing Debian packages: ${missing[*]}; installing them needs root or" \
         "sudo, and this user has neither (as root: apt-get install ${missing[*]})" >&2
    exit 1
  else
    echo "tools/install-deps.sh: the locale de_DE.UTF-8 is not installed and generating it needs root or" \
         "sudo: the decimal-comma test cases will be skipped"
    exit 0
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A decimal-comma locale, so the tests can prove that numbers in files and texts ignore the locale.
if [ $locale_missing = 1 ] && [ -f /etc/locale.gen ]; then
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null || echo "locale-gen failed: the decimal-comma tests will be skipped"
fi
