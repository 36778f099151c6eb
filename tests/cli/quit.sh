# shellcheck shell=bash
# Asks a running program to quit the way the tests do, with SIGTERM, which SDL turns into a
# quit event once it has set its handler for the signal at start-up. Sent before that, on a
# machine slow to start the program, the signal would end it at once, with status 143, which
# says nothing of the program: so the handler is waited for first, as the kernel shows it.

# Sends SIGTERM to PID once it runs PROGRAM and catches the signal; gives up waiting after 60 s
# or when PID has ended.
quit_when_ready() {  # PID PROGRAM
  local pid=$1 exe caught i
  exe=$(readlink -f "$2")
  for ((i = 0; i < 1200; i++)); do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || break
    [ -n "$caught" ] || break
    # SIGTERM is signal 15, bit 14 of the mask.
    if [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && (((16#$caught >> 14) & 1)); then
      break
    fi
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null
}
