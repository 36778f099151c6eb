#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt into a fresh minimal Debian root
# (debootstrap, variant minbase, in a temporary folder) of a given release, with that release's
# -updates and -security sources as an installation has them, used there through chroot as a
# plain user, checked by its own autopkgtest (debian/tests, run by autopkgtest itself), then
# removed and purged. Where that release has the classic SDL 1.2 (Debian 12), it is then
# installed once more over sdl12-compat (libsdl1.2-compat-shim, in place of the classic
# libsdl1.2debian) and run on it; from Debian 13 on, libsdl1.2debian is sdl12-compat already.
#
# Usage: install_test.sh PACKAGE.deb [CACHE [SUITE]]
# SUITE is the release of the root, bookworm or trixie (default: this machine's own; the
# variable SPRINGS_SUITE, when set, stands in for the argument). CACHE keeps the packages
# debootstrap fetched, for the next run, in a folder per release (the root itself is always
# made anew); "" for none. The mirror is the one this machine's apt uses, for that release or,
# failing that, for this machine's own release (the same archive holds both; this machine's
# archive keyring has the keys of both). Exits 77 (skipped) when debootstrap, root's rights or
# a mirror cannot be had.

# dpkg-query's formats ('${Status}' and the like) are meant literally.
# shellcheck disable=SC2016
set -euo pipefail
deb=$(realpath "$1")
cache=${2:-}
# debian/tests, the package's own autopkgtest, from the sources this script belongs to.
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "SKIPPED: the installation test cannot run here: $*"
  exit 77
}

# shellcheck disable=SC1091
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
suite=${3:-${SPRINGS_SUITE:-$host_suite}}
[ -n "$suite" ] || skip "/etc/os-release names no release, and none was given"
# shellcheck source=tests/debian_root.sh
. "$source_tree/tests/debian_root.sh"
make_root "$suite" "$cache"

apt_in_root() {
  in_root apt-get -q -o DPkg::Lock::Timeout=600 -o APT::Sandbox::User=root "$@" >>"$root/apt.log" 2>&1 || {
    tail -n 30 "$root/apt.log"
    return 1
  }
}
# Installs the package as a user does, from a file: apt-get install ./NAME.deb.
install_package() {
  in_root sh -c "cd /tmp && apt-get -q -o APT::Sandbox::User=root install -y --no-install-recommends ./$(basename "$deb")" \
    >>"$root/apt.log" 2>&1 || { tail -n 30 "$root/apt.log"; return 1; }
}
in_root useradd --create-home --shell /bin/bash player
uid=$(in_root id -u player)
gid=$(in_root id -g player)
as_player() {  # SCRIPT: in a login shell of a plain user, whose PATH Debian sets
  chroot --userspec="$uid:$gid" "$root" env -i HOME=/home/player LANG=C.UTF-8 /bin/bash -lc "$1"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A user's own sprite of another kind than the sample: 20 x 12, 24 bits, so no palette and no
# colour key, hence no RLE-accelerated blit in the report. And one that is no image at all.
own=$(mktemp -d)
convert -size 20x12 xc:'#2080ff' -type TrueColor BMP3:"$own/icon.bmp"
for folder in plain own broken; do
  mkdir -p "$root/home/player/$folder"
done
cp "$own/icon.bmp" "$root/home/player/own/icon.bmp"
# The tests' wait for the program's start-up report, for run_springs below.
cp "$source_tree/tests/cli/started.sh" "$root/home/player/started.sh"
rm -rf "$own"
echo "not an image" >"$root/home/player/broken/icon.bmp"
in_root chown -R player:player /home/player

# Runs springs in FOLDER (under the user's home) with ARGS, as the user types it. With "quit",
# it is asked to end with SIGTERM once it has written its start-up report (or after a minute),
# as SDL's dummy driver has no window to close; one that is still there 5 s later is killed
# (status 137). With "wait", one that has not ended by itself within 30 s is ended (status
# 124). Leaves out.txt, err.txt and status in FOLDER.
run_springs() {  # FOLDER quit|wait COMMAND [ARGS...]
  local folder=$1 how=$2
  shift 2
  local command
  command=$(printf '%q ' "$@")
  if [ "$how" = quit ]; then
    as_player ". ~/started.sh; cd ~/$folder && {
      start_and_wait out.txt err.txt env SDL_VIDEODRIVER=dummy $command;
      kill -TERM \$pid;
      for i in \$(seq 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done;
      kill -KILL \$pid 2>/dev/null; wait \$pid; echo \$? >status; }"
  else
    as_player "cd ~/$folder && { SDL_VIDEODRIVER=dummy timeout -k 5 30 $command >out.txt 2>err.txt;
      echo \$? >status; }"
  fi
}

