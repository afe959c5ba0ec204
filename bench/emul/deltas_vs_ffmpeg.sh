#!/usr/bin/env bash
# flipbook against ffmpeg for each delta operation that ffmpeg reads (5, 3, J, d, e, l): one
# animation per operation from animwrite, a 48-pixel box moving over a 320x256 picture of 32
# colours (netpbm), 40 frames; flipbook at delay 0 on the default 68k backend for 1000 pictures,
# ffmpeg decoding the file looped to the same number of frames. Prints each ratio.
# Usage: bench/emul/deltas_vs_ffmpeg.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir>}" && pwd)
bin=$build/bin
# The tools by name, our programs by path: each must be there to run.
for needed in hyperfine ffmpeg jq ppmpat pnmquant ppmmake pnmpaste "$bin/flipbook" "$bin/animwrite"; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is missing (scripts/setup, or build it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames=40
loops=24
pictures=$(( frames * (loops + 1) ))
ppmpat -poles -randomseed=1 320 256 2>/dev/null | pnmquant 31 2>/dev/null >"$work/base.ppm"
ppmmake rgb:ff/00/ff 48 48 >"$work/box.ppm"
names=()
for k in $(seq 0 $(( frames - 1 ))); do
  name=$(printf '%s/frame%02d.ppm' "$work" "$k")
  pnmpaste "$work/box.ppm" $(( 6 * k )) $(( 3 * k )) "$work/base.ppm" >"$name"
  names+=("$name")
done

echo "operation  flipbook pictures/s  ffmpeg frames/s  ratio (goal: above 1)"
for op in 5 3 J d e l; do
  anim=$work/op-$op.anim
  "$bin/animwrite" --op "$op" "$anim" "${names[@]}"
  options="display=headless:button_after=$(( pictures - 2 ))"
  out=$(env AMIHOST_OPTIONS="$options" "$bin/flipbook" "$anim" 0)
  [ "$out" = "VELL_IFFError value is 0" ] || { echo "bench: flipbook printed for op $op: $out" >&2; exit 1; }
  hyperfine -N --warmup 1 --min-runs 5 --export-json "$work/$op.json" \
    "env AMIHOST_OPTIONS=$options $bin/flipbook $anim 0" \
    "ffmpeg -v error -nostdin -stream_loop $loops -i $anim -f null -" >/dev/null
  jq -r --arg op "$op" --argjson n "$pictures" '
    .results as [$ours, $theirs] |
    "\($op)          \($n / $ours.mean | floor)                 \($n / $theirs.mean | floor)             " +
    "\(($theirs.mean / $ours.mean) * 100 | round / 100)"' "$work/$op.json"
done
