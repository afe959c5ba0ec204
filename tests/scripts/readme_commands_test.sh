#!/usr/bin/env bash
# scripts/demo, scripts/check, scripts/setup and scripts/show-demo with every step they run stood in for by a
# stub on PATH (make, dpkg-query, dpkg, apt-get, sudo, id; what makes a root only fails) or in a build folder of stubs (makedemo and the two
# programs): what they run, in which order, and the exit code they end with. Nothing is installed
# or built.
# usage: readme_commands_test.sh SOURCE_FOLDER
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stubs=$scratch/stubs
mkdir -p "$stubs" "$scratch/build/bin"

# Each stub writes one line to $STUB_LOG: what ran, with its arguments or options.
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
stub "$stubs/make" 'echo "make $*" >>"$STUB_LOG"; exit "${STUB_MAKE_EXIT:-0}"'
stub "$stubs/dpkg-query" '[ -n "${STUB_MISSING:-}" ] && exit 1; printf "install ok installed"'
stub "$stubs/apt-get" 'echo "apt-get $*" >>"$STUB_LOG"; [ "$1" = install ] && exit "${STUB_APT_EXIT:-0}"; exit 0'
stub "$stubs/sudo" 'echo sudo >>"$STUB_LOG"; exec "$@"'
stub "$stubs/dpkg" 'echo "dpkg $*" >>"$STUB_LOG"'
stub "$stubs/id" '[ "$1" = -u ] && echo "${STUB_UID:-0}"'
for tool in debootstrap unshare chroot; do
  stub "$stubs/$tool" "echo \"$tool \$*\" >>\"\$STUB_LOG\"; exit 1"
done
stub "$scratch/build/bin/makedemo" 'touch "$1/demo-picture.iff" "$1/demo-anim.anim"'
# A program run writes its first capture when it has a capture= folder, unless told not to.
viewer='name=$(basename "$0")
echo "$name $AMIHOST_OPTIONS" >>"$STUB_LOG"
folder=$(tr ":" "\n" <<<"$AMIHOST_OPTIONS" | sed -n "s/^capture=//p")
[ -n "$folder" ] && [ -z "${STUB_NO_CAPTURE:-}" ] && echo png >"$folder/front-0001.png"
code=STUB_${name^^}_EXIT
exit "${!code:-0}"'
stub "$scratch/build/bin/stillview" "$viewer"
stub "$scratch/build/bin/flipbook" "$viewer"

