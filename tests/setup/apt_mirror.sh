#!/usr/bin/env bash
# The Debian mirror this machine's apt takes its packages from: the first URI
# of the main archive, that is of an enabled `deb` source with the component
# main whose URI (http, https or file) ends in /debian. The deb822 files
# etc/apt/sources.list.d/*.sources are read first, then the one-line form in
# etc/apt/sources.list and etc/apt/sources.list.d/*.list. Prints the URI
# without a trailing slash; prints nothing and exits 1 where there is none.
#
#   tests/setup/apt_mirror.sh [ROOT]    (the sources under ROOT; default /)
set -euo pipefail

apt="${1:-}/etc/apt"
shopt -s nullglob
deb822=("$apt"/sources.list.d/*.sources)
one_line=()
for file in "$apt/sources.list" "$apt"/sources.list.d/*.list; do
  [ -f "$file" ] && one_line+=("$file")
done

# The URI test both forms share: a scheme debootstrap takes, and the path of
# Debian's main archive (not debian-security, nor another vendor's archive).
main_archive='function main_archive(uri) {
  return uri ~ /^(https?:\/\/[^\/]+|file:)\/(.*\/)?debian\/?$/
}
function found(uri) {
  sub(/\/+$/, "", uri)
  print uri
  done = 1
  exit
}
function has(words, word,    list, n, i) {
  n = split(words, list)
  for (i = 1; i <= n; i++)
    if (list[i] == word) return 1
  return 0
}'

if [ "${#deb822[@]}" -gt 0 ] && awk "$main_archive"'
  # One stanza ends at a blank line or at the end of its file; a line that
  # starts with white space goes on with the field above it.
  function stanza_end(    list, n, i) {
    if (has(field["types"], "deb") && tolower(field["enabled"]) != "no" && has(field["components"], "main")) {
      n = split(field["uris"], list)
      for (i = 1; i <= n; i++)
        if (main_archive(list[i])) found(list[i])
    }
    split("", field)
    name = ""
  }
  FNR == 1          { stanza_end() }
  /^#/              { next }
  /^[ \t]*$/        { stanza_end(); next }
  /^[ \t]/          { if (name != "") field[name] = field[name] " " $0; next }
  {
    colon = index($0, ":")
    name = tolower(substr($0, 1, colon - 1))
    field[name] = substr($0, colon + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", field[name])
  }
  END { if (!done) stanza_end(); exit !done }' "${deb822[@]}"; then
  exit 0
fi

# deb [ OPTION=VALUE ... ] URI SUITE [COMPONENT ...]
[ "${#one_line[@]}" -gt 0 ] && awk "$main_archive"'
  { sub(/#.*/, "") }
  $1 == "deb" {
    i = 2
    if ($i ~ /^\[/) {
      while (i < NF && $i !~ /\]$/) i++
      i++
    }
    uri = $i
    components = ""
    for (j = i + 2; j <= NF; j++) components = components " " $j
    if (has(components, "main") && main_archive(uri)) found(uri)
  }
  END { exit !done }' "${one_line[@]}"
