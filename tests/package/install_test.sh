#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt into a fresh minimal Debian root
# (debootstrap, variant minbase, in a temporary folder), used there through chroot as a plain
# user, then removed and purged. Then installed once more over sdl12-compat
# (libsdl1.2-compat-shim, in place of the classic libsdl1.2debian) and run on it.
#
# Usage: install_test.sh PACKAGE.deb [CACHE]
# CACHE keeps the packages debootstrap fetched, for the next run (the root itself is always
# made anew). The mirror is the one this machine's apt uses for its own release. Exits 77
# (skipped) when debootstrap, root's rights or that mirror cannot be had.
set -euo pipefail
deb=$(realpath "$1")
cache=${2:-}
skip() {
  echo "SKIPPED: the installation test cannot run here: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "it needs root, for debootstrap and chroot"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
# shellcheck disable=SC1091
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "/etc/os-release names no release"

# The first source of Debian packages for this release in apt's own configuration, one-line
# (sources.list, *.list) or deb822 (*.sources): "URI KEYRING", the keyring possibly empty.
find_mirror() {
  local files=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && files+=("$f")
  done
  if [ ${#files[@]} -gt 0 ]; then
    awk -v suite="$suite" '
      $1 == "deb" {
        keyring = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /signed-by=/) { keyring = $i; sub(/.*signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
            if ($i ~ /\]$/) break
          }
          i++
        }
        if ($(i + 1) == suite) { print $i, keyring; exit }
      }' "${files[@]}"
  fi
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v suite="$suite" '
      function check() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "" && enabled != "no")
          { print uri, keyring; found = 1; exit }
        types = suites = uri = keyring = enabled = ""
      }
      /^[ \t]*$/ { check(); next }
      /^[ \t]*#/ { next }
      tolower($1) == "types:" { $1 = ""; types = substr($0, 2) }
      tolower($1) == "suites:" { $1 = ""; suites = substr($0, 2) }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "signed-by:" { keyring = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) check() }' "$f"
  done
}
read -r mirror keyring < <(find_mirror | head -n 1) || true
[ -n "${mirror:-}" ] || skip "apt's configuration names no source for $suite"
keyring_option=()
[ -n "${keyring:-}" ] && [ -f "$keyring" ] && keyring_option=(--keyring="$keyring")

root=$(mktemp -d "${TMPDIR:-/tmp}/springs-root.XXXXXX")
chmod 755 "$root"  # the root folder of the system inside, which its users must be able to enter
cleanup() {
  # Nothing of the host may be reachable through the root when it is deleted.
  local point
  for point in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
    umount "$point" || umount -l "$point"
  done
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "left $root in place: something is still mounted there" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$root.debootstrap.log"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== debootstrap $suite (minbase) into a temporary folder"
cache_option=()
if [ -n "$cache" ]; then
  mkdir -p "$cache"
  cache_option=(--cache-dir="$(realpath "$cache")")
fi
started=$SECONDS
if ! debootstrap --variant=minbase "${cache_option[@]}" "${keyring_option[@]}" "$suite" "$root" \
  "$mirror" >"$root.debootstrap.log" 2>&1; then
  tail -n 20 "$root.debootstrap.log"
  skip "debootstrap could not make a $suite root from apt's mirror"
fi
echo "   $((SECONDS - started)) s"
mount -t proc proc "$root/proc"

in_root() {  # COMMAND...: as root inside
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"
}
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
rm -rf "$own"
echo "not an image" >"$root/home/player/broken/icon.bmp"
in_root chown -R player:player /home/player

# Runs springs in FOLDER (under the user's home) with ARGS, as the user types it. With "quit",
# it is asked to end with SIGTERM after a second and a half, as SDL's dummy driver has no
# window to close; one that is still there 5 s later is killed (status 137). With "wait", one
# that has not ended by itself within 30 s is ended (status 124). Leaves out.txt, err.txt and
# status in FOLDER.
run_springs() {  # FOLDER quit|wait COMMAND [ARGS...]
  local folder=$1 how=$2
  shift 2
  local command
  command=$(printf '%q ' "$@")
  if [ "$how" = quit ]; then
    as_player "cd ~/$folder && { SDL_VIDEODRIVER=dummy $command >out.txt 2>err.txt & pid=\$!;
      sleep 1.5; kill -TERM \$pid;
      for i in \$(seq 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done;
      kill -KILL \$pid 2>/dev/null; wait \$pid; echo \$? >status; }"
  else
    as_player "cd ~/$folder && { SDL_VIDEODRIVER=dummy timeout -k 5 30 $command >out.txt 2>err.txt;
      echo \$? >status; }"
  fi
}

