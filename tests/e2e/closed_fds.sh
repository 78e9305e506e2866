#!/bin/bash
# Programs started with standard descriptors closed: the files they open never
# take descriptor 0, 1 or 2, so the console text cannot land in a table or an
# output file.  Each run is compared with the same run made with every
# descriptor open.
# Usage: bash closed_fds.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init closed_fds "${1:-}"
export LC_ALL=C.UTF-8

"$bin/pelmo-sample" "$tmp/T.DBF" --records 2000 --mark-every 7 >/dev/null || { fail "pelmo-sample failed"; exit 1; }
cp "$tmp/T.DBF" "$tmp/T.DBF.before"
"$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/REF.TXT" SDF >/dev/null 2>&1 || fail "reference export failed"
[ "$(stat -c %s "$tmp/REF.TXT")" -eq $((2000 * 185 + 1)) ] || fail "reference export has the wrong size"

# Each case: a name and the redirections the shell applies to PELMOTXT.
cases=(
  "stdout-closed|>&-"
  "stdin-stdout-closed|<&- >&-"
  "all-closed|<&- >&- 2>&-"
  "stderr-closed|2>&- >/dev/null"
)
for c in "${cases[@]}"; do
  name=${c%%|*}
  redir=${c#*|}
  out="$tmp/$name.TXT"
  cp "$tmp/T.DBF.before" "$tmp/T.DBF"
  eval "\"\$bin/PELMOTXT\" \"\$tmp/T.DBF\" \"\$out\" SDF $redir"
  rc=$?
  [ $rc -eq 0 ] || fail "$name ($redir): status $rc, expected 0"
  cmp -s "$tmp/T.DBF" "$tmp/T.DBF.before" || fail "$name ($redir): the table was changed"
  cmp -s "$out" "$tmp/REF.TXT" || fail "$name ($redir): the output file differs from the reference export"
done

# A failure message with standard error closed does not reach the table.
printf 'keep' >"$tmp/EXIST.TXT"
cp "$tmp/T.DBF.before" "$tmp/T.DBF"
"$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/EXIST.TXT" SDF 2>&- >/dev/null
rc=$?
[ $rc -eq 1 ] || fail "existing output with stderr closed: status $rc, expected 1"
cmp -s "$tmp/T.DBF" "$tmp/T.DBF.before" || fail "existing output with stderr closed: the table was changed"
[ "$(cat "$tmp/EXIST.TXT")" = keep ] || fail "existing output with stderr closed: the output was changed"

# pelmo-sample with its report's descriptor closed writes the same database.
"$bin/pelmo-sample" "$tmp/R.DBF" --records 20 --memo >/dev/null || fail "pelmo-sample reference failed"
for redir in ">&-" "<&- >&- 2>&-"; do
  rm -f "$tmp/C.DBF" "$tmp/C.DBT"
  eval "\"\$bin/pelmo-sample\" \"\$tmp/C.DBF\" --records 20 --memo $redir"
  rc=$?
  [ $rc -eq 0 ] || fail "pelmo-sample ($redir): status $rc"
  cmp -s "$tmp/C.DBF" "$tmp/R.DBF" || fail "pelmo-sample ($redir): the table differs from the reference"
  cmp -s "$tmp/C.DBT" "$tmp/R.DBT" || fail "pelmo-sample ($redir): the memo file differs from the reference"
done

cli_end
