# Headless DOSBox for the test scripts (sourced, not run). The settings that
# every run shares are in headless.conf beside this file; a run adds its
# serial ports and its batch lines. DOSBox gets a HOME of its own, so that
# it never reads or writes the user's ~/.dosbox, and no window or sound.
#
#   headlessDosbox WORK SERIAL1 SERIAL2 < BATCH
#   runHeadlessDosbox WORK SERIAL1 SERIAL2 < BATCH
#   found NAME
#
# WORK: a directory of the run; its dosbox.conf and dosbox.log are written
# there and HOME is WORK/home. SERIAL1, SERIAL2: the port settings
# ("dummy", "nullmodem ..."). The batch lines come on standard input; an
# `exit` is added after them. Returns DOSBox's status (124 from a hang).
# runHeadlessDosbox does the same and ends the script, showing DOSBox's
# log, when DOSBox did not finish cleanly. found then gives the path of a
# file the run wrote in WORK/c, whose name DOSBox may have written in either
# case, and ends the script (or its command substitution) when there is none.

headlessDosboxDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
headlessDosboxSeconds=60   # a run takes a second or two; this only stops a hang

headlessDosbox() {
  local work=$1 serial1=$2 serial2=$3
  mkdir -p "$work/home"
  {
    cat "$headlessDosboxDir/headless.conf"
    printf '[serial]\nserial1=%s\nserial2=%s\n[autoexec]\n' "$serial1" "$serial2"
    cat
    printf 'exit\n'
  } > "$work/dosbox.conf"
  HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "$headlessDosboxSeconds" dosbox -conf "$work/dosbox.conf" -noconsole \
    > "$work/dosbox.log" 2>&1
}

runHeadlessDosbox() {
  headlessDosboxWork=$1
  if ! headlessDosbox "$@"; then
    echo "FAIL: DOSBox did not finish cleanly" >&2
    cat "$headlessDosboxWork/dosbox.log" >&2
    exit 1
  fi
}

found() {
  local name
  name=$(find "$headlessDosboxWork/c" -maxdepth 1 -iname "$1" | head -n 1)
  [ -n "$name" ] || { echo "FAIL: $1 was not written in DOSBox" >&2; exit 1; }
  echo "$name"
}
