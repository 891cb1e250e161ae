#!/usr/bin/env bash
# Contact sheets of every scene, taken from the headless runner: each activity's scripted
# play from tests/e2e (started once the ad-loading overlay has gone, so the first shot is the
# opening screen), the front screens, the main menu put together from its pictures, the
# panels over the menu, the tube during each pour, and the photo that dress-up leads to. One
# sheet per group of scenes, one row per scene.
#
#   docs/art/sheets.sh [BUILD_DIR] [OUT_PREFIX]   (defaults: the build scripts/run makes,
#                                                  build/release, else build/default;
#                                                  docs/art/sheet)
#
# Needs ImageMagick (montage, convert); the promotion panels also need the build's
# promo-server (left out, with a message, when it is not built). Writes OUT_PREFIX-front.png,
# -shop.png, -machines.png and -bride.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 1 ]; then
  build=$1
else
  build=$root/build/release
  [ -x "$build/shell/sparkle" ] || [ ! -x "$root/build/default/shell/sparkle" ] || build=$root/build/default
fi
if [ ! -x "$build/shell/sparkle" ] || [ ! -d "$build/assets" ]; then
  echo "sheets.sh: no program and asset pack in $build (shell/sparkle, assets/)." >&2
  echo "  Build them first, e.g. scripts/run (build/release), or" >&2
  echo "  cmake --preset default && cmake --build --preset default --target sparkle assets," >&2
  echo "  or name the build folder: docs/art/sheets.sh BUILD_DIR [OUT_PREFIX]" >&2
  exit 2
fi
for tool in montage convert identify; do
  command -v "$tool" >/dev/null || { echo "sheets.sh: $tool is missing (ImageMagick; scripts/setup installs it)" >&2; exit 2; }
done
build=$(realpath "$build")
out=$(realpath -m "${2:-$root/docs/art/sheet}")
sparkle="$build/shell/sparkle"
assets="$build/assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# play NAME SCENE PREFIX_SCRIPT [E2E_SCRIPT] [SUFFIX_SCRIPT]: runs the scene headless in its own
# folder; the shots land in $work/NAME.
play() {
  local name=$1 scene=$2 before=$3 e2e=${4:-} after=${5:-}
  mkdir -p "$work/$name"
  {
    printf '%b' "$before"
    [ -n "$e2e" ] && cat "$root/tests/e2e/$e2e"
    printf '%b' "$after"
  } > "$work/$name.script"
  (cd "$work/$name" && "$sparkle" --headless --assets "$assets" --data "$work/$name/data" --seed 7 \
      --start-scene "$scene" --script "$work/$name.script" > "$work/$name.log" 2>&1)
}

# place CANVAS PICTURE X Y [ROTATION]: draws a pack picture centred at a design point
# (origin bottom left), as a sprite with the default anchor would sit.
place() {
  local canvas=$1 pic=$2 x=$3 y=$4 rot=${5:-0} w h
  read -r w h < <(identify -format '%w %h\n' "$assets/$pic")
  convert "$canvas" \( "$assets/$pic" -background none -rotate "$rot" \) \
      -geometry "+$(( x - w / 2 ))+$(( 960 - y - h / 2 ))" -composite "$canvas"
}

# The overlay waits 1 s and fills its bar in 5 s before it uncovers the scene.
overlay='wait 6.5\n'

play front-policy Policy 'wait 0.05\nshot 0-policy.png\nwait 1.2\nshot 1-splash.png\nwait 2.5\nshot 2-splash.png\n'
play front-overlay GamePlayScene_4 'wait 1.5\nshot 0-ad-loading.png\n'
play front-hub GamePlaySceneSelection 'wait 0.1\nshot 0-right-half.png\n' hub_play.script
play shop GamePlaySceneJewleryShop "$overlay" shop_play.script
play making GamePlaySceneJewleryMaking "$overlay" making_play.script
play machine GamePlayScene_4 "$overlay" machine_play.script
play pouring GamePlayScene_5 "$overlay" pouring_play.script
play coinslot GamePlayScene_6 "$overlay" coinslot_play.script
play mirror GamePlayScene_7 "$overlay" mirror_play.script
play dressup GamePlaySceneDressUp '' dressup_play.script 'wait 1\nshot dressup-4-photo.png\n'
# Each of the four tube pours 2 s after its drop, while the stream runs.
tube='wait 6.3\n'
for n in 1 2 3 4; do tube+="drag 100 242 314 700 0.5\nwait 2\nshot pour-$n.png\nwait 4.6\n"; done
play tube GamePlayScene_5 "$tube"

