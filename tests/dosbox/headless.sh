# Headless DOSBox for the test scripts (sourced, not run). The settings that
# every run shares are in headless.conf beside this file; a run adds its
# serial ports and its batch lines. DOSBox gets a HOME of its own, so that
# it never reads or writes the user's ~/.dosbox, and no window or sound.
#
#   headlessDosbox WORK SERIAL1 SERIAL2 < BATCH
#
# WORK: a directory of the run; its dosbox.conf and dosbox.log are written
# there and HOME is WORK/home. SERIAL1, SERIAL2: the port settings
# ("dummy", "nullmodem ..."). The batch lines come on standard input; an
# `exit` is added after them. Returns DOSBox's status (124 from a hang).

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