passed=0 failed=0
# One case a line: name | command | environment | exit code | the log, its lines joined by "; "
# (an extended regular expression matched against the whole log) | a pattern that the output must
# match (empty: anything) | a pattern that the log must not match (empty: none).
cases=$(
  cat <<'TABLE'
demo, nothing missing           | demo                | -                               | 0   | make demo                                     |
check, nothing missing          | check               | -                               | 0   | make check                                    |
demo passes JOBS on to make     | demo JOBS=3         | -                               | 0   | make demo JOBS=3                              |
demo --help runs nothing        | demo --help         | -                               | 0   |                                               | usage: bash scripts/demo
check --help runs nothing       | check --help        | -                               | 0   |                                               | usage: bash scripts/check
check -h runs nothing           | check -h            | -                               | 0   |                                               | usage: bash scripts/check
an unknown argument             | demo --bogus        | -                               | 2   |                                               | unknown argument '--bogus'
JOBS must be a number above 0   | check JOBS=0        | -                               | 2   |                                               | unknown argument 'JOBS=0'
JOBS must be a whole number     | demo JOBS=1x0       | -                               | 2   |                                               | unknown argument 'JOBS=1x0'
demo installs without tests     | demo                | STUB_MISSING=1                  | 0   | apt-get update -qq; apt-get install .* make .*g\+\+-m68k-linux-gnu[^;]*; make demo | setup: installing | gtest|benchmark|xvfb|ffmpeg|netpbm|clang|powerpc
check installs the tests' tools | check               | STUB_MISSING=1                  | 0   | apt-get update -qq; apt-get install .*make.*libgtest-dev.*xvfb[^;]*; make check |
a failing install stops demo    | demo                | STUB_MISSING=1 STUB_APT_EXIT=100 | 100 | apt-get update -qq; apt-get install [^;]*     |
a failing install stops check   | check               | STUB_MISSING=1 STUB_APT_EXIT=100 | 100 | apt-get update -qq; apt-get install [^;]*     |
setup --fresh: debootstrap only | setup --fresh       | STUB_MISSING=1                  | 0   | apt-get update -qq; apt-get install -y -qq --no-install-recommends debootstrap |
setup refuses an unknown option | setup --test        | STUB_MISSING=1                  | 2   |                                               | usage: scripts/setup
setup aarch64 adds arm64 first  | setup aarch64       | STUB_MISSING=1                  | 0   | dpkg --print-foreign-architectures; dpkg --add-architecture arm64; apt-get update -qq; apt-get install .* make .*libgtest-dev .*g\+\+-aarch64-linux-gnu .*libgtest-dev:arm64[^;]* |
setup as a user goes via sudo   | setup               | STUB_MISSING=1 STUB_UID=1000    | 0   | sudo; apt-get update -qq; sudo; apt-get install [^;]* |
check-fresh needs root          | check-fresh         | STUB_UID=1000                   | 1   |                                               | needs root
check-fresh takes no argument   | check-fresh --keep  | -                               | 2   |                                               | usage: scripts/check-fresh
a failing make ends check       | check               | STUB_MAKE_EXIT=7                | 7   | make check                                    |
a failing make ends demo        | demo JOBS=2         | STUB_MAKE_EXIT=2                | 2   | make demo JOBS=2                              |
no display: headless            | show-demo           | -                               | 0   | stillview display=headless:break=wait:capture=[^;]*/still; flipbook display=headless:button_after=48:capture=[^;]*/anim | no display \(neither DISPLAY nor WAYLAND_DISPLAY
an X display: a window          | show-demo           | DISPLAY=:99                     | 0   | stillview display=window; flipbook display=window |
a Wayland display: a window     | show-demo           | WAYLAND_DISPLAY=wayland-9       | 0   | stillview display=window; flipbook display=window |
CI: headless with a display     | show-demo           | DISPLAY=:99 CI=true             | 0   | stillview display=headless[^;]*; flipbook display=headless[^;]* | CI is set
a failing stillview stops       | show-demo           | STUB_STILLVIEW_EXIT=3           | 3   | stillview display=headless[^;]*               |
a window that cannot open       | show-demo           | DISPLAY=:99 STUB_STILLVIEW_EXIT=2 | 2 | stillview display=window                      |
a failing flipbook ends it      | show-demo           | DISPLAY=:99 STUB_FLIPBOOK_EXIT=130 | 130 | stillview display=window; flipbook display=window |
no picture captured is a fault  | show-demo           | STUB_NO_CAPTURE=1               | 1   | stillview display=headless[^;]*; flipbook display=headless[^;]* | left no
TABLE
)

while IFS='|' read -r name command environment code log output unwanted; do
  trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }
  name=$(trim "$name") command=$(trim "$command") environment=$(trim "$environment")
  code=$(trim "$code") log=$(trim "$log") output=$(trim "$output") unwanted=$(trim "$unwanted")
  read -r -a words <<<"$command"
  script=${words[0]}
  arguments=("${words[@]:1}")
  [ "$script" = show-demo ] && arguments=("$scratch/build")
  read -r -a variables <<<"${environment/#-/}"
  : >"$scratch/log"
  rm -rf "$scratch/build/demo"
  env -u DISPLAY -u WAYLAND_DISPLAY -u CI PATH="$stubs:$PATH" STUB_LOG="$scratch/log" "${variables[@]}" \
    bash "$source_dir/scripts/$script" "${arguments[@]}" >"$scratch/out" 2>&1 </dev/null
  status=$?
  ran=$(paste -sd ';' "$scratch/log" | sed 's/;/; /g')
  problems=()
  [ "$status" = "$code" ] || problems+=("exit code $status, expected $code")
  grep -Eqx -- "$log" <<<"$ran" || problems+=("ran '$ran', expected /$log/")
  [ -z "$unwanted" ] || ! grep -Eq -- "$unwanted" <<<"$ran" || problems+=("ran '$ran', which it must not (/$unwanted/)")
  [ -z "$output" ] || grep -Eq -- "$output" "$scratch/out" || problems+=("output lacks /$output/")
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s (%s): %s\n' "$name" "$command" "$(printf '%s; ' "${problems[@]}")"
    sed 's/^/  | /' "$scratch/out"
  fi
done <<<"$cases"

echo "readme commands: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
