#!/usr/bin/env bash
# Validates the AppStream metainfo strictly (any issue but a pedantic hint fails it), with one
# allowance: the <developer> element, which AppStream 1.0 asks for, is unknown to validators
# before 1.0 (Debian 12's is 0.16), which name it as an unknown tag; the <developer_name> they
# know instead is what 1.0 calls deprecated. Usage: metainfo_valid.sh FILE
output=$(appstreamcli validate --no-net --strict --no-color "$1" 2>&1)
status=$?
[ "$status" -eq 0 ] && exit 0
version=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
issues=$(grep -E '^[EWIP]: ' <<<"$output")
if dpkg --compare-versions "${version:-0}" lt 1.0 &&
  [ -n "$issues" ] && ! grep -Ev '^I: [^ ]+: unknown-tag developer$' <<<"$issues" >/dev/null; then
  echo "appstreamcli $version does not know <developer>, and has nothing else to say"
  exit 0
fi
echo "$output"
echo "appstreamcli $version exited with status $status"
exit 1
