#!/bin/sh
# The real window, in three parts (the second argument):
#   quit       under Xvfb, typed into with xdotool: the way out through
#              "Quit to DOS ?", then closing the window at the main menu and
#              during a game (the computer's first move slides, then a
#              person's turn waits); the title names the adapter, the window
#              carries the icon, and with SDL's own choice of sound (no sound
#              card here) nothing reaches stderr.
#   clicks     under Xvfb at 1100x750 (a picture of 1000x750 between bars):
#              each press reaches the program at the mode pixel under it
#              (MARU_POINTER_LOG), presses on the bars and presses that leave
#              the picture are none, the wheel and the right button; the
#              window asks to be no smaller than 640x480 in EGA. Then a click
#              on "New Game" and on a piece and its target move the piece
#              (MARU_FINAL_SHOT): that needs the program's translation of
#              clicks into keys, and until the source holds one this part
#              ends as skipped after the checks above.
#   nodisplay  no DISPLAY, no WAYLAND_DISPLAY: the message, exit 1, within 2 s,
#              nothing else on stderr; and the same for a display that takes
#              the connection but never answers.
# Usage: sdl_window_test.sh BIN_DIR quit|clicks|nodisplay [SOURCE_DIR]
set -u
bin=$(cd "$1" && pwd)
part=${2:-quit}
src=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
no_display="Maru-do can't open a window: no display. To play, start it in a desktop session (X11 or Wayland), or play the web page (README, \"The page\"). MARU_VIDEO=headless only runs key scripts (tests, automation)."
ms() { echo $(( $(date +%s%N) / 1000000 )); }

if [ "$part" = nodisplay ]; then
  fail=0
  check_no_display() {  # $1: what; the environment is set by the caller
    start=$(ms)
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" timeout 10 "$bin/md" EGA > out.txt 2> err.txt
    rc=$?
    took=$(( $(ms) - start ))
    if [ "$rc" -ne 1 ] || [ "$(cat err.txt)" != "$no_display" ] || [ -s out.txt ] || [ "$took" -gt 2000 ]; then
      echo "$1: exit $rc after $took ms"; cat out.txt err.txt; fail=1
    fi
  }
  (unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER MARU_VIDEO; check_no_display "no display") || fail=1
  # A display that never answers: a listening socket that says nothing.
  if command -v python3 >/dev/null; then
    port_file=$work/port
    python3 - "$port_file" <<'EOP' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1] - 6000))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
s.settimeout(15)
end = time.time() + 15
try:
    while time.time() < end:
        held.append(s.accept())
except OSError:
    pass
EOP
    listener=$!
    for i in $(seq 1 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    number=$(cat "$port_file" 2>/dev/null)
    # Ports below 6000 make no display number; the listener took what it got.
    if [ -n "$number" ] && [ "$number" -ge 0 ]; then
      (unset WAYLAND_DISPLAY SDL_VIDEODRIVER MARU_VIDEO; export DISPLAY="127.0.0.1:$number"
       check_no_display "a display that never answers") || fail=1
    fi
    kill "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null
  fi
  exit $fail
fi

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null || ! command -v xprop >/dev/null; then
  echo "xvfb-run, xdotool or xprop missing"; exit 77
fi

cat > session.sh <<'EOS'
#!/bin/sh
# Runs inside Xvfb. $1 = md, $2 = what to do: keys, close or game (New Game,
# then close), for the quit part; pointer or play for the clicks part.
md=$1
# The window system's own libraries keep blocks to the end; leaks of our
# code are checked by the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_VIDEODRIVER=x11
case $2 in
  keys) "$md" EGA > out.txt 2> err.txt & ;;  # SDL chooses the sound itself
  pointer|play) MARU_POINTER_LOG=pointer.txt MARU_FINAL_SHOT=final.png SDL_AUDIODRIVER=dummy "$md" EGA > out.txt 2> err.txt & ;;
  *) SDL_AUDIODRIVER=dummy "$md" EGA > out.txt 2> err.txt & ;;
esac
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

