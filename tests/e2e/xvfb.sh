# Sourced by the end-to-end scripts: start_xvfb WORK starts a private X
# server and exports DISPLAY. The server picks a free display itself and
# reports it once it accepts connections, so no other server starting
# meanwhile can take it. The caller's EXIT trap stops it with its other jobs.
start_xvfb() {
  local work=$1 display=""
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
  read -r -t 30 display <"$work/displayfd" || true
  if [ -z "$display" ]; then
    echo "FAIL: Xvfb reported no display"; cat "$work/xvfb.log"; exit 1
  fi
  export DISPLAY=":$display"
}
