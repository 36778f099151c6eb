# shellcheck shell=bash
# Making a fresh, minimal Debian root of a given release, for tests that use the project as a
# new user of that release would. Sourced by the scripts that need one, which define skip
# (their exit 77) for when the root cannot be had.
#
#   make_root SUITE [CACHE]  debootstraps SUITE (variant minbase) into a new temporary folder,
#                            named in $root, with SUITE-updates and SUITE-security in its apt
#                            sources, as an installation has them (unstable, sid, has
#                            neither), and /proc, /dev and /dev/pts mounted. The mirror is the
#                            one this machine's apt uses, for SUITE or else for this
#                            machine's own release. CACHE keeps what debootstrap fetched,
#                            in a folder per release, for the next run.
#   in_root COMMAND...       runs COMMAND as root inside, in a clean environment.
# The root is unmounted and deleted when the script exits.

# shellcheck source=scripts/apt_mirror.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/apt_mirror.sh"

# The mirror of SUITE's part PART ("", -updates or -security): the one apt names for it, else
# the one it names for the same part of this machine's release (the same archive holds both).
# Prints "URI KEYRING".
mirror_of() {  # SUITE HOST-SUITE PART
  local found
  found=$(find_mirror "$1$3" | head -n 1)
  [ -n "$found" ] || found=$(find_mirror "$2$3" | head -n 1)
  echo "$found"
}

root=""
remove_root() {
  [ -n "$root" ] || return 0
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

make_root() {  # SUITE [CACHE]
  local suite=$1 cache=${2:-} host_suite mirror keyring updates security
  [ "$(id -u)" -eq 0 ] || skip "it needs root, for debootstrap and chroot"
  command -v debootstrap >/dev/null || skip "debootstrap is not installed"
  # shellcheck disable=SC1091
  host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  read -r mirror keyring < <(mirror_of "$suite" "$host_suite" "") || true
  [ -n "${mirror:-}" ] || skip "apt's configuration names no source for $suite or $host_suite"
  # Unstable has neither: its fixes are uploaded to it.
  updates="" security=""
  if [ "$suite" != sid ] && [ "$suite" != unstable ]; then
    read -r updates _ < <(mirror_of "$suite" "$host_suite" -updates) || true
    read -r security _ < <(mirror_of "$suite" "$host_suite" -security) || true
  fi
  local options=(--variant=minbase)
  [ -n "${keyring:-}" ] && [ -f "$keyring" ] && options+=(--keyring="$keyring")
  if [ -n "$cache" ]; then
    mkdir -p "$cache/$suite"
    options+=(--cache-dir="$(realpath "$cache/$suite")")
  fi

  root=$(mktemp -d "${TMPDIR:-/tmp}/springs-$suite.XXXXXX")
  chmod 755 "$root"  # the root folder of the system inside, which its users must be able to enter
  trap remove_root EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  echo "== debootstrap $suite (minbase) into a temporary folder"
  local started=$SECONDS
  if ! debootstrap "${options[@]}" "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1; then
    tail -n 20 "$root.debootstrap.log"
    skip "debootstrap could not make a $suite root from apt's mirror"
  fi
  echo "   $((SECONDS - started)) s"
  # The release's updates and security fixes, as an installed system has them beside it.
  {
    echo "deb $mirror $suite main"
    [ -z "${updates:-}" ] || echo "deb $updates $suite-updates main"
    [ -z "${security:-}" ] || echo "deb $security $suite-security main"
  } >"$root/etc/apt/sources.list"
  sed 's/^/   /' "$root/etc/apt/sources.list"
  # A mirror of unstable may be a snapshot whose Release file has passed its Valid-Until date.
  # This root lives for one test and is then deleted, so it may read such an archive; an
  # installed system never should.
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99throwaway-root"
  # The certificate authorities this machine's administrator added, which its network may need
  # (Debian's own are in the root already).
  local ca
  for ca in /usr/local/share/ca-certificates/*.crt; do
    [ -f "$ca" ] || continue
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp "$ca" "$root/usr/local/share/ca-certificates/"
  done
  [ -f /etc/resolv.conf ] && cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  return 0
}

in_root() {  # COMMAND...
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 "$@"
}