# The window point over the middle of the mode pixel (x, y) of 640x350,
# with the window at 1100x750: the picture is 1000x750 from x = 50.
at() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 50 + int((x + 0.5) * 1000 / 640), int((y + 0.5) * 750 / 350) }'; }
click() {  # $1 $2: mode pixel, $3: button
  xdotool mousemove --window "$win" $(at "$1" "$2") click "$3"
  sleep 0.3
}
case $2 in
  keys)
    # q opens "Quit to DOS ?", n goes back to the menu, Esc then Enter quits.
    for k in q n Escape Return; do
      xdotool key --window "$win" "$k" 2>/dev/null  # the window is gone after the last
      sleep 0.3
    done ;;
  game)
    xdotool key --window "$win" n
    sleep 1.5
    kill -TERM "$pid" ;;  # SDL turns this into the same quit event as the close button
  close)
    kill -TERM "$pid" ;;
  pointer|play)
    xdotool windowsize --sync "$win" 1100 750 2>/dev/null || xdotool windowsize "$win" 1100 750
    sleep 0.5
    xprop -id "$win" WM_NORMAL_HINTS | grep -q "minimum size: 640 by 480" ||
      echo "minimum size: $(xprop -id "$win" WM_NORMAL_HINTS | grep minimum)" >> title.txt
    if [ "$2" = pointer ]; then
      click 300 100 3       # the right button
      click 639 349 4       # the wheel, at the last pixel
      click 0 0 5
      # The bars are no picture: a click there, a press there released in
      # the picture, and a press in the picture released there are nothing.
      xdotool mousemove --window "$win" 20 300 click 1; sleep 0.2
      xdotool mousemove --window "$win" 20 300 mousedown 1 mousemove --window "$win" 500 300 mouseup 1; sleep 0.2
      xdotool mousemove --window "$win" 500 300 mousedown 1 mousemove --window "$win" 1080 300 mouseup 1; sleep 0.2
      click 570 180 1       # a left click ends the list
    else
      click 570 180 1       # New Game, on the main menu
      sleep 4               # the computer's first move slides for about 2.5 s
      click 266 222 1       # HAN's soldier on the middle file
      click 266 188 1       # one point forward
      sleep 1
    fi
    kill -TERM "$pid" ;;
esac
for i in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running"; kill -9 "$pid"; exit 1; fi
wait "$pid"
echo "rc=$?" >> out.txt
EOS
chmod +x session.sh

# Runs session.sh in a fresh Xvfb. Display numbers start from one of our
# own, so that servers started at the same moment by other runs seldom race
# for the same number. An X server that is gone before md connects (seen on
# a loaded machine) is the harness's fault, not the program's: that run is
# tried again.
session() {  # $1: what to do
  rm -f title.txt pointer.txt final.png
  for try in 1 2 3; do
    rm -f out.txt err.txt
    status=0
    xvfb-run -a -n $(( $$ % 400 + 100 + 7 * try )) -s "-screen 0 1280x1024x24" ./session.sh "$bin/md" "$1" || status=1
    grep -q "can't open a window: x11 not available" err.txt 2>/dev/null || break
  done
  if [ "$status" -ne 0 ] || ! grep -q "^rc=0$" out.txt || ! grep -q "^Maru-do .* thanks for playing" out.txt ||
     [ -s title.txt ]; then
    echo "$1: program did not end with the banner and exit code 0"
    cat out.txt err.txt title.txt 2>/dev/null
    return 1
  fi
}

fail=0
if [ "$part" = quit ]; then
  for how in keys close game; do
    session "$how" || fail=1
    # Neither SDL nor the sound libraries under it say anything.
    if [ -s err.txt ]; then echo "$how: stderr:"; cat err.txt; fail=1; fi
  done
  exit $fail
fi

# --- clicks -------------------------------------------------------------------
session pointer || fail=1
printf 'right 300 100\nwheel-up 639 349\nwheel-down 0 0\nleft 570 180\n' > want.txt
if ! cmp -s want.txt pointer.txt; then
  echo "pointer presses, wanted:"; cat want.txt; echo "got:"; cat pointer.txt 2>/dev/null; fail=1
fi
[ "$fail" -eq 0 ] || exit 1

if [ -z "$src" ] || ! grep -rqs "dos_set_pointer_translator(" "$src/src/ui" "$src/src/game"; then
  echo "the presses arrive; moving a piece by clicks waits for the click translation (skipped)"
  exit 77
fi
session play || fail=1
printf 'left 570 180\nleft 266 222\nleft 266 188\n' > want.txt
cmp -s want.txt pointer.txt || { echo "pointer presses:"; cat pointer.txt 2>/dev/null; fail=1; }
# A piece stands where many pixels of the point's square are neither the
# board's brown nor the lines' black.
python3 - final.png <<'EOP' || fail=1
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
chunks, i = {}, 8
while i < len(data):
    n, = struct.unpack(">I", data[i:i + 4])
    chunks.setdefault(data[i + 4:i + 8], []).append(data[i + 8:i + 8 + n])
    i += 12 + n
w, h, depth, kind = struct.unpack(">IIBB", chunks[b"IHDR"][0][:10])
bpp = {2: 3, 6: 4}[kind]
raw, rows, prev, p = zlib.decompress(b"".join(chunks[b"IDAT"])), [], bytearray(w * bpp), 0
for y in range(h):
    f, line = raw[p], bytearray(raw[p + 1:p + 1 + w * bpp])
    p += 1 + w * bpp
    for x in range(len(line)):
        a = line[x - bpp] if x >= bpp else 0
        b, c = prev[x], prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
def piece(cx, cy):
    n = 0
    for y in range(cy - 12, cy + 13):
        for x in range(cx - 12, cx + 13):
            rgb = tuple(rows[y][x * bpp:x * bpp + 3])
            n += rgb not in ((170, 85, 0), (0, 0, 0))
    return n > 150
ok = piece(266, 188) and not piece(266, 222)
if not ok:
    print("the soldier did not move from (266, 222) to (266, 188)")
sys.exit(0 if ok else 1)
EOP
exit $fail
