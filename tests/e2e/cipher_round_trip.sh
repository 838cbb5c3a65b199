#!/usr/bin/env bash
# Drives the real program under Xvfb as a person would, with the keyboard:
# three pictures of one folder enciphered into another folder with deletion
# of the inputs chosen, one of the results viewed straight from its
# enciphered file, then all three deciphered back (answering the overwrite
# question for a file that is in the way) and compared with the originals.
#   cipher_round_trip.sh PATH_TO_VELMORA
set -euo pipefail

program=$(readlink -f "$1")
for tool in Xvfb xdotool import convert cmp; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
in=$work/in out=$work/out orig=$work/orig
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tarnquill" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$in" "$out" "$orig"
chmod 700 "$XDG_RUNTIME_DIR"
phrase='round trip pass phrase'
log=$work/velmora.log
shot=$work/shot.png

fail() {
  echo "FAIL: $*"
  echo "--- files"; (cd "$work" && find in out data tmp -type f -exec ls -l {} + 2>/dev/null) || true
  echo "--- program output"; cat "$log" 2>/dev/null || true
  [ -n "${pid:-}" ] && [ -n "${VELMORA_E2E_SCREEN:-}" ] && import -window root "$VELMORA_E2E_SCREEN" 2>/dev/null &&
    echo "(screen saved in $VELMORA_E2E_SCREEN)"
  exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local seconds=$1; shift
  local end=$(( $(date +%s) + seconds ))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep "$XVFB_POLL"
  done
}

# The output folder dialog lists the favourites, so the other folder can be
# chosen from the keyboard.
cat >"$XDG_CONFIG_HOME/Tarnquill/Velmora.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Tarnquill\\Velmora\\Favourites]
"Folder1"="$out"
"Folder2"="$in"
EOF

