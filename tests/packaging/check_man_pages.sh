#!/usr/bin/env bash
# check_man_pages.sh GROFF PAGE...: each page must format with no warning
# (groff -man -ww -z) and must be a manual page of its own name.
set -u
groff=$1
shift
status=0
for page in "$@"; do
  warnings=$("$groff" -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
  name=$(basename "$page" .1)
  title=$(sed -n 's/^\.TH \([^ ]*\) 1 .*/\1/p' "$page" | sed 's/\\-/-/g')
  if [ "$title" != "$(echo "$name" | tr a-z A-Z)" ]; then
    echo "$page: .TH names '$title', not ${name^^}"; status=1
  fi
  if ! "$groff" -man -Tutf8 -P-cbou "$page" 2>/dev/null | grep -q "^NAME"; then
    echo "$page: no NAME section in the formatted page"; status=1
  fi
done
exit $status
