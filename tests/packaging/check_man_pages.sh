#!/usr/bin/env bash
# check_man_pages.sh GROFF DATADIR PAGE...: each page must format with no
# warning (groff -man -ww -z), must be a manual page of its own name, and
# must name the installed files under DATADIR (no placeholder left).
set -u
groff=$1
datadir=$2
shift 2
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
  if grep -n '@[A-Z_]*@' "$page"; then
    echo "$page: a placeholder was not filled in"; status=1
  fi
  if grep -q '^\.SH FILES' "$page" && ! grep -q "^\.I $datadir/" "$page"; then
    echo "$page: FILES names nothing under $datadir"; status=1
  fi
done
exit $status
