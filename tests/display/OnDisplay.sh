#!/usr/bin/env bash
# Runs the command given on an X display of its own: a private Xvfb with a window manager
# (openbox), so that a test never puts a window on the user's screen and two tests never share
# one. The command finds DISPLAY set and QT_QPA_PLATFORM=xcb; its exit status is this one's.
set -euo pipefail

work=$(mktemp -d)
server="" wm=""
cleanup() {
  for pid in $wm $server; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"

# Starts Xvfb, which picks a free display itself and writes its number once it accepts clients,
# and openbox on it. Fails, saying why, where either does not come up.
start() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb gave no display" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"

  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && return 0
    kill -0 "$wm" 2>/dev/null || { cat "$work/openbox.log" >&2; echo "openbox did not start" >&2; return 1; }
    sleep 0.1
  done
  echo "no window manager on $DISPLAY" >&2
  return 1
}

# Where many of these start at once, a server that is going away may take the socket of the
# display a new one has just picked, and no client reaches the new one: that server is ended,
# and another one started.
for attempt in 1 2 3 4 5; do
  start && break
  [ "$attempt" -lt 5 ] || exit 1
  for pid in $wm $server; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wm="" server=""
done

export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
status=0
"$@" || status=$?
exit "$status"
