# shellcheck shell=bash
# The steps the package builds share (scripts/package.sh for the machine's own architecture,
# scripts/package_cross.sh for another architecture). Sourced after scripts/lib.sh.
: "${root:?scripts/lib.sh is sourced before scripts/package_lib.sh}"

# The build's own tools and dependencies: debian/control's Build-Depends for this machine
# (with build-essential), and lintian.
install_build_tools() {
  if ! command -v dpkg-checkbuilddeps >/dev/null || ! command -v lintian >/dev/null ||
    ! (cd "$root" && dpkg-checkbuilddeps) 2>/dev/null; then
    apt_get update
    apt_get install -y --no-install-recommends dpkg-dev lintian
    (cd "$root" && apt_get build-dep -y --no-install-recommends ./)
  fi
}

# dpkg-buildpackage builds in the tree it is given and writes next to it: a copy of the
# sources, without build folders, in a folder of its own, OUT/stage/springs-VERSION. Sets
# version, out (OUT, made absolute) and stage.
stage_sources() {  # OUT
  version=$(cd "$root" && dpkg-parsechangelog -S Version)
  mkdir -p "$1"
  out=$(cd "$1" && pwd)
  stage="$out/stage"
  rm -rf "$stage"
  mkdir -p "$stage/springs-$version"
  "$root/scripts/copy_sources.sh" "$stage/springs-$version"
}

# DEB_BUILD_OPTIONS for the build: OPTION... first, then the user's own, which win; parallel=
# with the jobs of scripts/lib.sh (every processor by default) only when the user has none.
# shellcheck disable=SC2120  # its options are the caller's own, none by default
build_options() {  # OPTION...
  local words=("$@") user=()
  read -r -a user <<<"${DEB_BUILD_OPTIONS:-}"
  words+=("${user[@]}")
  [[ " ${words[*]} " =~ [[:space:]]parallel= ]] || words+=("parallel=$jobs")
  echo "${words[*]}"
}

# Moves what dpkg-buildpackage wrote beside the staged tree into out, in place of an earlier
# build's, and removes the stage.
collect_built() {
  built() {  # FOLDER: what dpkg-buildpackage writes there
    ls -d "$1"/springs*.deb "$1/springs_$version.dsc" "$1/springs_$version.tar."* \
      "$1"/springs_*.changes "$1"/springs_*.buildinfo 2>/dev/null || true
  }
  built "$out" | xargs -r rm -f
  built "$stage" | xargs -r mv -t "$out/"
  rm -rf "$stage"
}

# lintian on the build's .changes (which covers what it lists), no error and no warning allowed.
# A lintian older than the package's Standards-Version (Debian 12's knows Debian Policy up to
# 4.6.2) can only say that it is newer than the Policy it knows: that is no fault of the package.
lint_changes() {  # CHANGES
  local suppress=() standards known=/usr/share/lintian/data/debian-policy/releases.json
  standards=$(sed -n 's/^Standards-Version: *//p' "$root/debian/control")
  # The known versions have four parts: 4.7.2.0.
  if ! grep -qE "\"version\" *: *\"${standards//./\\.}(\\.[0-9]+)*\"" "$known" 2>/dev/null; then
    echo "lintian $(lintian --print-version) predates Debian Policy $standards: newer-standards-version left out"
    suppress=(--suppress-tags newer-standards-version)
  fi
  lintian --fail-on error,warning --info "${suppress[@]}" "$1"
  echo "lintian: no errors, no warnings"
}
