#!/bin/bash
# Kills the real md at random moments while it saves a game over and over
# (headless, a key script), and checks after every kill that the game file
# is whole: byte for byte one of the files a finished save writes, never a
# torn one; then that the next save leaves no temporary file behind.
#
#   bench/probe/kill_during_save.sh BUILD [KILLS] [SAVES]
#
# BUILD is a build folder (its bin/md is run); KILLS (default 500) is the
# number of runs killed while md was still running; each run loads a game
# the computer played against itself and saves it SAVES times (default 60),
# one replayed move further each time, over the same file.
set -u
md=$(realpath "$1")/bin/md
kills=${2:-500}
saves=${3:-60}
work=$(mktemp -d /tmp/maru_kill_XXXXXX)
trap 'rm -rf "$work"' EXIT
export MARU_VIDEO=headless MARU_CLOCK=946684800

typed() { echo "$1" | sed 's/./& /g'; }
run_keys() {  # folder keys
  echo "$2" >"$1/keys.txt"
  (cd "$1" && MARU_KEYS=keys.txt "$md" VGA >/dev/null 2>&1)
}

# A game of the computer against itself, saved as g.gam; the setup (both
# players the computer, slide and sound off) is saved with it.
mkdir "$work/gen"
run_keys "$work/gen" "h m h l s q s q n sleep:20000 Esc s g Enter q y"
[ -s "$work/gen/g.gam" ] || { echo "no game was saved" >&2; exit 1; }

# What finished saves write: the empty game of start-up (o0), then the
# loaded game after 1, 2, ... replayed moves.
mkdir "$work/ref"
cp "$work/gen/g.gam" "$work/gen/MARU.INI" "$work/ref/"
keys="s o 0 Enter l Enter Enter"
for k in $(seq 1 "$saves"); do keys+=" r n t y s $(typed "o$k") Enter"; done
run_keys "$work/ref" "$keys q y"
declare -A whole
for k in $(seq 0 "$saves"); do
  [ -s "$work/ref/o$k.gam" ] || { echo "reference save o$k.gam missing" >&2; exit 1; }
  whole[$(md5sum <"$work/ref/o$k.gam" | cut -d' ' -f1)]=$k
done

mkdir "$work/kill"
cp "$work/gen/g.gam" "$work/gen/MARU.INI" "$work/kill/"
cp "$work/ref/o0.gam" "$work/kill/out.gam"
keys="l Enter Enter"
for k in $(seq 1 "$saves"); do keys+=" r n t y s o u t Enter y"; done
echo "$keys q y" >"$work/kill/save_keys.txt"
echo "s o u t Enter y q y" >"$work/kill/next_keys.txt"

# How long a whole run takes, so the kills fall anywhere in its first 90 %.
start=$(date +%s%N)
(cd "$work/kill" && MARU_KEYS=save_keys.txt "$md" VGA >/dev/null 2>&1)
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$full_ms" -gt 0 ] || full_ms=1
cp "$work/ref/o0.gam" "$work/kill/out.gam"

killed=0 finished=0 torn=0 temp_after_kill=0 temp_after_next=0 next_wrong=0 old_kept=0 new_written=0
while [ "$killed" -lt "$kills" ]; do
  delay_us=$(( (RANDOM * 32768 + RANDOM) % (full_ms * 900) ))
  (cd "$work/kill" && exec env MARU_KEYS=save_keys.txt "$md" VGA >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
  if [ "$status" -ne 137 ]; then
    finished=$((finished + 1))
  else
    killed=$((killed + 1))
    sum=$(md5sum <"$work/kill/out.gam" | cut -d' ' -f1)
    if [ -z "${whole[$sum]+x}" ]; then
      torn=$((torn + 1))
      cp "$work/kill/out.gam" "$work/torn_$killed.gam"
    elif [ "${whole[$sum]}" -eq 0 ]; then
      old_kept=$((old_kept + 1))
    else
      new_written=$((new_written + 1))
    fi
    [ -e "$work/kill/out.gam.\$\$\$" ] && temp_after_kill=$((temp_after_kill + 1))
  fi
  # The next save, not killed: it finds any temporary file left and
  # leaves none; the file is the empty game again for the next run.
  (cd "$work/kill" && MARU_KEYS=next_keys.txt "$md" VGA >/dev/null 2>&1)
  [ -e "$work/kill/out.gam.\$\$\$" ] && temp_after_next=$((temp_after_next + 1))
  cmp -s "$work/kill/out.gam" "$work/ref/o0.gam" || next_wrong=$((next_wrong + 1))
  cp "$work/ref/o0.gam" "$work/kill/out.gam"
done

echo "md: $md"
echo "saves per run: $saves; a whole run: $full_ms ms"
echo "kills: $killed (runs that finished before their kill: $finished)"
echo "after a kill: old file $old_kept, a finished save's file $new_written, torn $torn;" \
  "temporary file left $temp_after_kill"
echo "after the next save: temporary file left $temp_after_next, file not that save's $next_wrong"
[ "$torn" -eq 0 ] && [ "$temp_after_next" -eq 0 ] && [ "$next_wrong" -eq 0 ]
