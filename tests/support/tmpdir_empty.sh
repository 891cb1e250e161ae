#!/usr/bin/env bash
# Run after every other test: the tests' temporary folder (their TMPDIR) must be empty, or a
# test left a file or folder behind.
#   tmpdir_empty.sh DIR
set -u
dir=$1
left=$(cd "$dir" 2>/dev/null && find . -mindepth 1 -maxdepth 2 | sort | head -40)
if [ -n "$left" ]; then
  echo "FAIL: the tests left these in their temporary folder $dir:"
  echo "$left"
  exit 1
fi
echo "the tests' temporary folder is empty"
