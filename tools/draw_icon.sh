#!/usr/bin/env bash
# Draws the application icon (host/windows/resources/app_icon.ico): a white
# flask with two bubbles on the product's blue rounded square, in the nine
# sizes the Windows host carries (256, 128, 64, 48, 40, 32, 24, 20 and 16
# pixels, 32 bits per pixel; 20, 24 and 40 are the small icon at 125, 150 and
# 250 % scaling). Needs ImageMagick; the result is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 1024x1024 xc:none \
    -fill '#193F76' -draw 'roundrectangle 32,32 992,992 200,200' \
    -fill white -draw 'polygon 412,200 612,200 612,420 820,800 800,850 224,850 204,800 412,420' \
    -fill '#193F76' -draw 'polygon 380,620 644,620 736,790 288,790' \
    -fill white -draw 'circle 470,720 470,690' -draw 'circle 560,680 560,660' \
    -fill white -draw 'roundrectangle 372,170 652,230 24,24' \
    "$work/master.png"
images=()
for size in 256 128 64 48 40 32 24 20 16; do
    convert "$work/master.png" -filter Lanczos -resize ${size}x${size} -depth 8 "PNG32:$work/$size.png"
    images+=("$work/$size.png")
done
convert "${images[@]}" host/windows/resources/app_icon.ico
