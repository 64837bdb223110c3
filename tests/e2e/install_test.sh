#!/bin/sh
# The installed program: installs the build into a staging folder (DESTDIR),
# moves the installed tree elsewhere and runs md headless from an empty
# folder, so its pictures can only come from the data folder found from the
# program's own place; runs the installed md-engine and md-kibo and checks
# every manual page; then a data folder that is missing or no folder; then
# the launcher's choice of folder, the desktop entry's action and the
# launcher's refusals.
# Usage: install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/maru >/dev/null || { echo "install failed"; exit 1; }
mv "$work/stage/opt/maru" "$work/moved"
root=$work/moved
bindir=$(dirname "$(find "$root" -name md -type f)")
md=$bindir/md
launcher=$bindir/maru-do
[ -x "$md" ] && [ -x "$launcher" ] || { echo "md or maru-do not installed"; exit 1; }
datadir=$(dirname "$(find "$root" -name VGA.BIT)")
mandir=$root/share/man

# --- every program beside md, each with its manual page --------------------------
for page in man6/md.6.gz man6/maru-do.6.gz man6/md-engine.6.gz man1/md-kibo.1.gz; do
  [ -s "$mandir/$page" ] || bad "no manual page $page"
done
[ -x "$bindir/md-engine" ] && [ -x "$bindir/md-kibo" ] || bad "md-engine or md-kibo not installed beside md"
nodes=$("$bindir/md-engine" perft 1 startpos 2>&1)
[ "$nodes" = "Nodes searched: 32" ] || bad "the installed md-engine: [$nodes]"
mkdir -p "$work/kibo"
echo 'rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w' > "$work/kibo/start.fen"
(cd "$work/kibo" && "$bindir/md-kibo" start.fen start.gib) &&
  [ -s "$work/kibo/start.gib" ] || bad "the installed md-kibo wrote no .gib"

# Runs md (or the launcher) headless in folder $1 with key script $2; the
# rest of the arguments after the program. Output in $work/out, $work/err.
run_in() {
  folder=$1 keys=$2 program=$3; shift 3
  printf '%s\n' "$keys" > "$work/keys"
  (cd "$folder" && MARU_VIDEO=headless MARU_KEYS="$work/keys" MARU_FINAL_SHOT="$work/final.png" \
     "$program" "$@" > "$work/out" 2> "$work/err")
  rc=$?
}

# --- pictures from the moved tree, for every layout class ---------------------
for adapter in CGA CGALO EGA HERC ATT VGA; do
  mkdir -p "$work/empty-$adapter"
  run_in "$work/empty-$adapter" "shot:menu.png q y" "$md" "$adapter"
  [ "$rc" = 0 ] && grep -q "thanks for playing" "$work/out" || bad "$adapter from an empty folder: rc $rc, $(cat "$work/out" "$work/err")"
  [ -s "$work/empty-$adapter/menu.png" ] || bad "$adapter: no screen"
done

# --- a data folder that is missing, unreadable or no folder: the missing-file message
mv "$datadir" "$datadir.away"
for what in missing file unreadable; do
  case $what in
    missing) ;;
    file) : > "$datadir" ;;
    unreadable) mkdir "$datadir" && cp "$datadir.away/VGA.BIT" "$datadir/" && chmod 000 "$datadir/VGA.BIT" ;;
  esac
  if [ "$what" = unreadable ] && [ "$(id -u)" = 0 ]; then rm -rf "$datadir"; continue; fi  # root reads anyway
  run_in "$work/empty-VGA" "q y" "$md" VGA
  [ "$rc" = 1 ] && [ "$(cat "$work/out")" = "Can't find VGA.BIT file." ] || bad "data folder $what: rc $rc, [$(cat "$work/out" "$work/err")]"
  chmod -R u+rwx "$datadir" 2>/dev/null; rm -rf "$datadir"
done
mv "$datadir.away" "$datadir"

