#!/usr/bin/env bash
# The headless run's capture (scripts/headless.sh, what scripts/run.sh does without a display):
# an animated GIF of the window's size, whose frames change, and in which the lattice goes
# where the arrow keys pressed during the recording send it. The schedule presses Down, then
# Left, then twice as many Right: the lattice must go left of where it began, then back to the
# right, and end on the floor.
#
# Usage: capture_test.sh HEADLESS PROGRAM XWIN ICON.BMP
set -euo pipefail
headless=$1
program=$2
xwin=$3
icon=$4
# Not the default size, so that a capture of a fixed area shows; roomy, so that the lattice
# wobbling on its own reaches neither side.
width=800
height=600
min_frames=72  # the presses end after 4.3 s, 4 s more follow: about 100 at 12 frames a second
margin=60      # pixels the lattice must travel sideways for a move to count
turn=1         # pixels it must have come back by the last frame from a turn away from the walls
right_at=3.5   # seconds into the recording when the schedule starts pressing Right
rate=12        # the recording's frames a second
floor_lift=100 # how far above the floor the lattice's bottom may rise at the end
floor_slack=3  # how near the floor its bottom must come then: the sprite's transparent rim

work=$(mktemp -d)
kept=""
trap '[ -n "$kept" ] || rm -rf "$work"' EXIT
cp "$icon" "$work/icon.bmp"
fail() {
  echo "FAIL: $*" >&2
  echo "The run's folder is kept: $work" >&2
  kept=1
  exit 1
}

status=0
SPRINGS_RUN_SECONDS=1 "$headless" "$program" "$xwin" "$work" -width "$width" -height "$height" \
  >"$work/run.txt" 2>&1 || status=$?
cat "$work/run.txt"
[ "$status" -eq 0 ] || fail "the run ended with status $status"
grep -qxF "Screenshot: $work/screenshot.png" "$work/run.txt" || fail "no screenshot reported"
grep -qE "^Capture: $work/capture.gif \(.*pressing Down" "$work/run.txt" ||
  fail "no capture reported, or not the keys pressed"
gif="$work/capture.gif"

read -r codec gif_width gif_height frames < <(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$gif" | tr ',' ' ')
[ "$codec" = gif ] || fail "the capture is no GIF but '$codec'"
[ "${gif_width}x$gif_height" = "${width}x$height" ] ||
  fail "the capture is ${gif_width}x$gif_height, the window ${width}x$height"
[ "$frames" -ge "$min_frames" ] || fail "the capture has $frames frames, fewer than $min_frames"

# Each frame whole (a GIF frame may hold only what changed), with a black border so that the
# bounding box of what is not black is found even when the lattice touches a corner.
convert "$gif" -coalesce -bordercolor black -border 1 \
  -format '%# %@\n' info: >"$work/frames.txt"
[ "$(wc -l <"$work/frames.txt")" -eq "$frames" ] || fail "ImageMagick reads another number of frames"
distinct=$(cut -d ' ' -f 1 "$work/frames.txt" | sort -u | wc -l)
[ $((2 * distinct)) -ge "$frames" ] || fail "only $distinct of $frames frames differ"

# The lattice's box in each frame, in window pixels. The lattice never stops wobbling and
# bouncing (nothing damps it but the window's edges), so where it ends is judged over the last
# two seconds (24 frames) rather than from one frame: held down, its bottom row keeps coming
# back to the floor, bouncing the less the more frames the machine draws; left alone, the
# lattice springs back up from it and floats off.
# The lattice moves by the program's frames, and how many of those the recording holds depends
# on the machine. A fast one sends the lattice to the left wall under Left and back across
# under Right; on a slow one Right may only have turned it back from the middle of the floor
# when the recording ends. Both show the keys: under Left alone it would keep speeding
# towards the wall.
right_frame=$(awk -v s="$right_at" -v r="$rate" 'BEGIN { print int(s * r) }')
awk -v height="$height" -v margin="$margin" -v lift="$floor_lift" -v slack="$floor_slack" \
  -v tail=24 -v turn="$turn" -v right_frame="$right_frame" '
function failure(text) { print text; bad = 1; exit 1 }
{
  split($2, box, /[x+]/)
  if (box[1] == 0) failure("frame " NR - 1 " is black")
  left = box[3] - 1
  leftedge[NR] = left
  bottom[NR] = box[4] - 1 + box[2] - 1
  centre[NR] = left + box[1] / 2
  if (NR == 1 || centre[NR] < centre[leftmost]) leftmost = NR
}
END {
  if (bad) exit 1
  highest = height
  for (i = NR - tail + 1; i <= NR; ++i) {
    end_bottom += bottom[i] / tail
    end_centre += centre[i] / tail
    if (bottom[i] < highest) highest = bottom[i]
    if (bottom[i] > lowest) lowest = bottom[i]
  }
  if (highest < height - 1 - lift || lowest < height - 1 - slack)
    failure("Down: over the last frames the bottom of the lattice is between " highest \
            " and " lowest ", not held to the floor (" height - 1 ")")
  if (centre[leftmost] > centre[1] - margin)
    failure("Left: the centre of the lattice reached x = " centre[leftmost] " at most, from " centre[1])
  turned = leftmost - 1 >= right_frame && leftedge[leftmost] > margin &&
           centre[NR] >= centre[leftmost] + turn
  if (end_centre < centre[leftmost] + margin && !turned)
    failure("Right: the centre of the lattice ends at x = " end_centre " on average (" \
            centre[NR] " last), from " centre[leftmost] " in frame " leftmost - 1 \
            ", with its left edge at " leftedge[leftmost])
  printf "centre x %g, then %g (frame %d), then %g at the end; bottom %g at the end\n",
         centre[1], centre[leftmost], leftmost - 1, end_centre, end_bottom
}' "$work/frames.txt" >"$work/moves.txt" || fail "$(cat "$work/moves.txt")"
echo "$frames frames, $distinct distinct; $(cat "$work/moves.txt")"
