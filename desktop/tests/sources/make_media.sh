#!/bin/sh
# Writes one short file per container and codec into $2, using the ffmpeg program $1. Every file
# holds the same known signal: 1 s at 44.1 kHz, left 0.5 * sin(2 pi 440 t), right
# 0.25 * sin(2 pi 660 t). The tests decode it and compare by value.
set -eu
ffmpeg="$1"
out="$2"
mkdir -p "$out"
signal='aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=44100:d=1'
make() {
  name="$1"
  shift
  "$ffmpeg" -nostdin -v error -y -f lavfi -i "$signal" "$@" "$out/$name"
}
make pcm16.wav -c:a pcm_s16le
make pcm24.wav -c:a pcm_s24le
make float32.wav -c:a pcm_f32le
make ms_adpcm.wav -c:a adpcm_ms
make ima_adpcm.wav -c:a adpcm_ima_wav
make pcm16.aiff -c:a pcm_s16be
make native.flac -c:a flac
make id3.mp3 -c:a libmp3lame -b:a 192k -metadata title=Sine -metadata artist=Test
# Without noise substitution: its noise comes from a generator the decoder never resets, so after
# any seek it differs (far below hearing) from a decode from the start.
make adts.aac -c:a aac -b:a 192k -aac_pns 0
make aac.m4a -c:a aac -b:a 192k -aac_pns 0
make alac.m4a -c:a alac
make alac.caf -c:a alac
make pcm.caf -c:a pcm_s16le
make vorbis.ogg -c:a libvorbis -q:a 6
make flac.ogg -c:a flac
make vorbis.webm -c:a libvorbis -q:a 6
make flac.mkv -c:a flac
make layer2.mp2 -c:a mp2 -b:a 256k
# A mono 16-bit file for the feeder and resampling tests.
"$ffmpeg" -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=1' -c:a pcm_s16le "$out/mono_1k.wav"
# 3 s of MP3 at 48 kHz for the end-to-end start inside a compressed file.
"$ffmpeg" -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=48000:d=3' -c:a libmp3lame -b:a 192k "$out/tone48.mp3"
# Raw MPEG layer 2 at 48 kHz, fixed frame sizes (stereo 768 bytes, mono 384) for splicing.
"$ffmpeg" -nostdin -v error -y -f lavfi -i "$signal" -ar 48000 -t 0.5 -c:a mp2 -b:a 256k "$out/stereo48.mp2"
"$ffmpeg" -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=0.1' -c:a mp2 -b:a 128k "$out/mono48.mp2"
# 5 s of the compressed codecs, for the damaged-file tests to damage. Quiet noise keeps the Vorbis
# file as large as one of music (a pure tone would make it a few kilobytes).
long_signal='aevalsrc=0.5*sin(2*PI*440*t)+0.02*random(0)|0.25*sin(2*PI*660*t)+0.02*random(1):s=44100:d=5'
"$ffmpeg" -nostdin -v error -y -f lavfi -i "$long_signal" -c:a flac "$out/long.flac"
"$ffmpeg" -nostdin -v error -y -f lavfi -i "$long_signal" -c:a libvorbis -q:a 6 "$out/long.ogg"
"$ffmpeg" -nostdin -v error -y -f lavfi -i "$long_signal" -c:a libmp3lame -b:a 128k "$out/long.mp3"
# Files the reader must refuse: a codec it does not play, a container without audio.
make opus.ogg -c:a libopus -ar 48000 -b:a 64k
"$ffmpeg" -nostdin -v error -y -f lavfi -i 'color=c=black:s=16x16:d=0.2' -c:v ffv1 "$out/video_only.mkv"
touch "$out/stamp"
