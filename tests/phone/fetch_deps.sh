#!/usr/bin/env bash
# scripts/fetch-deps on a versions list of one small library served from a local file
# (--upstream with a file:// URL, so no network is needed): a file whose SHA-256 differs from
# the recorded one stops it with a message naming both and leaves nothing behind; the right
# one is unpacked with its origin recorded; a second run fetches nothing.
#   fetch_deps.sh PATH/TO/scripts/fetch-deps
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/scripts" "$work/repo/cmake/deps" "$work/made/tiny-1.0" "$work/cache"
cp "$script" "$work/repo/scripts/fetch-deps"
echo "int tiny(void) { return 1; }" >"$work/made/tiny-1.0/tiny.c"
tar -czf "$work/tiny-1.0.tar.gz" -C "$work/made" tiny-1.0
sha=$(sha256sum "$work/tiny-1.0.tar.gz" | cut -d' ' -f1)
wrong=$(echo "$sha" | tr '0-9a-f' '1-9a-f0')
list() { echo "tiny 1.0 tiny tiny_1.0.orig.tar.gz $1 file://$work/tiny-1.0.tar.gz $1" >"$work/repo/cmake/deps/versions"; }
fetch() { SPARKLE_DEPS_CACHE=$work/cache "$work/repo/scripts/fetch-deps" --upstream "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

list "$wrong"
if fetch >"$work/out" 2>&1; then fail "a file with another checksum was accepted"; fi
grep -q "SHA-256 is $sha, cmake/deps/versions records $wrong for tiny 1.0" "$work/out" \
  || fail "the message does not name both checksums: $(cat "$work/out")"
[ -z "$(ls "$work/cache/src")" ] || fail "a source was unpacked from the refused file"
[ ! -e "$work/cache/downloads/tiny-1.0-tiny-1.0.tar.gz" ] || fail "the refused file was kept"

list "$sha"
fetch >"$work/out" 2>&1 || fail "the right file was refused: $(cat "$work/out")"
[ -f "$work/cache/src/tiny-1.0/tiny.c" ] || fail "the source was not unpacked into src/tiny-1.0"
grep -qx "$sha" "$work/cache/src/tiny-1.0/.origin" || fail ".origin does not hold the checksum"
grep -q "^upstream file://" "$work/cache/src/tiny-1.0/.origin" || fail ".origin does not say where it came from"

rm "$work/tiny-1.0.tar.gz"
fetch >"$work/out" 2>&1 || fail "a second run fetched again: $(cat "$work/out")"
echo "fetch-deps: refused the wrong checksum, unpacked the right one, reused the cache"
