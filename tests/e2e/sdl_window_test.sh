#!/bin/sh
# The real window: starts md with the SDL backend under Xvfb, types into the
# window with xdotool, and checks the way out through "Quit to DOS ?", then
# that closing the window ends the program as Quit does, at the main menu and
# during a game (the computer's first move slides, then a person's turn waits);
# the window's title names the adapter and it carries the icon.
# Usage: sdl_window_test.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null || ! command -v xprop >/dev/null; then
  echo "xvfb-run, xdotool or xprop missing"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > session.sh <<'EOS'
#!/bin/sh
# Runs inside Xvfb. $1 = md, $2 = how to end: keys, close, or game (New
# Game, then close).
md=$1
# The window system's own libraries keep blocks to the end; leaks of our
# code are checked by the headless runs.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$md" EGA > out.txt 2> err.txt &
pid=$!
win=""
for i in $(seq 1 300); do  # a loaded machine can take seconds to map it
  win=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window"; kill "$pid"; exit 1; }
sleep 0.5
# The title names the program and the adapter in use.
title=$(xdotool getwindowname "$win")
[ "$title" = "Maru-do - EGA" ] || echo "title: [$title]" > title.txt
# And the window carries the program's icon.
xprop -id "$win" _NET_WM_ICON | grep -q "Icon (64 x 64)" || echo "no 64 x 64 icon" >> title.txt
if [ "$2" = keys ]; then
  # q opens "Quit to DOS ?", n goes back to the menu, Esc then Enter quits.
  for k in q n Escape Return; do
    xdotool key --window "$win" "$k"
    sleep 0.3
  done
else
  if [ "$2" = game ]; then
    xdotool key --window "$win" n
    sleep 1.5
  fi
  kill -TERM "$pid"   # SDL turns this into the same quit event as the close button
fi
for i in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running"; kill -9 "$pid"; exit 1; fi
wait "$pid"
echo "rc=$?" >> out.txt
EOS
chmod +x session.sh

fail=0
for how in keys close game; do
  rm -f title.txt
  # Display numbers start from one of our own, so that servers started at the
  # same moment by other runs seldom race for the same number.
  # An X server that is gone before md connects (seen on a loaded machine)
  # is the harness's fault, not the program's: that run is tried again.
  for try in 1 2 3; do
    rm -f out.txt err.txt
    session=0
    xvfb-run -a -n $(( $$ % 400 + 100 + 7 * try )) -s "-screen 0 1024x768x24" ./session.sh "$bin/md" "$how" || session=1
    grep -q "can't open a window: x11 not available" err.txt 2>/dev/null || break
  done
  [ "$session" -eq 0 ] || fail=1
  if ! grep -q "^rc=0$" out.txt || ! grep -q "^Maru-do .* thanks for playing" out.txt ||
     [ -s title.txt ]; then
    echo "ending by $how: program did not end with the banner and exit code 0"
    cat out.txt err.txt title.txt 2>/dev/null
    fail=1
  fi
done
exit $fail