# Three pictures of sizes whose files are not all whole cipher blocks; the
# one viewed has a colour to look for on the screen.
convert -size 301x203 xc:'#1e90c8' "BMP3:$in/blue.bmp"
# Text after the blue picture's pixels, which its readers pass over: looked
# for in a dump of the program while the picture is shown.
marker="PlainMarker-$RANDOM$RANDOM-$RANDOM"
printf '%s' "$marker" >>"$in/blue.bmp"
convert -size 33x17 xc:'#c81e5a' "BMP3:$in/red.bmp"
convert -size 120x90 gradient:yellow-green -quality 90 "$in/green.jpg"
cp "$in"/* "$orig/"
for f in "$orig"/*; do
  [ $(( $(stat -c %s "$f") % 8 )) -ne 0 ] && uneven=1
done
[ -n "${uneven:-}" ] || fail "the fixture's files are all whole blocks"

main_window() {   # the window of $pid that is the main one (the largest titled "Velmora")
  local w best="" area=0
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Velmora$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    if [ $(( WIDTH * HEIGHT )) -gt $area ]; then area=$(( WIDTH * HEIGHT )); best=$w; fi
  done
  [ -n "$best" ] && echo "$best"
}

# A dialog of $pid titled like $1 other than the main window, of size $2
# ("WxH", or "" for any): printed once it is visible.
dialog() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
    [ "$w" = "${wid:-}" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    if [ -z "$2" ] || [ "${WIDTH}x${HEIGHT}" = "$2" ]; then echo "$w"; return 0; fi
  done
  return 1
}
no_dialog() { ! dialog "$@" >/dev/null; }
window_gone() { ! xdotool search --all --onlyvisible --pid "$pid" --name '^Velmora$' | grep -qx "$1"; }
# A window titled "Velmora" other than the main one and $1: a message box.
other_window() {
  xdotool search --all --onlyvisible --pid "$pid" --name '^Velmora$' 2>/dev/null | grep -vx -e "$wid" -e "$1" | head -1 | grep .
}

# Types into the window that has the keyboard once $1 has it.
keys_to() {   # window, xdotool key or type arguments...
  local w=$1; shift
  timeout 10 xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w" 2>/dev/null || true
  xdotool "$@"
}

# At start no pass phrase is remembered: the dialog asks for one. Enter
# moves from the pass phrase to its confirmation and on to OK.
enter_pass_phrase() {
  local d
  d=$(wait_for 60 dialog '^Pass Phrase Settings' '') || fail "no pass phrase dialog"
  keys_to "$d" type --delay 20 "$phrase"
  keys_to "$d" key Return
  keys_to "$d" type --delay 20 "$phrase"
  keys_to "$d" key Return Return
  wait_for 60 no_dialog '^Pass Phrase Settings' '' || fail "the pass phrase dialog did not close"
}

count() { find "$1" -maxdepth 1 -type f -name "$2" | wc -l; }
has() { [ "$(count "$1" "$2")" -eq "$3" ]; }

# Opens the context menu over the view pane and picks an entry by its
# accelerator; the rest is a condition that shows the entry ran. A loaded
# machine may be slow to show the menu, so it is tried again.
menu_entry() {   # keys, condition...
  local letter=$1; shift
  for _ in 1 2 3; do
    local before
    before=$(popups)
    xdotool mousemove --window "$wid" 450 250 click 3
    if wait_for 20 more_popups_than "$before"; then
      xdotool key $letter
      wait_for 30 "$@" >/dev/null && return 0
    fi
    xdotool key Escape
  done
  fail "the context menu's entry '$letter' did not run"
}
popups() { xdotool search --all --onlyvisible --pid "$pid" '' 2>/dev/null | wc -l; }
more_popups_than() { [ "$(popups)" -gt "$1" ]; }

# The output folder dialog: the delete box has the focus when it opens;
# Tab reaches the folder list, where an arrow key picks the other folder.
choose_output() {   # delete (yes|no), arrow key, the dialog's size
  local d box
  d=$(dialog '^Velmora$' "$3") || fail "no output folder dialog"
  if [ "$1" = yes ]; then
    keys_to "$d" key space
    # The first tick in a run warns that the inputs will be deleted.
    box=$(wait_for 30 other_window "$d") || fail "no warning when the delete box was ticked"
    keys_to "$box" key Return
    wait_for 30 window_gone "$box" ||
      fail "the warning did not close"
  fi
  keys_to "$d" key Tab "$2" Return
}

wait_exit() {
  for _ in $(seq 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; return $?
    fi
    sleep 0.1
  done
  fail "the program did not end"
}

quit() {
  menu_entry x sh -c "! kill -0 $pid 2>/dev/null"
  local status=0
  wait_exit || status=$?
  [ $status -eq 0 ] || fail "the program ended with status $status"
  pid=""
}

# 1. Encipher the three pictures into the other folder, deleting the inputs.
has_window() { main_window >/dev/null; }
: >"$log"
start_program "$log" has_window "$program" "$in/blue.bmp" || fail "the program did not start"
wait_for 60 main_window >/dev/null || fail "no main window"
wid=$(main_window)
enter_pass_phrase
keys_to "$wid" key ctrl+a
# Enciphering, the dialog also offers the format of the new files.
menu_entry n dialog '^Velmora$' 510x285
choose_output yes Up 510x285
wait_for 120 has "$out" '*.kqf' 3 || fail "the three enciphered files did not appear"
wait_for 60 has "$in" '*' 0 || fail "the inputs were not deleted"
for f in blue.bmp red.bmp green.jpg; do
  [ "$(stat -c %s "$out/$f.kqf")" -eq $(( ($(stat -c %s "$orig/$f") + 7) / 8 * 8 )) ] || fail "$f.kqf has the wrong size"
  cmp -s "$orig/$f" "$out/$f.kqf" && fail "$f.kqf holds the plaintext"
done
# They went to the trash, from where they could be restored.
[ "$(find "$XDG_DATA_HOME/Trash/files" -type f | wc -l)" -eq 3 ] || fail "the inputs are not in the trash"
quit

# 2. View one of them: it is deciphered into memory and shown as a picture.
start_program "$log" has_window "$program" "$out/blue.bmp.kqf" || fail "the program did not start again"
wait_for 60 main_window >/dev/null || fail "no main window on the second run"
wid=$(main_window)
enter_pass_phrase
shown() {
  import -window "$wid" "$shot" 2>/dev/null || return 1
  local pixels
  pixels=$(convert "$shot" -format %c histogram:info:- | grep -i '#1E90C8' | awk -F: '{print $1+0}' | head -1)
  [ "${pixels:-0}" -gt 40000 ]
}
wait_for 60 shown || fail "the enciphered picture was not shown"
# No deciphered copy was written, in the temporary folder or elsewhere.
[ -z "$(find "$work" -name '*blue.bmp' -not -path "$orig/*" -not -path "$XDG_DATA_HOME/*")" ] ||
  fail "a deciphered copy was left on disk"
# A core dump of the program showing it holds neither the pass phrase nor
# the deciphered file (gdb cannot dump a process under the address sanitizer).
if command -v gcore >/dev/null && [ -z "${VELMORA_E2E_SANITIZED:-}" ]; then
  DEBUGINFOD_URLS= gcore -o "$work/core" "$pid" >"$work/gcore.log" 2>&1 || true
  if [ -f "$work/core.$pid" ]; then
    python3 - "$work/core.$pid" "$phrase" "$marker" "$HOME" <<'PY' || fail "the dump holds a secret"
import sys
core = open(sys.argv[1], "rb").read()
def held(text):
    return any(form in core for form in (text.encode(), text.encode("utf-16-le")))
phrase, marker, control = sys.argv[2:5]
# Proof that the search finds what is there: the environment is in the dump.
if not held(control):
    sys.exit("the dump does not hold the environment: the search is broken")
for what, text in (("the pass phrase", phrase), ("the deciphered file", marker)):
    if held(text):
        sys.exit(what + " is in the dump")
print("dump of %d MB holds neither the pass phrase nor the deciphered file" % (len(core) >> 20))
PY
    rm -f "$work/core.$pid"
  elif grep -qi 'ptrace\|not permitted' "$work/gcore.log"; then
    echo "gdb may not attach here: the dump was not checked"
  else
    cat "$work/gcore.log"; fail "gcore made no dump"
  fi
fi

# 3. Decipher all three back into the first folder. A file in the way is
# replaced after the question is answered Yes.
echo "in the way" >"$in/red.bmp"
keys_to "$wid" key ctrl+a
# "De&crypt" shares its letter with "&Clear View", below it: the letter
# only moves to it, Return runs it.
menu_entry "c Return" dialog '^Velmora$' 510x233
d=$(dialog '^Velmora$' 510x233)
choose_output no Down 510x233
question=$(wait_for 60 other_window "$d") || fail "no question about the file in the way"
keys_to "$question" key y
wait_for 120 has "$in" '*' 3 || fail "the three deciphered files did not appear"
for f in blue.bmp red.bmp green.jpg; do
  # The original followed by the zero bytes that complete its last block.
  size=$(stat -c %s "$orig/$f")
  padded=$(( (size + 7) / 8 * 8 ))
  wait_for 30 sh -c "[ \$(stat -c %s '$in/$f') -eq $padded ]" || fail "$f deciphered to $(stat -c %s "$in/$f") bytes, not $padded"
  cmp -s -n "$size" "$orig/$f" "$in/$f" || fail "$f differs from its original"
  [ "$(tail -c $(( padded - size )) "$in/$f" | tr -d '\0' | wc -c)" -eq 0 ] || fail "$f's padding is not zero bytes"
done
# Without deletion chosen, the enciphered files stay.
has "$out" '*.kqf' 3 || fail "the enciphered files did not stay"
quit
echo "PASS"
