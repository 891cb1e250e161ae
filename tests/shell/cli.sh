#!/usr/bin/env bash
# What a newcomer meets on the command line: --help describes every option the parser takes,
# an unknown --start-scene lists the scene classes, and --headless without a script says what
# it does and runs the launch.
set -u
sparkle=$1
options_source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

help=$("$sparkle" --help) || fail "--help did not exit 0"
# Every option the parser compares against has a line of its own in the help text.
for option in $(grep -o 'a == "--[a-z-]*"' "$options_source" | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "^  \(-h, \)\?$option" <<<"$help" || fail "--help does not describe $option"
done
grep -q 'docs/script.md' <<<"$help" || fail "--help does not point to the script language"

out=$("$sparkle" --headless --start-scene NoSuchScene 2>&1)
rc=$?
[ "$rc" -eq 2 ] || fail "an unknown start scene ended with status $rc, not 2"
for name in Policy GamePlaySceneJewleryShop GamePlayScene_6 GamePlaySceneSelection; do
  grep -q "^  $name\$" <<<"$out" || fail "the unknown start scene's message does not list $name: $out"
done

"$sparkle" --headless --data "$work/data" --trace "$work/trace.jsonl" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "--headless without a script ended with status $rc"
grep -q 'without --script: running the launch for 10 s' "$work/err" || fail "--headless without a script said: $(cat "$work/err")"
grep -q '"ev":"scene","name":"Splash","phase":"shown"' "$work/trace.jsonl" || fail "the launch did not reach the splash"
# The splash hands over to the main menu, shown at 6.6 s: well within the 10 s.
grep -q '"t":6.6,"ev":"scene","name":"MainMenu[A-Za-z]*","phase":"shown"' "$work/trace.jsonl" ||
  fail "the launch did not reach the main menu"

# The game's running commentary stays in the trace, and on the terminal only with --verbose.
grep -q '"ev":"log","text":"load next scene crash"' "$work/trace.jsonl" || fail "the trace lacks the splash's log line"
grep -q 'load next scene crash' "$work/err" && fail "the splash's log line reached the terminal without --verbose"
"$sparkle" --headless --verbose --data "$work/data" >/dev/null 2>"$work/err-verbose" ||
  fail "--headless --verbose ended with status $?"
grep -q '^load next scene crash$' "$work/err-verbose" || fail "--verbose did not show the splash's log line"

[ "$failed" -eq 0 ] && echo "help, start scenes and the headless launch answer as they should"
exit "$failed"
