#!/bin/sh
# Draws the robot picture and the window icon (ImageMagick). The parts sit where the main
# window's hot spots are: picture coordinates = window coordinates - (371, 27).
# Run again only to change the art; the PNGs are kept in the repository.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

convert -size 240x180 xc:'#fdfdf6' \
  -stroke '#555555' -strokewidth 1 \
  -fill '#d8dde8' -draw 'roundrectangle 114,16 201,166 10,10' \
  -fill '#2f8f4e' -draw 'rectangle 120,22 195,88' \
  -stroke '#222222' -fill '#202020' \
  -draw 'roundrectangle 101,101 126,142 5,5' \
  -draw 'roundrectangle 189,101 214,142 5,5' \
  -stroke '#666666' -fill '#444444' \
  -draw 'line 104,108 123,108' -draw 'line 104,116 123,116' -draw 'line 104,124 123,124' -draw 'line 104,132 123,132' \
  -draw 'line 192,108 211,108' -draw 'line 192,116 211,116' -draw 'line 192,124 211,124' -draw 'line 192,132 211,132' \
  -stroke '#7a1010' -fill '#ff3030' -draw 'circle 133,37 133,30' -draw 'circle 181,37 181,30' \
  -fill '#ffd0d0' -stroke none -draw 'circle 131,35 131,33' -draw 'circle 179,35 179,33' \
  -stroke '#111111' -fill '#3a3a55' -draw 'roundrectangle 150,30 165,45 4,4' \
  -fill '#8080c0' -stroke none -draw 'circle 157,37 157,33' \
  -stroke '#000000' -fill '#151515' -draw 'rectangle 149,50 182,59' \
  -fill '#151515' -draw 'rectangle 157,67 190,76' \
  -stroke '#c0c0c0' -strokewidth 1 \
  -draw 'line 152,50 152,48' -draw 'line 158,50 158,48' -draw 'line 164,50 164,48' -draw 'line 170,50 170,48' -draw 'line 176,50 176,48' \
  -draw 'line 152,59 152,61' -draw 'line 158,59 158,61' -draw 'line 164,59 164,61' -draw 'line 170,59 170,61' -draw 'line 176,59 176,61' \
  -draw 'line 160,67 160,65' -draw 'line 166,67 166,65' -draw 'line 172,67 172,65' -draw 'line 178,67 178,65' -draw 'line 184,67 184,65' \
  -draw 'line 160,76 160,78' -draw 'line 166,76 166,78' -draw 'line 172,76 172,78' -draw 'line 178,76 178,78' -draw 'line 184,76 184,78' \
  -stroke '#333333' -fill '#2a5fd0' -draw 'roundrectangle 149,109 174,158 4,4' \
  -fill '#f0c020' -draw 'rectangle 149,150 174,158' \
  -fill '#c0c0c0' -draw 'rectangle 157,105 166,109' \
  -stroke '#1a4f8a' -fill '#3a78c8' -draw 'roundrectangle 53,5 102,62 4,4' \
  -stroke '#111111' -fill '#eeeeee' -draw 'rectangle 62,14 93,40' \
  -fill '#303030' -draw 'rectangle 66,18 89,36' \
  -fill '#ffcc00' -draw 'circle 96,54 96,51' \
  -stroke '#444444' -strokewidth 2 -fill none -draw 'bezier 78,62 78,80 118,70 124,60' \
  -stroke none -fill '#333333' -font /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf -pointsize 8 -draw "text 58,58 'WRITER'" \
  "$here/../robot.png"

convert -size 64x64 xc:none \
  -stroke '#333333' -strokewidth 2 \
  -fill '#202020' -draw 'roundrectangle 4,24 14,52 3,3' -draw 'roundrectangle 50,24 60,52 3,3' \
  -fill '#d8dde8' -draw 'roundrectangle 12,8 52,58 8,8' \
  -fill '#2f8f4e' -draw 'rectangle 17,13 47,32' \
  -fill '#ff3030' -stroke '#7a1010' -draw 'circle 24,22 24,18' -draw 'circle 40,22 40,18' \
  -fill '#2a5fd0' -stroke '#333333' -draw 'rectangle 26,38 38,54' \
  "$here/../zor10.png"

# The desktop's icon in the hicolor theme's sizes: the window icon above, drawn at each size from
# its 64-pixel coordinates (ImageMagick here renders no SVG, so zorvik.svg is kept beside by hand).
for s in 16 22 24 32 48 64 128 256; do
    k=$(echo "$s / 64" | bc -l)
    convert -size ${s}x${s} xc:none -draw "affine $k,0,0,$k,0,0
      stroke '#333333' stroke-width 2
      fill '#202020' roundrectangle 4,24 14,52 3,3 roundrectangle 50,24 60,52 3,3
      fill '#d8dde8' roundrectangle 12,8 52,58 8,8
      fill '#2f8f4e' rectangle 17,13 47,32
      fill '#ff3030' stroke '#7a1010' circle 24,22 24,18 circle 40,22 40,18
      fill '#2a5fd0' stroke '#333333' rectangle 26,38 38,54" \
      PNG32:"$here/../icons/zorvik-$s.png"
done