# The panels over the main menu: without network the privacy panel and the plain exit panel;
# from launch against the local promotion server, the start promotion and the exit panel
# with the promoted apps.
play panels-offline MainMenu 'wait 1\nshot 2-privacy.png\nkey back\nwait 1.5\nkey back\nwait 0.8\nshot 3-exit.png\n'
server="$build/tools/promo-server/promo-server"
if [ -x "$server" ]; then
  mkfifo "$work/server.fifo"
  "$server" --images "$build/promo-images" --port 0 --quiet > "$work/server.fifo" &
  server_pid=$!
  trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
  read -r url < "$work/server.fifo"
  mkdir -p "$work/panels-promo"
  printf 'wait 9.5\nshot 0-promotion.png\nkey back\nwait 0.7\nkey back\nwait 0.8\nshot 1-exit-apps.png\n' > "$work/panels-promo.script"
  (cd "$work/panels-promo" && "$sparkle" --headless --assets "$assets" --data "$work/panels-promo/data" --seed 7 \
      --promo-host "$url" --privacy-host "$url" --script "$work/panels-promo.script" > "$work/panels-promo.log" 2>&1)
else
  echo "sheets: no $server (build the promo-server target): the promotion panels are left out" >&2
fi

# The main menu after its entrance, with the promotion strip and the privacy button.
mkdir -p "$work/front-menu"
menu="$work/front-menu/0-menu.png"
cp "$assets/mainMenu/bg.png" "$menu"
place "$menu" mainMenu/1.png 524 334
place "$menu" mainMenu/3.png 194 374
place "$menu" mainMenu/4.png 125 70
place "$menu" mainMenu/text/4.png 445 654
place "$menu" mainMenu/eye.png 173 601
place "$menu" mainMenu/more_fun.png 529 132 10
place "$menu" mainMenu/play_btn.png 350 342
place "$menu" mainAd/newImg.png 90 860
place "$menu" mainAd/privacyBtn.png 594 904
cp "$menu" "$work/front-menu/1-promotion.png"
place "$work/front-menu/1-promotion.png" mainAd/ad.png 320 480
place "$work/front-menu/1-promotion.png" mainAd/cross.png 528 608

# The hub's whole picture with its seven activities, cut into its left and right screens.
mkdir -p "$work/hub-whole"
hubpic="$work/hub-whole.png"
cp "$assets/Selection/bg.png" "$hubpic"
for a in "1 158 616" "2 486 554" "3 822 554" "4 1142 606" "5 232 208" "6 576 172" "7 1006 200"; do
  read -r n x y <<<"$a"
  place "$hubpic" "Selection/Btns/$n.png" "$x" "$y"
done
convert "$hubpic" -crop 640x960+0+0 +repage "$work/hub-whole/0-left.png"
convert "$hubpic" -crop 640x960+640+0 +repage "$work/hub-whole/1-right.png"

# row NAME DIR...: one row of quarter-size shots.
row() {
  local name=$1
  shift
  local shots=()
  for d in "$@"; do [ -d "$work/$d" ] && shots+=("$work/$d"/*.png); done
  montage "${shots[@]}" -tile "${#shots[@]}x1" -geometry 160x240+3+3 -background '#30202a' "$work/row-$name.png"
}
sheet() {
  local group=$1
  shift
  local rows=()
  for r in "$@"; do rows+=("$work/row-$r.png"); done
  convert "${rows[@]}" -background '#30202a' -gravity west -append -colors 256 -strip "PNG8:$out-$group.png"
  echo "$out-$group.png"
}

row policy front-policy
row menu front-menu front-overlay
row hub front-hub hub-whole
row panels panels-promo panels-offline
row shop shop
row making making
row machine machine
row pouring pouring
row tube tube
row coinslot coinslot
row mirror mirror
row dressup dressup
sheet front policy menu hub panels
sheet shop shop making
sheet machines machine pouring tube coinslot
sheet bride mirror dressup
