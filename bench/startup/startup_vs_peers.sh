#!/usr/bin/env bash
# How fast a run starts, shows and ends, and how fast capture writes, beside the program a user
# would pick for the same work, in one run:
#   stillview shows a 320x256x5 picture headless and ends  vs  ilbmtoppm picture > /dev/null
#   the same with capture= (one pair of PNGs)              vs  ffmpeg -i picture picture.png
#   flipbook captures 140 pictures of the demo animation   vs  ffmpeg writing 140 PNGs of it
# and flipbook's 140 pictures once more without the monitor pictures (capture_display=off).
# Usage: bench/startup/startup_vs_peers.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir>}" && pwd)
bin=$build/bin
for needed in hyperfine ffmpeg jq ppmpat pnmquant ppmtoilbm ilbmtoppm; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is not installed (scripts/setup)" >&2; exit 1; }
done
for program in stillview flipbook makedemo; do
  [ -x "$bin/$program" ] || { echo "bench: $bin/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/capture" "$work/ffmpeg"

# A 320x256 picture of 32 colours in 5 planes, ByteRun1, made by netpbm; the demo animation
# (320x256, 32 colours). flipbook shows two pictures, then one more for each read of the button
# that finds it up: 138 reads, 140 pictures.
picture=$work/picture.iff
ppmpat -poles -randomseed=1 320 256 2>/dev/null | pnmquant 32 2>/dev/null | ppmtoilbm -fixplanes 5 >"$picture" 2>/dev/null
"$bin/makedemo" "$work" >/dev/null
anim=$work/demo-anim.anim
pictures=140
still="display=headless:break=wait"
flip="display=headless:button_after=$((pictures - 2))"

# Check once that each command does its work before timing it.
out=$(env AMIHOST_OPTIONS="$still:capture=$work/capture" "$bin/stillview" "$picture")
[ "$out" = $'Press Ctrl-C to quit.\nVELL_IFFError value is 0' ] || { echo "bench: stillview printed: $out" >&2; exit 1; }
out=$(env AMIHOST_OPTIONS="$flip:capture=$work/capture" "$bin/flipbook" "$anim" 0)
[ "$out" = "VELL_IFFError value is 0" ] || { echo "bench: flipbook printed: $out" >&2; exit 1; }
written=$(find "$work/capture" -name 'front-*.png' | wc -l)
[ "$written" = "$pictures" ] || { echo "bench: flipbook captured $written pictures, not $pictures" >&2; exit 1; }
ffmpeg -v error -nostdin -y -stream_loop 20 -i "$anim" -frames:v $pictures "$work/ffmpeg/%04d.png"
written=$(find "$work/ffmpeg" -name '*.png' | wc -l)
[ "$written" = "$pictures" ] || { echo "bench: ffmpeg wrote $written pictures, not $pictures" >&2; exit 1; }

# Each pair starts the same way: the program itself, no shell or env in front (either costs more
# to start than ilbmtoppm takes), its output to /dev/null (hyperfine's own), the options in the
# environment that both commands inherit.
AMIHOST_OPTIONS=$still hyperfine -N --warmup 3 --min-runs 30 --export-json "$work/show.json" \
  -n "stillview (show and end)" "$bin/stillview $picture" \
  -n "ilbmtoppm" "ilbmtoppm $picture"
AMIHOST_OPTIONS=$still:capture=$work/capture hyperfine -N --warmup 3 --min-runs 30 --export-json "$work/one.json" \
  -n "stillview (capture)" "$bin/stillview $picture" \
  -n "ffmpeg (to PNG)" "ffmpeg -v error -nostdin -y -i $picture $work/picture.png"
hyperfine -N --warmup 2 --min-runs 10 --export-json "$work/anim.json" \
  -n "flipbook ($pictures captured)" "env AMIHOST_OPTIONS=$flip:capture=$work/capture $bin/flipbook $anim 0" \
  -n "ffmpeg ($pictures PNGs)" \
  "ffmpeg -v error -nostdin -y -stream_loop 20 -i $anim -frames:v $pictures $work/ffmpeg/%04d.png" \
  -n "flipbook ($pictures captured, capture_display=off)" \
  "env AMIHOST_OPTIONS=$flip:capture=$work/capture:capture_display=off $bin/flipbook $anim 0"

echo
jq -r '
  .results as [$show, $ilbmtoppm] |
  "show and end: stillview \($show.mean * 1000 * 10 | round / 10) ms, ilbmtoppm \($ilbmtoppm.mean * 1000 * 10 | round / 10) ms, " +
  "ratio \(($ilbmtoppm.mean / $show.mean) * 100 | round / 100) (goal: 1 or above)"' "$work/show.json"
jq -r '
  .results as [$capture, $ffmpeg] |
  "one picture captured: stillview \($capture.mean * 1000 * 10 | round / 10) ms, ffmpeg \($ffmpeg.mean * 1000 * 10 | round / 10) ms, " +
  "ratio \(($ffmpeg.mean / $capture.mean) * 100 | round / 100) (goal: 2 or above)"' "$work/one.json"
jq -r --argjson n $pictures '
  .results as [$ours, $ffmpeg, $front] |
  "\($n) pictures captured: flipbook \($ours.mean * 1000 | round) ms, ffmpeg \($ffmpeg.mean * 1000 | round) ms, " +
  "ratio \(($ffmpeg.mean / $ours.mean) * 100 | round / 100) (goal: 1 or above); " +
  "front pictures only: \($front.mean * 1000 | round) ms, ratio \(($ffmpeg.mean / $front.mean) * 100 | round / 100)"' "$work/anim.json"
