#!/usr/bin/env bash
# The end-to-end scripts' guard against an X server that refuses a
# connection now and then: a start or an xdotool call refused the display is
# tried again, saying so; any other failure is not.
set -euo pipefail

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/xvfb.sh"
XVFB_WORK=$work
XVFB_POLL=0.05
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A stand-in program: its first $REFUSALS starts end as a Qt program does
# when the server refuses it; later ones come up and stay. $CRASH makes
# every start end in a crash instead.
cat >"$work/program" <<'SH'
#!/usr/bin/env bash
n=$(( $(cat "$STARTS" 2>/dev/null || echo 0) + 1 ))
echo $n >"$STARTS"
if [ -n "${CRASH:-}" ]; then echo "Segmentation fault"; exit 139; fi
if [ $n -le "$REFUSALS" ]; then
  echo "qt.qpa.xcb: could not connect to display :99"
  echo "This application failed to start because no Qt platform plugin could be initialized."
  exit 134
fi
echo $$ >"$READY_FILE"
exec sleep 30
SH
chmod +x "$work/program"
export STARTS=$work/starts READY_FILE=$work/ready
ready() { [ -e "$READY_FILE" ]; }

# refusals, crash, expected result, expected starts
while read -r refusals crash expected starts; do
  rm -f "$STARTS" "$READY_FILE" "$work/log"
  export REFUSALS=$refusals CRASH=${crash#-}
  result=0
  out=$(start_program "$work/log" ready "$work/program" 2>&1) || result=$?
  [ -s "$READY_FILE" ] && kill "$(cat "$READY_FILE")" 2>/dev/null
  case="refused $refusals times${CRASH:+, crashing}"
  [ $result -eq "$expected" ] || fail "$case: start_program returned $result"
  [ "$(cat "$STARTS")" -eq "$starts" ] || fail "$case: started $(cat "$STARTS") times, not $starts"
  notes=$(grep -c 'could not open the display' <<<"$out" || true)
  [ "$notes" -eq $(( starts - 1 < refusals ? starts - 1 : refusals )) ] || fail "$case: $notes notes in: $out"
done <<'TABLE'
0 - 0 1
1 - 0 2
2 - 0 3
3 - 1 3
0 yes 1 1
TABLE

# xdotool: a refused connection is tried again, another error is not.
mkdir "$work/bin"
cat >"$work/bin/xdotool" <<'SH'
#!/usr/bin/env bash
n=$(( $(cat "$CALLS" 2>/dev/null || echo 0) + 1 ))
echo $n >"$CALLS"
if [ $n -le "$REFUSALS" ]; then echo "Error: Can't open display: (null)" >&2; exit 1; fi
[ "$1" = search ] && { echo 12345; exit 0; }
echo "XGetWindowProperty failed" >&2; exit 1
SH
chmod +x "$work/bin/xdotool"
PATH=$work/bin:$PATH
export CALLS=$work/calls
for refusals in 0 1 2; do
  rm -f "$CALLS"
  export REFUSALS=$refusals
  found=$(xdotool search --name Velmora 2>/dev/null) || found=failed
  [ "$found" = 12345 ] || fail "xdotool refused $refusals times gave '$found'"
done
rm -f "$CALLS"
REFUSALS=0
xdotool getwindowname 1 2>/dev/null && fail "an xdotool error other than the display passed"
[ "$(cat "$CALLS")" -eq 1 ] || fail "an xdotool error other than the display was tried again"

[ $failures -eq 0 ] || exit 1
echo "PASS"
