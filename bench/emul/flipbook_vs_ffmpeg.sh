#!/usr/bin/env bash
# flipbook at delay 0, headless, on the interpreter, against ffmpeg decoding the same animation
# looped to the same number of frames, one hyperfine run per animation (ours beside ffmpeg):
#   color-balls.anim from the fixtures folder ($VELLUM_FIXTURES_DIR, else the build's setting)
#   and three 320x256x5 op-5 animations made here: sparse, medium and dense change.
# Usage: bench/emul/flipbook_vs_ffmpeg.sh <build dir> [fixtures dir]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir> [fixtures dir]}" && pwd)
fixtures=${2:-${VELLUM_FIXTURES_DIR-$(sed -n 's/^VELLUM_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)}}
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/bin
# The tools by name, our programs by path: each must be there to run.
for needed in hyperfine ffmpeg jq python3 "$bin/flipbook" "$bin/animwrite"; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is missing (scripts/setup, or build it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=() files=() passes=()
if [ -n "$fixtures" ] && [ -f "$fixtures/color-balls.anim" ]; then
  names+=(color-balls) files+=("$fixtures/color-balls.anim") passes+=(14)
else
  echo "bench: no color-balls.anim in ${fixtures:-(no folder)}: only the animations made here" >&2
fi
for kind in sparse medium dense; do
  mkdir "$work/$kind"
  python3 "$here/op5_frames.py" "$kind" "$work/$kind" 16
  "$bin/animwrite" --planes 5 --wrap "$work/$kind.anim" "$work/$kind"/*.ppm
  names+=("$kind") files+=("$work/$kind.anim") passes+=(18) # 16 frames and the two that wrap
done

for i in "${!names[@]}"; do
  loops=$(( 10000 / passes[i] ))
  pictures=$(( passes[i] * (loops + 1) ))
  env="display=headless:button_after=$(( pictures - 2 ))"
  out=$(env AMIHOST_OPTIONS="$env" "$bin/flipbook" "${files[i]}" 0)
  [ "$out" = "VELL_IFFError value is 0" ] || { echo "bench: flipbook printed: $out" >&2; exit 1; }
  hyperfine -N --warmup 1 --min-runs 5 --export-json "$work/${names[i]}.json" \
    -n "flipbook ${names[i]} ($pictures pictures)" "env AMIHOST_OPTIONS=$env $bin/flipbook ${files[i]} 0" \
    -n "ffmpeg ${names[i]} ($pictures frames)" "ffmpeg -v error -nostdin -stream_loop $loops -i ${files[i]} -f null -"
  jq -r --arg name "${names[i]}" --argjson n "$pictures" '
    .results as [$ours, $theirs] |
    "\($name): flipbook \($n / $ours.mean | floor) pictures/s, ffmpeg \($n / $theirs.mean | floor) frames/s, " +
    "ratio \(($theirs.mean / $ours.mean) * 100 | round / 100) (goal: 2)"' "$work/${names[i]}.json" >>"$work/summary"
done
echo
cat "$work/summary"
