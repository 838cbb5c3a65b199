#!/bin/sh
# Renders the PNG icons of the hicolor theme from the program's SVG artwork.
# The PNGs are committed, so that a build needs no SVG renderer; run this
# again (ImageMagick with librsvg) after changing the artwork.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
art="$here/../../resources/icons"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/$size"
  convert -background none -density 1200 "$art/velmora.svg" -resize "${size}x${size}" "PNG32:$here/$size/velmora.png"
  convert -background none -density 1200 "$art/encrypted.svg" -resize "${size}x${size}" \
    "PNG32:$here/$size/application-x-velmora-enciphered.png"
done
