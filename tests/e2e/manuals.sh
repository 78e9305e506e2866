#!/bin/bash
# The manual pages follow the programs: every long option a program's --help
# shows is described in its page, each page gives --help and --version and
# says how the header keeps the year, and PELMOTXT's page shows where its
# failures go.
# Usage: bash manuals.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init manuals "${1:-}"
man_dir=$(cd "$(dirname "$0")/../../man" && pwd)
command -v man >/dev/null || { echo "FAIL: man is not installed"; exit 1; }

for p in PELMOTXT Pelmaint pelmo-sample; do
  page="$man_dir/$p.1"
  text=$(LANG=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
  [ -n "$text" ] || { fail "$p: no manual page"; continue; }
  help=$("$bin/$p" --help </dev/null 2>/dev/null)
  [ -n "$help" ] || fail "$p --help printed nothing"
  for opt in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u) --help --version; do
    grep -qF -- "$opt" <<<"$text" || fail "$p: $opt is not in the manual page"
  done
  grep -q 'modulo 100' <<<"$text" && grep -q '1926' <<<"$text" || fail "$p: the page does not say how the header keeps the year"
done
pelmotxt=$(LANG=C.UTF-8 MANWIDTH=200 man -l "$man_dir/PELMOTXT.1" 2>/dev/null)
for want in 'standard error' 'NO_COLOR' '2> errors.log'; do
  grep -qF -- "$want" <<<"$pelmotxt" || fail "PELMOTXT: the page does not show [$want]"
done

cli_end
