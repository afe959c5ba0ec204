#!/usr/bin/env bash
# DecodePic of the 68k library on the interpreter against ilbmtoppm, netpbm's ILBM decoder, on
# the same ByteRun1 pictures made by netpbm: bytes of bitmap per second, and their ratio.
# ilbmtoppm's time is a whole run (start, decode, writing the PPM to /dev/null): the larger
# picture keeps the start a small part of it.
# Usage: bench/emul/decode_vs_ilbmtoppm.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir>}" && pwd)
for needed in hyperfine jq ppmpat pnmquant ppmtoilbm ilbmtoppm; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is not installed (scripts/setup)" >&2; exit 1; }
done
[ -x "$build/bin/bench_emul" ] || { echo "bench: $build/bin/bench_emul is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in "320 256 32 5" "1280 1024 256 8"; do
  read -r width height colours planes <<<"$size"
  picture=$work/picture.iff
  ppmpat -poles -randomseed=1 "$width" "$height" 2>/dev/null | pnmquant "$colours" 2>/dev/null |
    ppmtoilbm -fixplanes "$planes" -compress >"$picture" 2>/dev/null
  bytes=$(( (width + 15) / 16 * 2 * height * planes ))
  VELLUM_BENCH_ILBM=$picture "$build/bin/bench_emul" --benchmark_filter='BM_DecodePic_File/interpreter' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/ours.json"
  hyperfine -N --warmup 3 --min-runs 20 --export-json "$work/theirs.json" "ilbmtoppm $picture" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  ours=$(jq '.benchmarks[] | select(.aggregate_name == "median") | .bytes_per_second' "$work/ours.json")
  [ -n "$ours" ] || { echo "bench: DecodePic gave no figure for ${width}x${height}x${planes}" >&2; exit 1; }
  theirs=$(jq --argjson bytes "$bytes" '$bytes / .results[0].mean' "$work/theirs.json")
  jq -rn --argjson ours "$ours" --argjson theirs "$theirs" --arg what "${width}x${height}x${planes}" \
    '"DecodePic ByteRun1 \($what): \($ours / 1e6 * 10 | round / 10) MB/s on the interpreter, " +
     "ilbmtoppm \($theirs / 1e6 * 10 | round / 10) MB/s, ratio \(($ours / $theirs) * 100 | round / 100)"'
done
