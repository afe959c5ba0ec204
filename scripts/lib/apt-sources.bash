# The entries of apt's package sources, for scripts/check-fresh: what a new root's sources.list
# needs to take the packages from where this machine's apt takes them.
# apt_suite_entries ETC_APT SUITE: the "deb" entries for SUITE and its SUITE-* suites (updates,
# security) in ETC_APT/sources.list, ETC_APT/sources.list.d/*.list (one-line form) and
# ETC_APT/sources.list.d/*.sources (deb822 form), one a line as "deb URI SUITE COMPONENTS...",
# without options, sorted, each once.
apt_suite_entries() {
  local etc=$1 suite=$2
  apt_deb_entries "$etc" | awk -v suite="$suite" '$3 == suite || index($3, suite "-") == 1' | LC_ALL=C sort -u
}

apt_deb_entries() {
  local etc=$1 f
  for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 4 { $1 = $1; print }'
  done
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Paragraphs of "Field: value" lines, a value's further lines indented (a key in Signed-By);
    # a deb paragraph gives one entry per URI and suite.
    awk '
      function flush(  u, s, nu, ns, us, ss) {
        if (types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false|off|disable|without)$/) {
          nu = split(uris, us, " "); ns = split(suites, ss, " ")
          for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print "deb", us[u], ss[s], components
        }
        types = uris = suites = components = ""; enabled = "yes"
      }
      BEGIN { enabled = "yes" }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[A-Za-z0-9-]+:/ {
        field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value); gsub(/[ \t]+/, " ", value)
        if (field == "types") types = value; else if (field == "uris") uris = value
        else if (field == "suites") suites = value; else if (field == "components") components = value
        else if (field == "enabled") enabled = tolower(value)
      }
      END { flush() }' "$f"
  done
}
