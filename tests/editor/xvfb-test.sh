#!/bin/sh
# Runs one editor test program on a private X server of its own.
#
# Listing the tests needs no display. Otherwise the program gets a fresh
# Xvfb, a desktop session without the accessibility bus and dconf, and
# caches shared by the tests of this build (the GStreamer registry is
# costly to rebuild per test).
#
# The server picks a free display number itself and tells it through a
# pipe (-displayfd), so any number of tests, of this build or another, can
# start at the same moment.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
export XDG_CACHE_HOME="${PWD}/xdg-cache"
# The sound client that GStreamer starts with a loaded track writes its
# settings from a thread of its own, which may still be at work while a
# test removes its HOME; keep it outside.
export XDG_CONFIG_HOME="${PWD}/xdg-config"

folder=$(mktemp -d "${TMPDIR:-/tmp}/versella-xvfb.XXXXXX") || exit 1
mkfifo "$folder/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" \
  >"$folder/log" 2>&1 &
server=$!
read -r number <"$folder/display"
if [ -z "$number" ]; then
  echo "xvfb-test: the X server did not start:" >&2
  cat "$folder/log" >&2
  rm -rf "$folder"
  exit 1
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$folder"
exit $status
