#!/usr/bin/env bash
# apt_suite_entries (scripts/lib/apt-sources.bash), which gives check-fresh's new root the package
# source of this machine's apt: each case below is a small /etc/apt and the entries for bookworm
# that apt itself reads from it (one-line and deb822 forms as sources.list(5) describes them).
# usage: apt_sources_test.sh SOURCE_FOLDER
set -uo pipefail
source_dir=$1
. "$source_dir/scripts/lib/apt-sources.bash"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# "== NAME" starts a case, "-- FILE" a file of its /etc/apt, "-- expected" what it must give.
cases=$(
  cat <<'TABLE'
== deb822: two paragraphs, a comment inside one, two suites in one
-- sources.list.d/debian.sources
Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
-- sources.list.d/other.list.disabled
deb https://example.org/apt bookworm main
-- expected
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
== one-line: options, comments, deb-src and other suites left out
-- sources.list
# deb http://old.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://mirror.example/debian  bookworm main contrib # near
deb-src http://mirror.example/debian bookworm main
deb http://mirror.example/debian trixie main
deb http://mirror.example/debian bookwormish main
-- expected
deb http://mirror.example/debian bookworm main contrib
== deb822: disabled, source-only and mixed paragraphs; field names in any case
-- sources.list.d/a.sources
Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

types: deb-src
uris: http://src.example/debian
suites: bookworm
components: main

Types: deb-src deb
URIs: http://both.example/debian
Suites: bookworm
Components: main non-free-firmware
-- expected
deb http://both.example/debian bookworm main non-free-firmware
== deb822: every URI with every suite; an inline key's lines are not fields
-- sources.list.d/b.sources
Types: deb
URIs: http://one.example/debian http://two.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 Suites: sid
 URIs: http://wrong.example/debian
 -----END PGP PUBLIC KEY BLOCK-----
-- expected
deb http://one.example/debian bookworm main
deb http://one.example/debian bookworm-updates main
deb http://two.example/debian bookworm main
deb http://two.example/debian bookworm-updates main
== both forms and both places: an entry given twice comes once
-- sources.list
deb http://deb.debian.org/debian bookworm main
-- sources.list.d/extra.list
deb http://deb.debian.org/debian bookworm main
-- sources.list.d/extra.sources
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
-- expected
deb http://deb.debian.org/debian bookworm main
== no source for bookworm: nothing
-- sources.list
deb http://deb.debian.org/debian trixie main
-- expected
TABLE
)

passed=0 failed=0
run_case() {
  [ -n "$name" ] || return 0
  local got
  got=$(apt_suite_entries "$scratch/etc" bookworm)
  if [ "$got" = "$(cat "$scratch/expected")" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    diff <(cat "$scratch/expected") <(printf '%s\n' "$got") | sed 's/^/  | /'
  fi
}
name='' file=''
while IFS= read -r line; do
  if [[ $line == '== '* ]]; then
    run_case
    name=${line#== }
    rm -rf "$scratch/etc"
    mkdir -p "$scratch/etc/sources.list.d"
    : >"$scratch/expected"
  elif [[ $line == '-- '* ]]; then
    file=${line#-- }
    [ "$file" = expected ] && file=$scratch/expected || file=$scratch/etc/$file
    : >"$file"
  else
    printf '%s\n' "$line" >>"$file"
  fi
done <<<"$cases"
run_case

echo "apt sources: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
