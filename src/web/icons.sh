#!/bin/sh
# Makes the page's icons from the sprite, with ImageMagick: its top-left colour transparent, as
# the program draws it, and enlarged by whole pixels, each a block (nearest neighbour):
# icon-32.png (the page's icon), icon-192.png and icon-512.png (the sizes installers ask for)
# and touch-icon.png (180 x 180 for a phone's home screen, which shows no transparency: the
# sprite at 160 x 160 on the page's background).
# Usage: icons.sh SPRITE FOLDER   (CONVERT: ImageMagick's convert, default the one on PATH)
set -eu
sprite=$1
folder=$2
for size in 32 192 512; do
  "${CONVERT:-convert}" "$sprite" -alpha set -fill none -draw 'color 0,0 replace' -filter point -resize "${size}x$size" \
    -strip "$folder/icon-$size.png"
done
"${CONVERT:-convert}" "$sprite" -alpha set -fill none -draw 'color 0,0 replace' -filter point -resize 160x160 \
  -background '#202020' -gravity center -extent 180x180 -alpha remove -alpha off -strip "$folder/touch-icon.png"