# Each case: name | folder | quit or wait | exit status | the lines of standard output, each an
# extended regular expression for the whole line, joined by ";" | one for the whole of standard
# error | the command line as the user types it. What the program guarantees on every SDL 1.2;
# where the implementations legitimately differ, the case asks for the one the program runs on
# (see implementation below): the sample sprite, palettised with a colour key, gets the report
# line $rle from the classic library only, as sdl12-compat makes no RLE-accelerated blits. Its
# absence for the user's own sprite, with no palette, shows that sprite was the one loaded.
report="Screen is at 8 bits per pixel;Screen is in system memory;Sprite is in system memory"
rle="Sprite blit uses RLE acceleration"
rate="[0-9]+\.[0-9]{2} frames per second"
# The usage line's options, as a pattern, as the installed program prints them when started by
# its own path with an argument it does not know; the cases show that the command as the user
# types it reaches the program under that name.
read_usage() {  # sets usage
  local program=/usr/lib/games/springs/springs
  run_springs plain wait $program -x
  usage=$(sed -n "s|^Usage: $program \(\[.*\]\)\$|\1|p" "$root/home/player/plain/err.txt" |
    sed 's/[][\.*^$+?(){}|]/\\&/g')
  [ -n "$usage" ] || { echo "no usage line from $program: $(cat "$root/home/player/plain/err.txt")" >&2; exit 1; }
}
user_cases() {  # IMPLEMENTATION: sets cases, the user's cases on it
  local rle_line=""
  read_usage
  [ "$1" = classic ] && rle_line="$rle;"
  cases=(
    "sample sprite|plain|quit|0|$report;$rle_line$rate||springs"
    "own sprite of another kind|own|quit|0|$report;$rate||springs"
    "arguments pass through|plain|quit|0|Screen is at 16 bits per pixel;Screen is in system memory;Sprite is in system memory;$rle_line$rate||springs -bpp 16 0"
    "own sprite that is no image|broken|wait|1||Couldn't load icon.bmp: .+|springs"
    "usage, as typed|plain|wait|1||Usage: springs $usage|springs -x"
    "usage, by its path|plain|wait|1||Usage: /usr/games/springs $usage|/usr/games/springs -x"
    "video mode refused|plain|wait|2||Couldn't set -5x480 video mode: .+|springs -width -5"
  )
}
# After the classic library was replaced, on Debian 12.
compat_cases() {  # sets cases
  read_usage
  cases=(
    "sample sprite over sdl12-compat|plain|quit|0|$report;$rate||springs"
    "usage over sdl12-compat|plain|wait|1||Usage: springs $usage|springs -x"
  )
}
# Which SDL 1.2 the installed program loads: "classic" or "sdl12-compat", by the source package
# of the library file it is linked to. (On Debian 12 the classic library is libsdl1.2debian;
# from Debian 13 on, libsdl1.2debian is built from sdl12-compat.)
implementation() {
  local library owner
  library=$(in_root ldd /usr/lib/games/springs/springs | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
  [ -n "$library" ] || { echo "none"; return; }
  owner=$(in_root dpkg-query -S "$(in_root readlink -f "$library")" | cut -d: -f1-2 | sed 's/: .*//')
  case $(in_root dpkg-query -W -f='${source:Package}' "$owner") in
  libsdl1.2) echo classic ;;
  sdl12-compat) echo sdl12-compat ;;
  *) echo "unknown ($owner)" ;;
  esac
}
run_cases() {  # CASE...
  local line name folder how want_status out err_want args
  for line in "$@"; do
    IFS='|' read -r name folder how want_status out err_want args <<<"$line"
    local out_want=()
    IFS=';' read -r -a out_want <<<"$out"
    # shellcheck disable=SC2086
    run_springs "$folder" "$how" $args
    local dir="$root/home/player/$folder" status got_lines=() i
    status=$(cat "$dir/status")
    [ "$status" = "$want_status" ] || fail "$name: exit status $status, expected $want_status"
    mapfile -t got_lines <"$dir/out.txt"
    if [ ${#got_lines[@]} -ne ${#out_want[@]} ]; then
      fail "$name: ${#got_lines[@]} lines of output, expected ${#out_want[@]}: $(cat "$dir/out.txt")"
    else
      for i in "${!out_want[@]}"; do
        [[ ${got_lines[$i]} =~ ^${out_want[$i]}$ ]] ||
          fail "$name: output line $((i + 1)) is '${got_lines[$i]}', expected '${out_want[$i]}'"
      done
    fi
    local err
    err=$(cat "$dir/err.txt")
    [[ $err =~ ^${err_want}$ ]] || fail "$name: standard error is '$err', expected '$err_want'"
    echo "   $name: exit status $status"
  done
}

# Everything of the package that is still there, or anything named after it.
leftovers() {  # FILE-LIST
  local path
  while read -r path; do
    [ "$path" = /. ] && continue
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    # A folder that another package holds too stays.
    [ -d "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
    echo "$path"
  done <"$1"
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./home/player \) -prune -o -name '*springs*' -print |
    sed 's|^\.||')
}

echo "== apt-get install ./$(basename "$deb") (and man-db, for man)"
cp "$deb" "$root/tmp/"
started=$SECONDS
apt_in_root update
apt_in_root install -y --no-install-recommends man-db
install_package
echo "   $((SECONDS - started)) s"
in_root dpkg-query -W -f='${Status}\n' libsdl1.2debian | grep -qx 'install ok installed' ||
  fail "libsdl1.2debian was not installed with the package"
runtime=$(implementation)
echo "   the program runs on SDL 1.2 from $runtime ($(in_root dpkg-query -W -f='${Package} ${Version}' libsdl1.2debian))"
case $runtime in classic | sdl12-compat) ;; *) fail "the program loads no known SDL 1.2: $runtime" ;; esac

