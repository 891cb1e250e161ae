#!/usr/bin/env bash
# The README's strip (docs/screenshots.png) must show the game as it is: a fresh strip made
# from this build must match the committed one, pixel for pixel within a small tolerance (the
# strip is a 256-colour palette picture, so a colour may land on a neighbouring entry).
#   screenshots_strip.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2
for tool in montage convert compare; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (ImageMagick; scripts/setup installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! bash "$src/scripts/screenshots" --build "$build" "$work/strip.png" >"$work/log" 2>&1; then
  echo "FAIL: scripts/screenshots could not make the strip:"
  cat "$work/log"
  exit 1
fi
committed=$src/docs/screenshots.png
fresh=$work/strip.png
size_c=$(identify -format '%wx%h' "$committed")
size_f=$(identify -format '%wx%h' "$fresh")
# Pixels whose colour is more than 8 % away from the committed one; a few along outlines are
# let through, a changed picture moves thousands.
different=$(compare -metric AE -fuzz 8% "$committed" "$fresh" null: 2>&1)
allowed=200
if [ "$size_c" != "$size_f" ] || ! [[ "$different" =~ ^[0-9]+$ ]] || [ "$different" -gt "$allowed" ]; then
  echo "FAIL: docs/screenshots.png is stale: it no longer matches a fresh strip"
  echo "  (committed $size_c, fresh $size_f; $different pixels differ, $allowed allowed)."
  echo "  Regenerate it with:  scripts/screenshots"
  echo "  and commit docs/screenshots.png."
  exit 1
fi
echo "docs/screenshots.png matches a fresh strip ($different of the pixels differ slightly)"
