# shellcheck shell=bash
# Asks a running program to quit the way the tests do, with SIGTERM, which SDL turns into a
# quit event once it has set its handler for the signal at start-up. Sent before that, on a
# machine slow to start the program, the signal would end it at once, with status 143, which
# says nothing of the program: so the handler is waited for first, as the kernel shows it. (The
# shell that starts the program in the background catches no SIGTERM, so a process still
# between the shell's fork and the program's exec is not taken for the program.)

# Sends SIGTERM to PID once it catches the signal; gives up waiting after 60 s or when PID has
# ended.
quit_when_ready() {  # PID
  local caught i
  for ((i = 0; i < 1200; i++)); do
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || break
    [ -n "$caught" ] || break
    # SIGTERM is signal 15, bit 14 of the mask.
    (((16#$caught >> 14) & 1)) && break
    sleep 0.05
  done
  kill -TERM "$1" 2>/dev/null
}