# --- the launcher: its folder, with and without XDG_DATA_HOME ------------------
save_setup="h s q q y"  # cHange Set, Save Setup, back, Quit, yes
home=$work/home
mkdir -p "$home" "$work/cwd"
for case in xdg home relative-xdg; do
  rm -rf "$home" "$work/xdg"; mkdir -p "$home"
  case $case in
    xdg) xdg=$work/xdg; want=$work/xdg/maru-do ;;
    home) xdg=""; want=$home/.local/share/maru-do ;;
    relative-xdg) xdg=relative/data; want=$home/.local/share/maru-do ;;  # not absolute: ignored
  esac
  (export HOME="$home" XDG_DATA_HOME="$xdg"; [ -n "$xdg" ] || unset XDG_DATA_HOME
   run_in "$work/cwd" "$save_setup" "$launcher" VGA; exit $rc)
  rc=$?
  [ "$rc" = 0 ] || bad "launcher ($case): rc $rc, $(cat "$work/err")"
  [ "$(wc -c < "$want/MARU.INI" 2>/dev/null)" = 124 ] || bad "launcher ($case): no MARU.INI in $want"
  [ -z "$(ls -A "$work/cwd")" ] || bad "launcher ($case) wrote in the folder it was started from"
done

# --- the desktop entry's actions, as the menu runs them: the launcher with
# their arguments, md playing against Fairy-Stockfish at a level (where both
# are there to try)
desktop=$(find "$root/share/applications" -name '*.desktop')
for id in easy-engine:2 strong-engine:6 fairy-stockfish:8; do
  action=$(sed -n "/^\[Desktop Action ${id%:*}\]\$/,/^\[/s/^Exec=//p" "$desktop")
  [ "$action" = "maru-do --level=${id#*:}" ] || bad "desktop action ${id%:*} runs [$action]"
  if ! PATH=$PATH:/usr/games command -v fairy-stockfish >/dev/null; then
    echo "SKIP: the desktop action's run needs fairy-stockfish"
  elif ! "$md" --help 2>/dev/null | grep -q -- '--level'; then
    echo "SKIP: the desktop action's run needs an md that knows --level"
  else
    rm -rf "$home"; mkdir -p "$home"
    (export HOME="$home" PATH="$PATH:/usr/games"; unset XDG_DATA_HOME
     run_in "$work/cwd" "q y" "$launcher" ${action#maru-do }; exit $rc)
    rc=$?
    [ "$rc" = 0 ] && grep -q "thanks for playing" "$work/out" && [ ! -s "$work/err" ] ||
      bad "desktop action ${id%:*}: rc $rc, $(cat "$work/out" "$work/err")"
  fi
done

# --- the launcher's refusals: message on standard error, exit 1, nothing written
: > "$work/a-file"
for case in home-under-a-file xdg-under-a-file no-home relative-home unwritable-home unwritable-folder; do
  chmod -R u+rwx "$home"; rm -rf "$home"; mkdir -p "$home"
  case $case in
    home-under-a-file) env="HOME=$work/a-file/home" ;;
    xdg-under-a-file) env="HOME=$home XDG_DATA_HOME=$work/a-file/data" ;;
    no-home) env="" ;;
    relative-home) env="HOME=home" ;;
    unwritable-home) env="HOME=$home"; chmod 555 "$home" ;;
    unwritable-folder) env="HOME=$home"; mkdir -p "$home/.local/share/maru-do"; chmod 555 "$home/.local/share/maru-do" ;;
  esac
  before=$(find "$work" -path "$work/moved" -prune -o -print | sort)
  as=""
  if [ "${case#unwritable}" != "$case" ] && [ "$(id -u)" = 0 ]; then
    # Root writes anywhere; an ordinary user shows the refusal.
    command -v setpriv >/dev/null || continue
    chmod o+rx "$work" && as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  fi
  (cd "$work/cwd" && env -i PATH=/usr/bin:/bin $env MARU_VIDEO=headless $as "$launcher" VGA \
     > "$work/out" 2> "$work/err")
  rc=$?
  after=$(find "$work" -path "$work/moved" -prune -o -print | sort)
  [ "$rc" = 1 ] || bad "launcher ($case): rc $rc"
  grep -q "^maru-do: " "$work/err" || bad "launcher ($case): no message, [$(cat "$work/err")]"
  [ -z "$(cat "$work/out")" ] || bad "launcher ($case) started md"
  [ "$(echo "$before" | grep -v '/out$\|/err$')" = "$(echo "$after" | grep -v '/out$\|/err$')" ] ||
    bad "launcher ($case) wrote something"
  chmod -R 755 "$home"
done

[ "$fail" = 0 ] && echo "install test passed"
exit $fail
