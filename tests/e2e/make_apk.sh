#!/bin/bash
# Packs the build's asset pack the way an app package holds it: under assets/, beside the
# package's other files, pictures and sounds stored, everything else deflated.
#   make_apk.sh ZIP BUILD_DIR OUT
set -euo pipefail
zip=$1 build=$2 out=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/lib/arm64-v8a" "$stage/res/layout"
printf '<?xml version="1.0" encoding="utf-8"?>\n<manifest package="app.sparkle.atelier"/>\n' > "$stage/AndroidManifest.xml"
head -c 4096 /dev/zero > "$stage/classes.dex"
head -c 8192 /dev/zero > "$stage/lib/arm64-v8a/libsparkle.so"
printf 'layout\n' > "$stage/res/layout/main.xml"
rm -f "$out.partial"
(cd "$stage" && "$zip" -q -X -r "$out.partial" AndroidManifest.xml classes.dex)
(cd "$build" && "$zip" -q -X -r -n .png:.mp3 "$out.partial" assets)
(cd "$stage" && "$zip" -q -X -r "$out.partial" lib res)
mv "$out.partial" "$out"
