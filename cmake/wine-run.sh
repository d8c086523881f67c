#!/bin/sh
# wine-run.sh WINE PREFIX PROGRAM [ARGS...]
#
# Runs a Windows program of the cross build under Wine with the build's own
# prefix and passes its exit status back. CTest and gtest_discover_tests use it
# as the cross-compiling emulator.
#
# The prefix is created on first use, once: parallel runs wait on a lock
# instead of racing on its creation. Then a Wine session (the server and its
# service processes) is kept running, detached from any caller's output. A
# session that the program itself started would inherit the caller's output
# pipes, and CTest would wait for the session to end (seconds) after every
# test. The session ends by itself after five idle minutes; `wineserver -k`
# with WINEPREFIX set ends it at once.
set -eu
wine=$1
prefix=$2
shift 2
if [ ! -x "$wine" ]; then
  echo "wine-run.sh: no Wine at $wine (Debian: apt-get install wine64)" >&2
  exit 127
fi
wineserver="$(dirname "$wine")/wineserver64"
[ -x "$wineserver" ] || wineserver="$(dirname "$wine")/wineserver"

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs on a machine without a display.
export WINEDLLOVERRIDES="mscoree,mshtml="

mkdir -p "$(dirname "$prefix")"
(
  # One caller at a time creates the prefix or starts the session; the others
  # wait here until it is ready. What is started here must not inherit this
  # lock (descriptor 9), or the lock would stay held as long as it runs.
  flock 9
  if [ ! -f "$prefix/.kov-ready" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&-
    # wineboot returns before the registry is written out.
    "$wineserver" -w 9>&-
    touch "$prefix/.kov-ready"
  fi
  # The session's server inherits descriptor 8 and so holds the session lock
  # as long as it runs: a free lock means there is no session.
  (
    flock -n 8 || exit 0
    "$wineserver" -p300 </dev/null >/dev/null 2>&1 9>&-
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  ) 8>"$prefix.session"
) 9>"$prefix.lock"

exec "$wine" "$@"
