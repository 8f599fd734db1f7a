#!/bin/sh
# Runs one editor test program on a private X server of its own.
#
# Listing the tests needs no display. Otherwise the program gets a fresh
# Xvfb, a desktop session without the accessibility bus and dconf, and
# caches shared by the tests of this build (the GStreamer registry is
# costly to rebuild per test).
#
# xvfb-run -a takes the first free display number from its start number
# on, which races when several runs start at once: ctest lets the editor
# tests take turns, and a start number drawn from the process id keeps
# runs of other builds out of their way.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
export XDG_CACHE_HOME="${PWD}/xdg-cache"
exec xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
