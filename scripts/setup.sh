#!/bin/sh
# Installs every Debian 12 package that building, running and testing
# Versella needs. Does nothing when all of them are already there.
set -e

PACKAGES="
build-essential
cmake
make
pkg-config
libgtest-dev
libwxgtk3.2-dev
libwxgtk-media3.2-dev
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good
gstreamer1.0-tools
xvfb
xauth
clang
libclang-rt-14-dev
time
libimage-exiftool-perl
groff
ghostscript
poppler-utils
mailcap
xdotool
imagemagick
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "setup: these packages are missing and we are not root:$missing" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
