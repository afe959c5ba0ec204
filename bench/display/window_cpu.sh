#!/usr/bin/env bash
# The window's cost, on an X server of its own (Xvfb) with SDL's software renderer:
#   stillview showing one picture: the CPU time it uses over 5 s (from /proc/PID/stat), as a
#   share of one core (goal: under 2 %);
#   flipbook at delay 2: the pictures a second that reach the X screen (grabbed by ffmpeg at
#   50 frames a second, a change counted when a grabbed frame differs from the one before), with
#   25 asked for, and its CPU share meanwhile.
# The files come from the fixtures folder (files made by other programs: $VELLUM_FIXTURES_DIR, else
# the build's setting); without raytraced-lores.iff stillview shows a picture made by netpbm,
# without color-balls.anim the flipbook part is skipped.
# Usage: bench/display/window_cpu.sh <build dir> [fixtures dir]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build dir> [fixtures dir]}" && pwd)
fixtures=${2:-${VELLUM_FIXTURES_DIR-$(sed -n 's/^VELLUM_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)}}
bin=$build/bin
for needed in Xvfb ffmpeg ppmpat pnmquant ppmtoilbm; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is not installed (scripts/setup)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
# The software renderer drawing straight into the window (SDL would otherwise draw its window
# through OpenGL, which Xvfb runs on the CPU).
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 AMIHOST_OPTIONS=display=window
hz=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# Starts a program in the window and waits until it has shown its first picture and settled; its
# pid in $started.
start() {
  "$@" >"$work/out" 2>"$work/err" &
  started=$!
  pids+=($started)
  sleep 2
  kill -0 "$started" 2>/dev/null || { echo "bench: $* ended: $(cat "$work/out" "$work/err")" >&2; exit 1; }
}

# The CPU share of process $1 over $2 seconds, in % of one core.
share() {
  local before after
  before=$(ticks "$1")
  sleep "$2"
  after=$(ticks "$1")
  awk -v t=$((after - before)) -v hz="$hz" -v s="$2" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# A file of the fixtures folder, or nothing when there is none.
fixture() { if [ -n "$fixtures" ] && [ -f "$fixtures/$1" ]; then echo "$fixtures/$1"; fi; }
missing() { echo "bench: no $1 in ${fixtures:-(no folder)} (set VELLUM_FIXTURES_DIR to the folder of files made by" \
  "other programs): $2" >&2; }

picture=$(fixture raytraced-lores.iff)
if [ -z "$picture" ]; then
  missing raytraced-lores.iff "stillview shows a 320x256x5 picture made by netpbm"
  picture=$work/picture.iff
  ppmpat -poles -randomseed=1 320 256 2>/dev/null | pnmquant 32 2>/dev/null | ppmtoilbm -fixplanes 5 >"$picture" 2>/dev/null
fi
start "$bin/stillview" "$picture"
still=$(share "$started" 5)
kill -INT "$started"
wait "$started" || true
echo "stillview $(basename "$picture"), a still picture for 5 s: $still % of one core (goal: under 2 %)"

anim=$(fixture color-balls.anim)
if [ -z "$anim" ]; then
  missing color-balls.anim "flipbook not measured"
  exit 0
fi
start "$bin/flipbook" "$anim" 2
share "$started" 4 >"$work/anim" &
sharer=$!
ffmpeg -loglevel error -f x11grab -draw_mouse 0 -framerate 50 -video_size 1280x1024 -i "$DISPLAY" -t 4 \
  -f framemd5 "$work/frames" </dev/null
wait "$sharer"
anim=$(cat "$work/anim")
kill -INT "$started"
sleep 1.5
kill -INT "$started" 2>/dev/null || true
wait "$started" 2>/dev/null || true
changes=$(awk -F', *' '!/^#/ { if (seen++ && $6 != last) n++; last = $6 } END { print n + 0 }' "$work/frames")
awk -v n="$changes" -v cpu="$anim" 'BEGIN {
  printf "flipbook color-balls.anim 2: %.1f pictures/s on the X screen (25 asked for), %s %% of one core\n", n / 4, cpu }'
