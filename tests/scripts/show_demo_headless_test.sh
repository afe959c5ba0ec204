#!/usr/bin/env bash
# make demo's last step where there is no display, with the real programs: it says it runs
# headless, ends with 0, and leaves the picture shown and every picture of the animation as PNG.
# usage: show_demo_headless_test.sh SOURCE_FOLDER BIN_FOLDER
set -uo pipefail
source_dir=$1 bin=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A build folder of its own, so that the demo's files land in the scratch folder; the programs
# still find their libraries beside their real place.
mkdir "$scratch/build"
ln -s "$bin" "$scratch/build/bin"
env -u DISPLAY -u WAYLAND_DISPLAY -u CI bash "$source_dir/scripts/show-demo" "$scratch/build" \
  >"$scratch/out" 2>&1 </dev/null
status=$?
problems=()
[ "$status" = 0 ] || problems+=("exit code $status")
grep -q 'running headless' "$scratch/out" || problems+=("it did not say it runs headless")
out=$scratch/build/demo
for png in "$out/still/front-0001.png" "$out/still/display-0001.png" "$out/anim/front-0001.png" "$out/anim/front-0002.png"; do
  [ "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || problems+=("no PNG $png")
done
if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  sed 's/^/  | /' "$scratch/out"
  exit 1
fi
echo "show-demo headless: 1 passed, 0 failed"
