#!/usr/bin/env bash
# Opens the desktop window under Xvfb, clicks into it with a real X client and checks that the
# touch reached the design point under the pointer and that the window shows the game (a
# capture of it is not blank). Skipped (exit 77) when Xvfb is missing.
#   window_click.sh SPARKLE [software|gles]
set -u
sparkle=$1
renderer=${2:-software}
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
cleanup() {
  [ -n "${game:-}" ] && kill "$game" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Let Xvfb pick a free display and tell us its number.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  num=$(head -n1 "$work/displayfd" 2>/dev/null)
  [ -n "$num" ] && break
  sleep 0.1
done
if [ -z "${num:-}" ]; then echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; fi
export DISPLAY=":$num"
export SDL_AUDIODRIVER=dummy
# Under the sanitizers: the desktop libraries SDL loads and unloads (D-Bus, X11 drivers) leave
# allocations behind that cannot be told apart by library; leaks of our own code are caught by
# the unit tests, which run without a display.
export LSAN_OPTIONS=detect_leaks=0

"$sparkle" --renderer "$renderer" --size 320x480 --data "$work/data" --trace "$work/trace.jsonl" >"$work/game.log" 2>&1 &
game=$!
win=$(timeout 20 xdotool search --sync --name "Sparkle Atelier" | head -n1)
if [ -z "$win" ]; then echo "FAIL: no window appeared"; cat "$work/game.log"; exit 1; fi
# Click once the game runs its frames: the splash is on screen (seconds after the window under
# an emulated sanitizer build on a busy machine).
for _ in $(seq 900); do
  grep -q '"name":"Splash","phase":"shown"' "$work/trace.jsonl" 2>/dev/null && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
# Window pixel (80, 120) of a 320 x 480 window is design point (160, 720).
xdotool mousemove --window "$win" 80 120 click 1
for _ in $(seq 100); do
  grep -q '"ev":"touch","phase":"up"' "$work/trace.jsonl" 2>/dev/null && break
  sleep 0.1
done
# The splash comes up within a second or so (much later in an emulated sanitizer build): the
# window must show it, not black.
mean=
for _ in $(seq 40); do
  if import -window "$win" "$work/window.png" 2>/dev/null; then
    mean=$(convert "$work/window.png" -colorspace Gray -format "%[fx:mean]" info: 2>/dev/null)
    [ -n "$mean" ] && awk -v m="$mean" 'BEGIN { exit !(m >= 0.05) }' && break
  fi
  sleep 0.5
done
kill -TERM "$game"
wait "$game"
rc=$?
game=
if ! grep -q '"ev":"touch","phase":"down","x":160,"y":720' "$work/trace.jsonl"; then
  echo "FAIL: the click did not arrive at (160, 720); touches seen:"
  grep '"ev":"touch"' "$work/trace.jsonl"
  cat "$work/game.log"
  exit 1
fi
if [ "$rc" -ne 0 ]; then echo "FAIL: the program ended with status $rc after SIGTERM"; tail -40 "$work/game.log"; exit 1; fi
if [ -z "$mean" ] || awk -v m="$mean" 'BEGIN { exit !(m < 0.05) }'; then
  echo "FAIL: the $renderer window shows nothing (mean brightness ${mean:-unknown})"
  cat "$work/game.log"
  exit 1
fi
echo "$renderer window: the click arrived at (160, 720); mean brightness $mean"
