# shellcheck shell=bash disable=SC2034,SC2154  # its variables are its users'
# What the project's scripts share; sourced by them (scripts/, tests/*/, bench/), never run.
#
# The scripts' conventions:
# - Arguments: a script that takes any says so in a "Usage:" line in its header; a wrong or
#   missing argument is refused with that line on standard error and status 2 (usage_error).
# - Exit status: 0 when all went well, 1 when something failed (die), 2 for a usage error, 77
#   when a test cannot run here and says why (the status ctest and scripts/test.sh take as
#   skipped).
# - Output: what a script is doing and its results on standard output; errors on standard
#   error. A script that hands back a path (scripts/package.sh, say) prints it alone on standard
#   output and all else on standard error. The functions below write their own messages (what
#   apt installs, a server that did not start) on standard error, so that any script may use
#   its standard output for a result.
#
# Sets:
#   root    the source tree
#   builds  where build folders go: SPRINGS_BUILD_PREFIX (for instance /tmp/mine/, so that two
#           runs can share a work tree) or the source tree; "${builds}build" is the README's
#           build/
#   test_builds  the folder of the test runs' own builds, "${builds}build-tests"
#   jobs    how many compilers and tests run at once: SPRINGS_JOBS, default every processor
#   sudo    "sudo" for commands that need root, when not root already
#   apt_user  apt-get's options for a download into a folder of the caller's: as root, apt
#             would hand the download to its own user, who may not reach the folder

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
builds=${SPRINGS_BUILD_PREFIX:-$root/}
test_builds="${builds}build-tests"
jobs=${SPRINGS_JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_user=()
[ -z "$sudo" ] && apt_user=(-o APT::Sandbox::User=root)

die() {  # MESSAGE...: on standard error, then status 1
  echo "$*" >&2
  exit 1
}

usage_error() {  # MESSAGE...: on standard error, then status 2
  echo "$*" >&2
  exit 2
}

# apt-get as root, with no questions; another install may hold dpkg's lock (a second build on
# the same machine): it waits for it, up to 10 minutes.
apt_get() {  # ARGUMENT...
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Installs those of the packages that are not installed, after renewing apt's lists; nothing
# when all are there. Everything it says goes to standard error.
apt_install() {  # PACKAGE...
  local missing=() p
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] ||
      missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}" >&2
  apt_get update >&2
  apt_get install -y --no-install-recommends "${missing[@]}" >&2
}

# Downloads packages, without installing them, into DIR/debs, with apt-get's own OPTIONs (a
# private apt state, another architecture); then unpack_debs unpacks each into DIR, as dpkg
# would into /.
download_debs() {  # DIR [OPTION...] -- PACKAGE...
  local dir=$1 apt_options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    apt_options+=("$1")
    shift
  done
  shift
  mkdir -p "$dir/debs"
  (cd "$dir/debs" && apt-get -q "${apt_user[@]}" "${apt_options[@]}" download "$@")
}
unpack_debs() {  # DIR
  local deb
  for deb in "$1"/debs/*.deb; do
    dpkg-deb -x "$deb" "$1"
  done
}

# Starts a private virtual X server on a display no other server holds (-displayfd: the
# server picks the number and writes it), with the server's ARGUMENTs, its output in LOG, and
# waits until it answers a client, for up to 10 s each. Sets xvfb_pid and xvfb_display (":N").
# When it does not start or answer, says so with its log on standard error, stops it, and
# returns 1. The server never resets (-noreset): one that resets whenever its last client has
# left drops the connections that arrive during the reset, as the classic SDL's second one
# does after its probe, or the program's after this function's own check.
start_xvfb() {  # LOG [ARGUMENT...]
  local log=$1 i
  shift
  xvfb_display=""
  rm -f "$log.display"
  Xvfb -displayfd 3 -noreset "$@" 3>"$log.display" >"$log" 2>&1 &
  xvfb_pid=$!
  # The number is written once, with its line end, when the server takes connections.
  for ((i = 0; i < 100; i++)); do
    [ "$(wc -l <"$log.display")" -ge 1 ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(wc -l <"$log.display")" -ge 1 ] && xvfb_display=":$(head -n 1 "$log.display")"
  rm -f "$log.display"
  if [ -n "$xvfb_display" ]; then
    for ((i = 0; i < 100; i++)); do
      xdpyinfo -display "$xvfb_display" >/dev/null 2>&1 && return 0
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  echo "The virtual X server did not" \
    "${xvfb_display:+answer on $xvfb_display}${xvfb_display:-start}; its log ($log):" >&2
  cat "$log" >&2
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  return 1
}

configure_and_build() {  # DIR [CMAKE-ARGUMENT...]: configures the source tree in DIR, builds all
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {  # DIR [CTEST-ARGUMENT...]
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" "$@")
}

# Which vector forms of the step a build's tests held to the scalar form (the test fails if a
# vector unit the target or the processor has is missing): COMMAND runs sim_test.
show_step_forms() {  # COMMAND...
  "$@" --gtest_filter=StepSprings.EveryVectorUnitHasItsForm | tr -d '\r' | grep '^vector forms'
}

# The lattice's exactness under other optimisation flags: a packager may build with any, and
# the lattice must not change by a bit. For each FLAGS (one argument: "-O3 -march=native"),
# configures PREFIX-NAME (NAME: the flags, with each run of other characters than letters and
# digits made one _) with CMAKE_BUILD_TYPE=None, CMAKE_CXX_FLAGS=FLAGS and the configure
# arguments of the array exact_configure, builds exact_target (all: everything), runs the tests
# labelled exact and shows the step's forms through the array exact_runner (the command that
# runs a program of the build: empty, or qemu, or wine) on exact_program, sim_test's path in
# the build.
exactness() {  # PREFIX FLAGS...
  local prefix=$1 flags dir name
  shift
  for flags in "$@"; do
    name=$(echo "$flags" | sed -E 's/^[^a-zA-Z0-9]+//; s/[^a-zA-Z0-9]+/_/g')
    dir="$prefix-$name"
    echo "== ${exact_title:-Exactness} with CXXFLAGS=$flags"
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" \
      "${exact_configure[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$exact_target"
    run_ctest "$dir" -L exact
    show_step_forms "${exact_runner[@]}" "$dir/$exact_program"
  done
}
