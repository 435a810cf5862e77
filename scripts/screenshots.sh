#!/usr/bin/env bash
# Makes the screenshots in docs/. Runs scripts/run.sh without a display, which saves the
# whole virtual screen once with the normal and once with the hover picture, and cuts the
# window with its frame out of each (the screen around it is black) into docs/normal.png
# and docs/hover.png.
set -euo pipefail
cd "$(dirname "$0")/.."

env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh
for shot in normal hover; do
  # -strip drops the time stamps, so that an unchanged picture gives an unchanged file.
  convert "build/shots/$shot.png" -trim +repage -strip "docs/$shot.png"
  size=$(identify -format '%wx%h' "docs/$shot.png")
  [ "$size" != 1280x1024 ] || { echo "docs/$shot.png: no window to cut out" >&2; exit 1; }
  echo "docs/$shot.png: $size"
done
