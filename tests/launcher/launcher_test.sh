#!/usr/bin/env bash
# The springs command's choice of folder and its hand-over, with show_start in the program's
# place: where the current folder holds an icon.bmp (any entry of that name) the program starts
# there, otherwise in the sprite folder; its argument list, argv[0] included, arrives unchanged,
# and its exit status comes back.
#
# Usage: launcher_test.sh LAUNCHER SPRITE-FOLDER
set -u
launcher=$1
sprite_folder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$sprite_folder"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each case: name | how the folder is made (run in it) | the folder the program must start in
# ("here" or "sprite folder") | SHOW_START_STATUS.
cases=(
  "no icon.bmp|:|sprite folder|0"
  "an icon.bmp|cp /dev/null icon.bmp|here|0"
  "an icon.bmp that is a folder|mkdir icon.bmp|here|0"
  "a dangling link named icon.bmp|ln -s nowhere.bmp icon.bmp|here|0"
  "another file only|touch ICON.BMP other.bmp|sprite folder|0"
  "the program's status 1|:|sprite folder|1"
  "the program's status 2|:|sprite folder|2"
)
# Arguments that a shell between the two would be likely to change.
args=(-x "two words" "" '$HOME' '*' "-width" "800")
for line in "${cases[@]}"; do
  IFS='|' read -r name make where status <<<"$line"
  folder="$work/$(echo "$name" | tr -c 'a-zA-Z0-9\n' _)"
  mkdir -p "$folder"
  (cd "$folder" && eval "$make")
  expected_folder=$folder
  [ "$where" = here ] || expected_folder=$(cd "$sprite_folder" && pwd -P)
  expected=$(printf '%s\n' "$(cd "$expected_folder" && pwd -P)" "[springs]"; printf '[%s]\n' "${args[@]}")
  got=$(cd "$folder" && SHOW_START_STATUS=$status bash -c 'exec -a springs "$0" "$@"' "$launcher" "${args[@]}")
  got_status=$?
  [ "$got" = "$expected" ] || fail "$name: the program got
$got
expected
$expected"
  [ "$got_status" -eq "$status" ] || fail "$name: exit status $got_status, expected $status"
done

[ "$failures" -eq 0 ]
