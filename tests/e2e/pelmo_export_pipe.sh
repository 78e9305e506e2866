#!/bin/bash
# pelmo export to standard output when the reader goes away early: the
# export ends quietly (nothing on standard error, status 1); a reader that
# takes everything gets the whole export (status 0); a full device is a
# failed write and says so.
# Usage: bash pelmo_export_pipe.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init pelmo_export_pipe "${1:-}"
export LC_ALL=C.UTF-8
[ -x "$bin/pelmo" ] || cli_skip "pelmo is not built (no SQLite library)"

"$bin/pelmo-sample" "$tmp/T.DBF" --records 20000 --memo >/dev/null || { fail "pelmo-sample failed"; exit 1; }
"$bin/pelmo" export "$tmp/T.DBF" --format csv -o "$tmp/ref.csv" || fail "reference export failed"

for format in csv jsonl; do
  for reader in "head -c 10" "head -n 1" "true"; do
    "$bin/pelmo" export "$tmp/T.DBF" --format $format -o - 2>"$tmp/err" | $reader >/dev/null
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 1 ] || fail "$format | $reader: status $rc, expected 1"
    [ ! -s "$tmp/err" ] || fail "$format | $reader: standard error: $(head -c 200 "$tmp/err")"
  done
done

"$bin/pelmo" export "$tmp/T.DBF" --format csv -o - 2>"$tmp/err" | cat >"$tmp/all.csv"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || fail "| cat: status $rc, expected 0"
cmp -s "$tmp/all.csv" "$tmp/ref.csv" || fail "| cat: not the whole export"

"$bin/pelmo" export "$tmp/T.DBF" --format csv -o - >/dev/full 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "> /dev/full: status $rc, expected 1"
grep -q "standard output: cannot be written" "$tmp/err" || fail "> /dev/full: no message: $(head -c 200 "$tmp/err")"

cli_end