# Each case: name | folder | quit or wait | exit status | the lines of standard output, each an
# extended regular expression for the whole line, joined by ";" | one for the whole of standard
# error | the command line as the user types it. $rle is the report line that the sample
# sprite gives under the classic library, whose absence shows a sprite without a palette.
report="Screen is at 8 bits per pixel;Screen is in system memory;Sprite is in system memory"
rle="Sprite blit uses RLE acceleration"
rate="[0-9]+\.[0-9]{2} frames per second"
# The usage line's options as a pattern, from the one place they are written.
usage=$(sed -n 's/^constexpr char kUsageOptions\[\] = "\(.*\)";$/\1/p' \
  "$(dirname "$0")/../../src/app/app.h" | sed 's/[][\.*^$+?(){}|]/\\&/g')
[ -n "$usage" ] || { echo "no kUsageOptions in src/app/app.h" >&2; exit 1; }
classic_cases=(
  "sample sprite|plain|quit|0|$report;$rle;$rate||springs"
  "own sprite of another kind|own|quit|0|$report;$rate||springs"
  "arguments pass through|plain|quit|0|Screen is at 16 bits per pixel;Screen is in system memory;Sprite is in system memory;$rle;$rate||springs -bpp 16 0"
  "own sprite that is no image|broken|wait|1||Couldn't load icon.bmp: .+|springs"
  "usage, as typed|plain|wait|1||Usage: springs $usage|springs -x"
  "usage, by its path|plain|wait|1||Usage: /usr/games/springs $usage|/usr/games/springs -x"
  "video mode refused|plain|wait|2||Couldn't set -5x480 video mode: .+|springs -width -5"
)
# sdl12-compat makes no RLE-accelerated blits.
compat_cases=(
  "sample sprite over sdl12-compat|plain|quit|0|$report;$rate||springs"
  "usage over sdl12-compat|plain|wait|1||Usage: springs $usage|springs -x"
)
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

echo "== springs, as a user"
run_cases "${classic_cases[@]}"

echo "== man springs"
manual=$(as_player 'MANPAGER=cat MANWIDTH=80 man springs 2>&1') || fail "man springs failed"
grep -q '^SPRINGS(6)' <<<"$manual" || fail "man springs shows no SPRINGS(6) heading"
grep -Eq 'springs +\[-width +N\]' <<<"$manual" || fail "man springs shows no synopsis"
warnings=$(as_player 'man --warnings springs 2>&1 >/dev/null')
[ -z "$warnings" ] || fail "man --warnings springs: $warnings"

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

echo "== over sdl12-compat: apt-get install libsdl1.2-compat-shim, then ./$(basename "$deb")"
started=$SECONDS
apt_in_root install -y --no-install-recommends libsdl1.2-compat-shim
install_package
echo "   $((SECONDS - started)) s"
if in_root dpkg-query -W -f='${Status}\n' libsdl1.2debian 2>/dev/null | grep -qx 'install ok installed'; then
  fail "the classic library is installed beside sdl12-compat"
fi
in_root ldd /usr/lib/games/springs/springs | grep -q 'libSDL-1.2.so.0 => .*sdl12-compat' ||
  readlink -f "$root/usr/lib/x86_64-linux-gnu/libSDL-1.2.so.0" | grep -q sdl12-compat ||
  fail "the program does not load sdl12-compat"
run_cases "${compat_cases[@]}"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "The package installs, runs, and goes away cleanly in a fresh $suite root"
