# shellcheck shell=bash
# What the Windows tests share about wine itself; sourced.
#
# wine says nothing of its own (WINEDEBUG) but its errors in mapping memory (channel virtual):
# once in a few thousand runs wine cannot map its shared memory and ends with status 1 before
# springs.exe's main runs, and only that channel shows it. wine_failed tells such a run apart
# from the program's own failure: it says so, and the test runs the program once more.
export WINEDEBUG=-all,err+virtual

wine_failed() {  # ERRORS: the run's standard error
  local said
  said=$(grep -m 1 'err:virtual:' "$1") || return 1
  echo "wine failed before the program ran ($said); once more"
}

# Runs COMMAND (one run of the program, its standard error into ERRORS), and once more when
# wine failed before the program ran.
with_wine_retry() {  # ERRORS COMMAND [ARGUMENT...]
  local errors=$1 attempt
  shift
  for attempt in 1 2; do
    "$@"
    [ "$attempt" = 1 ] && wine_failed "$errors" || break
  done
}
