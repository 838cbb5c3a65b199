# Sourced by the end-to-end scripts: start_xvfb WORK starts a private X
# server and exports DISPLAY. The server picks a free display itself and
# reports it once it accepts connections, so no other server starting
# meanwhile can take it. The caller's EXIT trap stops it with its other jobs.
#
# Xvfb refuses a connection now and then while other clients connect and
# disconnect quickly (every xdotool call is one). So the scripts poll the
# screen no faster than every half second, xdotool is tried again when it
# could not open the display, and start_program starts the program again
# when that is why it ended. Anything else still fails the test.
start_xvfb() {
  local work=$1 display=""
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
  read -r -t 30 display <"$work/displayfd" || true
  if [ -z "$display" ]; then
    echo "FAIL: Xvfb reported no display"; cat "$work/xvfb.log"; exit 1
  fi
  export DISPLAY=":$display"
  XVFB_WORK=$work
}

# How long a script waits between two looks at the screen.
XVFB_POLL=${XVFB_POLL:-0.5}

# What a client prints when the server refused its connection.
display_refused() {   # file
  grep -qiE "(can't|cannot|could not|unable to) (open|connect to) display" "$1"
}

# xdotool, tried up to three times when it could not open the display.
xdotool() {
  local err="${XVFB_WORK:-${TMPDIR:-/tmp}}/xdotool.$BASHPID.err" attempt status
  for attempt in 1 2 3; do
    status=0
    command xdotool "$@" 2>"$err" || status=$?
    if [ $status -ne 0 ] && [ $attempt -lt 3 ] && display_refused "$err"; then
      echo "note: xdotool could not open the display; trying again" >&2
      sleep "$XVFB_POLL"
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return $status
  done
}

# start_program LOG READY PROGRAM ARGS...: starts the program in the
# background with its output appended to LOG and sets pid. It waits until
# the command READY succeeds or the program ends; a program that ended
# because it could not open the display is started again, twice at most,
# saying so. Returns 0 once READY succeeds; otherwise 1, the program having
# ended or not become ready within 60 s (the caller reports it).
start_program() {
  local log=$1 ready=$2; shift 2
  local attempt from status end
  for attempt in 1 2 3; do
    touch "$log"
    from=$(( $(stat -c %s "$log") + 1 ))
    "$@" >>"$log" 2>&1 &
    pid=$!
    end=$(( $(date +%s) + 60 ))
    while kill -0 "$pid" 2>/dev/null; do
      "$ready" && return 0
      [ "$(date +%s)" -lt "$end" ] || return 1
      sleep "$XVFB_POLL"
    done
    status=0
    wait "$pid" || status=$?
    tail -c +"$from" "$log" >"$log.attempt"
    if [ $attempt -lt 3 ] && display_refused "$log.attempt"; then
      echo "note: start $attempt of $(basename "$1") could not open the display (status $status); starting it again"
      continue
    fi
    return 1
  done
  return 1
}
