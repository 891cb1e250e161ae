#!/usr/bin/env bash
# Synthesises every sound of the asset pack into ASSET_DIR: voice lines with espeak-ng,
# effects and the background tune with sox, all encoded as mono MP3 (22.05 kHz, 32 or
# 48 kbit/s) with lame. Jobs run in parallel; sox runs in repeatable mode (fixed seeds, no
# dither) so that every run writes the same bytes.
#
#   sounds.sh ASSET_DIR
set -euo pipefail

out=${1:?usage: sounds.sh ASSET_DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sounds of an earlier run go first, so that a sound dropped from the list does not linger.
find "$out" -type f -name '*.mp3' -delete

rate=44100  # synthesis rate (pluck needs 44.1 kHz); lame resamples to 22.05 kHz
sx() { sox -R -D -q "$@"; }

# espeak-ng draws its voices' breath noise from the C library's rand(), and it opens an audio
# device even when it only writes a file. Where the sound server's per-user runtime folder
# does not exist yet (a fresh machine or home folder), libpulse creates one under a random
# name drawn from that same rand(), and the first voice line of the run came out different.
# Pointed at a socket that does not exist, libpulse gives up at once and draws nothing.
speak() { PULSE_SERVER="unix:$work/no-sound-server" espeak-ng "$@"; }

# Temporary file name for an asset path.
tmp() { printf '%s/%s' "$work" "${1//[\/ ]/_}"; }

encode() {  # WAV REL [KBPS]
    mkdir -p "$(dirname "$out/$2")"
    lame --quiet --noreplaygain -m m -b "${3:-32}" --resample 22.05 "$1" "$out/$2"
}

# A spoken line in a bright, friendly voice.
voice() {  # REL TEXT
    local w
    w=$(tmp "$1")
    speak -v en-us+f3 -s 145 -p 70 -w "$w.raw.wav" "$2"
    sx "$w.raw.wav" -c 1 "$w.wav" gain -n -3 pad 0.05 0.15
    encode "$w.wav" "$1"
}

# An effect made by sox from nothing: REL, the number of synth channels (mixed down to one
# by the arguments' remix), then the synth and effect arguments.
effect() {  # REL CHANNELS ARGS...
    local rel=$1 ch=$2 w
    shift 2
    w=$(tmp "$rel")
    sx -r $rate -c "$ch" -n "$w.wav" "$@"
    encode "$w.wav" "$rel"
}

# The splash jingle: a rising arpeggio with the studio's name spoken over it.
jingle() {  # REL
    local w
    w=$(tmp "$1")
    sx -r $rate -c 4 -n "$w.notes.wav" synth 1.6 pluck C5 pluck E5 pluck G5 pluck C6 \
        delay 0 0.15 0.3 0.45 remix - fade 0 1.6 0.6 gain -n -6
    speak -v en-us+f3 -s 140 -p 60 -w "$w.raw.wav" "Brightfern Studio"
    sx "$w.raw.wav" -r $rate -c 1 "$w.voice.wav" gain -n -4 pad 0.5
    sx -m "$w.notes.wav" "$w.voice.wav" "$w.wav" gain -n -2
    encode "$w.wav" "$1"
}

# The background tune: a plucked melody over soft chords, 12 s, in C major, so that it
# loops without a seam (it starts and ends on C).
tune() {  # REL
    local w i=0 parts=()
    w=$(tmp "$1")
    local melody=(C5 E5 G5 E5 C5 E5 G5 C6  A5 F5 C5 F5 A5 C6 A5 F5
                  G5 E5 C5 E5 G5 E5 D5 E5  D5 G5 B5 G5 F5 D5 B4 D5)
    for n in "${melody[@]}"; do
        sx -r $rate -c 1 -n "$w.m$i.wav" synth 0.375 pluck "$n" fade 0 0.375 0.12 gain -8
        parts+=("$w.m$i.wav")
        i=$((i + 1))
    done
    sx "${parts[@]}" "$w.melody.wav"
    local chords=("C4 E4 G4" "F3 A3 C4" "C4 E4 G4" "G3 B3 D4")
    parts=()
    i=0
    for c in "${chords[@]}"; do
        read -r a b d <<<"$c"
        sx -r $rate -c 3 -n "$w.c$i.wav" synth 3 sine "$a" sine "$b" sine "$d" remix - \
            fade h 0.4 3 0.6 gain -18
        parts+=("$w.c$i.wav")
        i=$((i + 1))
    done
    sx "${parts[@]}" "$w.chords.wav"
    sx -m "$w.melody.wav" "$w.chords.wav" "$w.wav" gain -n -3
    encode "$w.wav" "$1" 48
}

jobs_max=$(nproc 2>/dev/null || echo 4)
run() {
    while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n || true; done
    ("$@" || { echo "sounds.sh: failed: $*" >&2; touch "$work/failed"; }) &
}

# Voice lines, each worded for the moment the game speaks it.
# The level-complete popup opens on "LEVEL n COMPLETE!".
numbers=(zero one two three four five six)
for level in 1 2 3 4 5 6; do
    run voice "sounds/level/level$level.mp3" "Level ${numbers[$level]} complete!"
done
# The main menu's entrance.
run voice "sounds/main-page/main-page.mp3" "Welcome to Sparkle Atelier!"
# Two activities start with this one line: the jewelry shop (its first prop pulses to be
# tapped) and the mirror (its first piece pulses to be dragged onto the girl).
run voice "sounds/5th-scene-floor/speaking/start.mp3" "Let's start! Touch the one that moves."
# The customer's speech bubble opens on the design she chose.
run voice "sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3" "Please make this for me!"
# Jewelry making: the cooler's door closes on the finished piece.
run voice "sounds/4rth-scene-machine/expression.mp3" "Wow!"
# The two-button machine: both pieces are made and the customer cheers.
run voice "sounds/4rth-scene-machine/speaking/start.mp3" "Hooray! Both pieces are ready!"
run voice "sounds/6th-scene-tube/speaking/start.mp3" "Let's start! Pour the bottles into the tube."
run voice "sounds/7th-scene-machine/speaking/start.mp3" "Let's start! Drop the charms in the slot."
# The third charm is in; the machine's switch is next.
run voice "sounds/7th-scene-machine/expression-6th.mp3" "Well done! Now tap the switch."
# Dress-up, once the scene has faded in.
run voice "sounds/8th-dressup/speaking/start.mp3" "Let's dress up the bride!"
# An item of that category has just been put on the bride.
run voice "sounds/9th-scene-dressup/speaking/dress.mp3" "A lovely dress!"
run voice "sounds/9th-scene-dressup/speaking/ear rings.mp3" "Pretty earrings!"
run voice "sounds/9th-scene-dressup/speaking/hair clip.mp3" "A sparkly hair pin!"
run voice "sounds/9th-scene-dressup/speaking/necklace.mp3" "A shiny necklace!"
run voice "sounds/gate/ask_grown_up.mp3" "This part is for grown-ups. Please ask a grown-up to help you."
run jingle "allPubSounds/brightfern-Studio.mp3"
run tune "sounds/bg.mp3"

# Dress-up plays this chime while it is built and its spoken line half a second later, when
# the fade in ends: a chime, so that two voices never talk over each other.
run effect "sounds/startdress.mp3" 4 synth 0.45 pluck G5 pluck C6 pluck E6 pluck G6 \
    delay 0 0.05 0.1 0.15 remix - fade 0 0.45 0.25 gain -n -5
# The grown-up gate's wrong answer: a soft falling tone.
run effect "sounds/gate/wrong.mp3" 1 synth 0.35 triangle 520:260 fade q 0.01 0.35 0.15 gain -n -6

# Clicks and pops.
run effect "sounds/selection.mp3" 1 synth 0.12 sine 880:1760 fade q 0.005 0.12 0.09 gain -n -4
run effect "sounds/2nd-scene-selection/selection-sound.mp3" 2 synth 0.25 sine 660 sine 990 \
    delay 0 0.08 remix - fade q 0.005 0.25 0.12 gain -n -4
run effect "sounds/4rth-scene-machine/selection-set.mp3" 1 synth 0.15 sine 500:1000 fade q 0.005 0.15 0.1 gain -n -4
run effect "sounds/8th-scene/selection-7th.mp3" 1 synth 0.15 triangle 1000:600 fade q 0.005 0.15 0.1 gain -n -5
run effect "Sounds/9th-scene-dressup/item_selection.mp3" 3 synth 0.5 pluck E6 pluck G6 pluck B6 \
    delay 0 0.06 0.12 remix - fade 0 0.5 0.3 gain -n -4
# Coins, chimes and the camera.
run effect "sounds/coins.mp3" 3 synth 0.6 pluck E7 pluck B6 pluck G7 delay 0 0.09 0.2 remix - \
    fade 0 0.6 0.3 gain -n -4
run effect "sounds/7th-scene-machine/4-coin.mp3" 2 synth 0.5 pluck C7 pluck G7 delay 0 0.12 remix - \
    fade 0 0.5 0.25 gain -n -4
run effect "sounds/completion.mp3" 4 synth 1.2 pluck C6 pluck E6 pluck G6 pluck C7 \
    delay 0 0.1 0.2 0.3 remix - fade 0 1.2 0.5 gain -n -3
run effect "sounds/3rd-scene-call/selection-on-design.mp3" 2 synth 1.5 pluck A5 pluck E6 \
    delay 0 0.3 remix - fade 0 1.5 0.6 gain -n -6
run effect "sounds/camera.mp3" 1 synth 0.25 whitenoise vol 0.5 highpass 2000 fade q 0.002 0.25 0.2 \
    tremolo 20 90 gain -n -6
# Paper, liquids and machines (the liquid and machine sounds loop).
run effect "sounds/3rd-scene-call/Page Turn Sounds.mp3" 1 synth 0.5 pinknoise vol 0.5 band 2500 1500 \
    fade h 0.12 0.5 0.3 gain -n -6
run effect "sounds/4rth-scene-machine/materail-drop-in-heart.mp3" 1 synth 1.6 brownnoise vol 0.5 \
    lowpass 900 tremolo 5 70 fade h 0.1 1.6 0.5 gain -n -6
run effect "sounds/6th-scene-tube/liquid.mp3" 1 synth 2 brownnoise vol 0.5 lowpass 1200 tremolo 7 60 \
    fade q 0.02 2 0.02 gain -n -7
run effect "sounds/6th-scene-tube/pouring.mp3" 1 synth 0.8 pinknoise vol 0.5 lowpass 1500 \
    fade h 0.05 0.8 0.5 gain -n -6
run effect "sounds/4rth-scene-machine/machine-sound.mp3" 2 synth 2 sawtooth 80 sine 160 remix - vol 0.5 \
    lowpass 700 tremolo 4 30 fade q 0.02 2 0.02 gain -n -8
run effect "sounds/7th-scene-machine/machine.mp3" 2 synth 2 square 70 sine 140 remix - vol 0.5 \
    lowpass 500 tremolo 6 40 fade q 0.02 2 0.02 gain -n -8

wait
if [[ -e "$work/failed" ]]; then
    exit 1
fi
echo "sounds.sh: $(find "$out" -type f -name '*.mp3' | wc -l) sounds"
