#!/usr/bin/env bash
# The two programs on the hosted platform, headless, against ffmpeg doing the same work:
#   flipbook at delay 0 for about 10 000 pictures of color-balls.anim (a file made by another
#   program, from the fixtures folder: $VELLUM_FIXTURES_DIR, else the build's setting), on the
#   default 68k backend (the interpreter) and on Unicorn, against ffmpeg decoding the same file
#   looped to the same number of frames;
#   stillview on a 320x256x5 picture (until the first wait for Ctrl-C) against ffmpeg turning
#   it into a PNG.
# Usage: bench/programs/programs_vs_ffmpeg.sh <build dir> [fixtures dir]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir> [fixtures dir]}" && pwd)
fixtures=${2:-${VELLUM_FIXTURES_DIR-$(sed -n 's/^VELLUM_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)}}
bin=$build/bin
for needed in hyperfine ffmpeg jq ppmpat pnmquant ppmtoilbm; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is not installed (scripts/setup)" >&2; exit 1; }
done
for program in stillview flipbook; do
  [ -x "$bin/$program" ] || { echo "bench: $bin/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# color-balls.anim holds 14 frames. ffmpeg plays it loops + 1 times; flipbook shows two pictures,
# then one more for each read of the button that finds it up.
anim=$fixtures/color-balls.anim
frames_per_pass=14
loops=713
pictures=$(( frames_per_pass * (loops + 1) ))
button_after=$(( pictures - 2 ))
have_anim=true
if [ -z "$fixtures" ] || [ ! -f "$anim" ]; then
  have_anim=false
  echo "bench: no color-balls.anim in ${fixtures:-(no folder)} (set VELLUM_FIXTURES_DIR to the folder of files" \
    "made by other programs): flipbook not timed" >&2
fi

# A 320x256 picture of 32 colours in 5 planes, ByteRun1, made by netpbm.
picture=$work/picture.iff
ppmpat -poles -randomseed=1 320 256 2>/dev/null | pnmquant 32 2>/dev/null | ppmtoilbm -fixplanes 5 >"$picture" 2>/dev/null

# Check once that each command does its work before timing it.
if $have_anim; then
  out=$(env AMIHOST_OPTIONS="display=headless:button_after=$button_after" "$bin/flipbook" "$anim" 0)
  [ "$out" = "VELL_IFFError value is 0" ] || { echo "bench: flipbook printed: $out" >&2; exit 1; }
fi
out=$(env AMIHOST_OPTIONS="display=headless:break=wait" "$bin/stillview" "$picture")
[ "$out" = $'Press Ctrl-C to quit.\nVELL_IFFError value is 0' ] || { echo "bench: stillview printed: $out" >&2; exit 1; }

if $have_anim; then
  hyperfine -N --warmup 2 --min-runs 10 --export-json "$work/anim.json" \
    -n "flipbook ($pictures pictures)" \
    "env AMIHOST_OPTIONS=display=headless:button_after=$button_after $bin/flipbook $anim 0" \
    -n "ffmpeg ($pictures frames)" \
    "ffmpeg -v error -nostdin -stream_loop $loops -i $anim -f null -" \
    -n "flipbook on Unicorn ($pictures pictures)" \
    "env AMIHOST_OPTIONS=display=headless:button_after=$button_after:cpu=unicorn $bin/flipbook $anim 0"
fi

hyperfine -N --warmup 3 --min-runs 20 --export-json "$work/still.json" \
  -n "stillview (320x256x5)" \
  "env AMIHOST_OPTIONS=display=headless:break=wait $bin/stillview $picture" \
  -n "ffmpeg (320x256x5 to PNG)" \
  "ffmpeg -v error -nostdin -y -i $picture $work/picture.png"

echo
if $have_anim; then
  jq -r --argjson n "$pictures" '
    .results as [$ours, $theirs, $unicorn] |
    "flipbook: \($n / $ours.mean | floor) pictures/s, ffmpeg: \($n / $theirs.mean | floor) frames/s, " +
    "ratio \(($theirs.mean / $ours.mean) * 100 | round / 100) (goal: above 1); on Unicorn: " +
    "\($n / $unicorn.mean | floor) pictures/s, ratio \(($theirs.mean / $unicorn.mean) * 100 | round / 100)"' "$work/anim.json"
fi
jq -r '
  .results as [$ours, $theirs] |
  "stillview: \($ours.mean * 1000 | round) ms, ffmpeg: \($theirs.mean * 1000 | round) ms, " +
  "ratio \(($theirs.mean / $ours.mean) * 100 | round / 100) (goal: above 1)"' "$work/still.json"
