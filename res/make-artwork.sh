#!/usr/bin/env bash
# Draws the program's icon (seven sizes, 32-bit RGBA) and logo (151 x 174
# at 100 %, 227 x 261 at 150 %, 302 x 348 at 200 %; 24-bit, uncompressed BMP)
# with ImageMagick. The outputs are committed;
# run this only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/artwork"
command -v convert >/dev/null || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }

# Icon: three slider tracks with knobs on a rounded blue tile, drawn at
# 256 px and scaled down to each size.
convert -size 256x256 xc:none \
    -fill '#1f4e79' -draw 'roundrectangle 8,8 247,247 44,44' \
    -stroke '#c9dcef' -strokewidth 14 \
    -draw 'line 52,72 204,72' -draw 'line 52,128 204,128' -draw 'line 52,184 204,184' \
    -stroke '#1f4e79' -strokewidth 8 -fill '#ffb000' \
    -draw 'circle 92,72 92,100' -draw 'circle 168,128 168,156' -draw 'circle 120,184 120,212' \
    icon-256.png
sizes=(16 24 32 48 72 96 128)
for size in "${sizes[@]}"; do
    convert icon-256.png -filter Lanczos -resize "${size}x${size}" \
        -define png:color-type=6 "PNG32:settings-${size}.png"
done
rm icon-256.png
# BMP entries, not PNG, for every size in the icon group.
convert $(printf 'settings-%s.png ' "${sizes[@]}") \
    -compress none settings.ico

# Logo: a mountain over a wave and the name, drawn on white; the white
# around the picture becomes light grey (192, 192, 192), which the program
# turns transparent so the window's own background shows through. One
# recipe drawn at three scales, for displays at 100 %, 150 % and 200 %:
# every length in it (coordinates, line widths, type sizes) is multiplied
# by the scale, so the larger drawings are as sharp as the first.
draw_logo() {
    local scale=$1 output=$2
    # Each number in the words, multiplied by the scale.
    at() { perl -pe "s/(\\d+(?:\\.\\d+)?)/\$1 * $scale/ge" <<<"$1"; }
    local width height
    width=$(perl -e "printf '%d', 151 * $scale + 0.5")
    height=$(perl -e "printf '%d', 174 * $scale + 0.5")
    convert -size "${width}x${height}" xc:white \
        -fill '#1f4e79' -draw "$(at 'polygon 18,104 62,30 84,66 98,48 134,104')" \
        -fill white -draw "$(at 'polygon 56,40 62,30 72,46 66,50 60,44')" \
        -fill none -stroke '#2e86c1' -strokewidth "$(at 6)" \
        -draw "$(at 'bezier 14,120 40,104 62,136 76,120')" \
        -draw "$(at 'bezier 76,120 90,104 112,136 138,120')" \
        -stroke none -fill '#1f4e79' -font DejaVu-Sans-Bold -pointsize "$(at 19)" \
        -gravity south -annotate "$(at +0+14)" 'SKARVANE' \
        -fill '#5d6d7e' -font DejaVu-Sans -pointsize "$(at 10)" -annotate "$(at +0+2)" 'configurator' \
        -gravity northwest -fill 'rgb(192,192,192)' -draw 'color 0,0 floodfill' \
        -alpha off -type TrueColor -compress none "BMP3:$output"
}
draw_logo 1 logo.bmp
draw_logo 1.5 logo-150.bmp
draw_logo 2 logo-200.bmp