echo "== springs, as a user"
user_cases "$runtime"
run_cases "${cases[@]}"

echo "== man springs"
manual=$(as_player 'MANPAGER=cat MANWIDTH=80 man springs 2>&1') || fail "man springs failed"
grep -q '^SPRINGS(6)' <<<"$manual" || fail "man springs shows no SPRINGS(6) heading"
grep -Eq 'springs +\[-width +N\]' <<<"$manual" || fail "man springs shows no synopsis"
warnings=$(as_player 'man --warnings springs 2>&1 >/dev/null')
[ -z "$warnings" ] || fail "man --warnings springs: $warnings"

# The package's own test, as Debian's CI runs it: autopkgtest, on this system itself (its null
# runner), installs what debian/tests/control asks for and runs the tests from the sources'
# debian/ folder.
echo "== autopkgtest: debian/tests in the root"
started=$SECONDS
mkdir -p "$root/tmp/springs-source"
cp -r "$source_tree/debian" "$root/tmp/springs-source/"
apt_in_root install -y --no-install-recommends autopkgtest
if in_root autopkgtest --no-built-binaries --output-dir=/tmp/autopkgtest-out \
  /tmp/springs-source "/tmp/$(basename "$deb")" -- null >"$root/autopkgtest.log" 2>&1; then
  sed 's/^/   /' "$root/tmp/autopkgtest-out/summary"
else
  tail -n 40 "$root/autopkgtest.log"
  fail "autopkgtest failed"
fi
echo "   $((SECONDS - started)) s"

echo "== apt-get remove, then purge"
files=$(mktemp)
in_root dpkg-query -L springs >"$files"
apt_in_root remove -y springs
left=$(leftovers "$files")
[ -z "$left" ] || fail "left after apt-get remove: $left"
# With no configuration files, removing it has purged it already: dpkg knows it no more.
if in_root dpkg-query -W springs >/dev/null 2>&1; then
  apt_in_root purge -y springs
else
  echo "   nothing left to purge after apt-get remove"
  in_root dpkg --purge springs >/dev/null 2>&1
fi
left=$(leftovers "$files")
rm -f "$files"
[ -z "$left" ] || fail "left after purge: $left"
if in_root dpkg-query -W springs >/dev/null 2>&1; then
  fail "dpkg still knows springs after purge: $(in_root dpkg-query -W -f='${Status}' springs)"
fi

if [ "$runtime" = classic ]; then
  echo "== over sdl12-compat: apt-get install libsdl1.2-compat-shim, then ./$(basename "$deb")"
  started=$SECONDS
  apt_in_root install -y --no-install-recommends libsdl1.2-compat-shim
  install_package
  echo "   $((SECONDS - started)) s"
  if in_root dpkg-query -W -f='${Status}\n' libsdl1.2debian 2>/dev/null | grep -qx 'install ok installed'; then
    fail "the classic library is installed beside sdl12-compat"
  fi
  runtime=$(implementation)
  [ "$runtime" = sdl12-compat ] || fail "the program does not load sdl12-compat but $runtime"
  compat_cases
  run_cases "${cases[@]}"
else
  echo "== no second run over sdl12-compat: it is $suite's only SDL 1.2, which the runs above used"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "The package installs, runs, and goes away cleanly in a fresh $suite root"
