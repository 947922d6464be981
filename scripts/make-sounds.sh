#!/bin/sh
# Generates the built-in sounds into resources/sounds/: 16-bit mono 16 kHz WAV,
# normalised, the same bytes on every run (no dither, no comment).
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/resources/sounds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# tone <file> <seconds> <sox synth arguments...>: one soft-edged tone
tone() {
    file="$1"; length="$2"; shift 2
    sox -R -D -n -r 16000 -b 16 -c 1 "$work/$file" synth "$length" "$@" fade q 0.01 "$length" 0.04
}

silence() {
    sox -R -D -n -r 16000 -b 16 -c 1 "$work/$1" trim 0 "$2"
}

# finish <name> <parts...>: joined, normalised to -3 dBFS
finish() {
    name="$1"; shift
    (cd "$work" && sox -R -D "$@" --comment "" "$out/$name" gain -n -3)
}

# Incoming ringtone, repeated until answered: a rising three-note chime twice.
tone c5.wav 0.18 sine 523.25 sine 1046.5 remix -
tone e5.wav 0.18 sine 659.25 sine 1318.5 remix -
tone g5.wav 0.36 sine 783.99 sine 1567.98 remix -
silence gap.wav 0.08
silence rest.wav 1.2
finish ringtone.wav c5.wav e5.wav g5.wav gap.wav c5.wav e5.wav g5.wav rest.wav

# Local ringback, repeated every 4.5 s by the caller: one second of 425 Hz.
tone ringback.wav 1.0 sine 425
finish ringing.wav ringback.wav

# Call waiting and automatic answer: two short beeps.
tone beep.wav 0.15 sine 440
silence short.wav 0.15
finish ringing2.wav beep.wav short.wav beep.wav

# Hang-up: three falling notes.
tone h1.wav 0.12 sine 659.25
tone h2.wav 0.12 sine 523.25
tone h3.wav 0.24 sine 392
finish hangup.wav h1.wav h2.wav h3.wav

# Messages: a rising blip in, a falling one out.
tone m1.wav 0.09 sine 880
tone m2.wav 0.14 sine 1318.5
finish msgin.wav m1.wav m2.wav
finish msgout.wav m2.wav m1.wav
