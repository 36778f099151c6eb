# shellcheck shell=bash
# Where this machine's apt finds Debian's packages, for scripts that fetch or make a release of
# their own (a fresh root, a source package) from the same archive. Sourced.
#
# The first source of Debian packages for SUITE in apt's own configuration, one-line
# (sources.list, *.list) or deb822 (*.sources): "URI KEYRING", the keyring possibly empty.
find_mirror() {  # SUITE
  local wanted=$1 lists=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && lists+=("$f")
  done
  if [ ${#lists[@]} -gt 0 ]; then
    awk -v suite="$wanted" '
      $1 == "deb" {
        keyring = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /signed-by=/) { keyring = $i; sub(/.*signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
            if ($i ~ /\]$/) break
          }
          i++
        }
        if ($(i + 1) == suite) { print $i, keyring; exit }
      }' "${lists[@]}"
  fi
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v suite="$wanted" '
      function check() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "" && enabled != "no")
          { print uri, keyring; found = 1; exit }
        types = suites = uri = keyring = enabled = ""
      }
      /^[ \t]*$/ { check(); next }
      /^[ \t]*#/ { next }
      tolower($1) == "types:" { $1 = ""; types = substr($0, 2) }
      tolower($1) == "suites:" { $1 = ""; suites = substr($0, 2) }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "signed-by:" { keyring = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) check() }' "$f"
  done
}
