#!/usr/bin/env bash
# Drives the real program under Xvfb as a person would: a first run on an
# empty configuration, a second copy started meanwhile, moving and resizing
# the window, closing it from its context menu, and a second run.
#   window_lifecycle.sh PATH_TO_VELMORA VERSION
set -euo pipefail

program=$(readlink -f "$1")
version=$2
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb or xdotool missing"; exit 77
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/pictures"
chmod 700 "$XDG_RUNTIME_DIR"
store=$XDG_CONFIG_HOME/Tarnquill/Velmora.reg
cd "$work/pictures"

log=$work/velmora.log
fail() {
  echo "FAIL: $*"; [ -f "$store" ] && cat "$store"
  echo "--- program output"; cat "$log" 2>/dev/null || true
  exit 1
}

window_of() {   # pid -> window id, waiting up to 20 s
  local wid=""
  for _ in $(seq 40); do
    wid=$(xdotool search --onlyvisible --pid "$1" --name '^Velmora$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    sleep "$XVFB_POLL"
  done
  return 1
}
# The program's window or its pass phrase dialog is on the screen.
on_screen() { [ -n "$(xdotool search --onlyvisible --pid "$pid" --name 'Velmora' 2>/dev/null | head -1)" ]; }

geometry_of() {  # window id -> "X Y W H"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# With no remembered pass phrase the program asks for one at start; Esc
# leaves it unset.
dismiss_pass_phrase() {   # pid
  local dialog="" seen=""
  for _ in $(seq 80); do
    # Its title ends with the application's name.
    dialog=$(xdotool search --all --onlyvisible --pid "$1" --name '^Pass Phrase Settings' 2>/dev/null | head -1 || true)
    if [ -z "$dialog" ]; then
      [ -n "$seen" ] && return 0
    else
      seen=1
      xdotool windowfocus --sync "$dialog" 2>/dev/null || true
      xdotool key Escape 2>/dev/null || true
    fi
    sleep "$XVFB_POLL"
  done
  [ -n "$seen" ] || fail "no pass phrase dialog at start"
  fail "the pass phrase dialog did not close on Esc"
}

wait_exit() {   # pid -> exit status, failing after 20 s
  for _ in $(seq 200); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"; return $?
    fi
    sleep 0.1
  done
  fail "process $1 did not end"
}

close_from_menu() {   # window id, pid: right-click the view pane, choose "E&xit"
  for _ in 1 2 3; do   # a loaded machine may be slow to open the menu
    xdotool mousemove --window "$1" 450 250 click 3
    sleep 1
    xdotool key x
    for _ in $(seq 50); do
      kill -0 "$2" 2>/dev/null || return 0
      sleep 0.1
    done
    xdotool key Escape
  done
}

# The settings dialog, built once the start-up has settled, opens from its
# toolbar button (the first of the third toolbar) and closes on Esc.
open_and_close_settings() {   # window id, pid
  local dialog=""
  for _ in 1 2 3; do
    xdotool mousemove --window "$1" 397 15 click 1
    for _ in $(seq 10); do
      dialog=$(xdotool search --all --onlyvisible --pid "$2" --name '^Program Settings' 2>/dev/null | head -1 || true)
      if [ -n "$dialog" ]; then
        xdotool windowfocus --sync "$dialog" 2>/dev/null || true
        xdotool key Escape
        return 0
      fi
      sleep "$XVFB_POLL"
    done
  done
  return 1
}

# First run, empty configuration.
start_program "$log" on_screen "$program" || fail "the first run did not start"
first=$pid
wid=$(window_of $first) || fail "no window on the first run"
dismiss_pass_phrase $first
sleep 1
read -r x y w h < <(geometry_of "$wid")
[ "$x $y $w $h" = "320 260 640 460" ] || fail "first run opened at $x,$y ${w}x$h"
[ -f "$store" ] || fail "no store written at the first run"
for line in "\"ProgVersion\"=\"$version\"" '"SlideDelay"=dword:00000003' '"InactiveDelay"=dword:0000000f' \
            '"ViewMode"=dword:00000001' '"DeleteMode"=dword:00000000' '"PassPhrase"=""' '"Loop"=dword:00000000' \
            '"Stretch"=dword:00000000' '"Aspect"=dword:00000001' '"Left"=dword:00000140' '"Top"=dword:00000104' \
            '"Width"=dword:00000280' '"Height"=dword:000001cc' '"HorizSplit"=dword:0000005a' '"VertSplit"=dword:000000aa'; do
  grep -qF "$line" "$store" || fail "first-run value missing: $line"
done
grep -q '^"InstalledOn"=hex:\(..,\)\{7\}..$' "$store" || fail "InstalledOn is not an 8-byte date"
grep -q '^"LastFolder"="/.*/"$' "$store" || fail "LastFolder is not the first-run folder"

# A second copy ends at once, with no window.
start=$(date +%s%N)
"$program"; second=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ $second -eq 0 ] || fail "second copy exited with $second"
[ $elapsed -lt 3000 ] || fail "second copy took $elapsed ms"
[ "$(xdotool search --onlyvisible --name '^Velmora$' | wc -l)" -eq 1 ] || fail "more than one window"

# One started with a file ("Open with" while the program runs) ends at once
# too, and the running window shows the file.
if command -v convert >/dev/null && command -v import >/dev/null; then
  convert -size 300x200 xc:'#c814b4' "BMP3:$work/handed.bmp"
  start=$(date +%s%N)
  "$program" "$work/handed.bmp"; second=$?
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  [ $second -eq 0 ] || fail "second copy with a file exited with $second"
  [ $elapsed -lt 3000 ] || fail "second copy with a file took $elapsed ms"
  handed_shown() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || return 1
    local pixels
    pixels=$(convert "$work/shot.png" -format %c histogram:info:- | grep -i '#C814B4' | awk -F: '{print $1+0}' | head -1)
    [ "${pixels:-0}" -gt 40000 ]
  }
  for _ in $(seq 40); do handed_shown && break; sleep "$XVFB_POLL"; done
  handed_shown || fail "the running window did not show the handed file"
fi

# Move and resize, then close from the context menu.
xdotool windowmove "$wid" 100 80
xdotool windowsize "$wid" 800 600
sleep 1
close_from_menu "$wid" $first
wait_exit $first || fail "the first run ended with status $?"
grep -qF '"Left"=dword:00000064' "$store" || fail "Left not saved"
grep -qF '"Top"=dword:00000050' "$store" || fail "Top not saved"
grep -qF '"Width"=dword:00000320' "$store" || fail "Width not saved"
grep -qF '"Height"=dword:00000258' "$store" || fail "Height not saved"
for bar in MainToolbar EncryptToolbar SettingsToolbar; do
  grep -qF "[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\$bar]" "$store" || fail "no $bar subkey"
done
grep -qF '"DockedTo"="TopDock"' "$store" || fail "toolbar placement not saved"

# The second run comes back where the first ended; a termination signal
# ends it as cleanly as the menu does.
start_program "$log" on_screen "$program" || fail "the second run did not start"
again=$pid
wid=$(window_of $again) || fail "no window on the second run"
dismiss_pass_phrase $again
sleep 1
read -r x y w h < <(geometry_of "$wid")
[ "$x $y $w $h" = "100 80 800 600" ] || fail "second run opened at $x,$y ${w}x$h"
open_and_close_settings "$wid" $again || fail "the settings dialog did not open from its toolbar button"
kill -TERM $again
wait_exit $again || fail "the second run ended with status $?"
echo "PASS"
