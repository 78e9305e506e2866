#!/bin/bash
# pelmo-sample refuses an output whose table or memo name exists already
# (a file, a directory, a symbolic link even to nowhere) and leaves it as it
# was; --force replaces the pair.  Every database it makes is sound for
# pelmo check, and its compacting copy takes every record.
# Usage: bash sample_cli.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init sample_cli "${1:-}"
records_of() { od -An -j4 -N4 -tu4 "$1" | tr -d ' '; }
err_file=$(mktemp /tmp/sample-cli-err.XXXXXX)
trap 'rm -rf "$tmp" "$err_file"' EXIT
# The names, sizes, times and contents of what the directory holds.
state() { ls -lA --time-style=+%s "$tmp" | md5sum; cat "$tmp"/* 2>/dev/null | md5sum; }

"$bin/pelmo-sample" "$tmp/REAL.DBF" --records 300 --memo >/dev/null || { fail "pelmo-sample failed"; exit 1; }
[ "$(records_of "$tmp/REAL.DBF")" = 302 ] || fail "the first database does not count 302 records"

# Each case: a name, how to make what is in the way, and the table name given.
cases=(
  "existing pair|cp $tmp/REAL.DBF $tmp/A.DBF; cp $tmp/REAL.DBT $tmp/A.DBT|$tmp/A.DBF"
  "table only|cp $tmp/REAL.DBF $tmp/B.DBF|$tmp/B.DBF"
  "memo only|cp $tmp/REAL.DBT $tmp/C.DBT|$tmp/C.DBF"
  "lower-case memo only|echo memo >$tmp/d.dbt|$tmp/d.dbf"
  "dangling link at the table|ln -s $tmp/nowhere $tmp/E.DBF|$tmp/E.DBF"
  "link at the memo|echo target >$tmp/target; ln -s $tmp/target $tmp/F.DBT|$tmp/F.DBF"
  "directory|mkdir $tmp/G.DBF|$tmp/G.DBF"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what make name <<<"$c"
  eval "$make"
  before=$(state)
  out=$("$bin/pelmo-sample" "$name" --records 1 2>"$err_file")
  rc=$?
  err=$(cat "$err_file")
  after=$(state)
  [ $rc -eq 1 ] || fail "$what: status $rc, expected 1"
  grep -q "exists already; give --force to replace it" <<<"$err" || fail "$what: standard error said [$err]"
  [ -z "$out" ] || fail "$what: standard output said [$out]"
  [ "$before" = "$after" ] || fail "$what: the directory changed"
done
[ "$(cat "$tmp/target")" = target ] || fail "the file behind the memo link was changed"

# --force replaces the pair.
"$bin/pelmo-sample" "$tmp/A.DBF" --records 1 --force >/dev/null
rc=$?
[ $rc -eq 0 ] && [ "$(records_of "$tmp/A.DBF")" = 3 ] || fail "--force: status $rc, $(records_of "$tmp/A.DBF") records"
[ "$(stat -c %s "$tmp/A.DBT")" -lt "$(stat -c %s "$tmp/REAL.DBT")" ] || fail "--force: the memo file was not replaced"
[ "$(records_of "$tmp/REAL.DBF")" = 302 ] || fail "the first database changed"

# --force never writes through a symbolic link: the table name or the memo
# name a link to another file fails, and that file keeps its bytes.
for link in L.DBF M.DBT; do
  echo precious >"$tmp/victim"
  rm -f "$tmp/L.DBF" "$tmp/L.DBT" "$tmp/M.DBF" "$tmp/M.DBT"
  ln -s "$tmp/victim" "$tmp/$link"
  "$bin/pelmo-sample" "$tmp/${link%.*}.DBF" --records 1 --force >/dev/null 2>&1
  rc=$?
  [ $rc -eq 1 ] || fail "--force with $link a link: status $rc, expected 1"
  [ "$(cat "$tmp/victim")" = precious ] || fail "--force with $link a link: the file behind it was written"
done

# Sound with and without --memo, with marked records and with none at all
# (the compacting copy refuses a table without file records).
bin=$(cd "$bin" && pwd)
if [ -x "$bin/pelmo" ]; then
  for opts in "--records 0" "--records 40" "--records 40 --mark-every 3" "--records 40 --memo --mark-every 4"; do
    rm -f "$tmp"/S.DBF "$tmp"/S.DBT "$tmp"/N.DBF "$tmp"/N.DBT
    # shellcheck disable=SC2086
    "$bin/pelmo-sample" "$tmp/S.DBF" $opts >/dev/null || { fail "pelmo-sample $opts failed"; continue; }
    out=$("$bin/pelmo" check "$tmp/S.DBF" 2>&1)
    rc=$?
    [ $rc -eq 0 ] || fail "pelmo-sample $opts: pelmo check status $rc: $(echo "$out" | head -n 3)"
    [ "$opts" = "--records 0" ] && continue
    # The copy leaves its work file in the current directory.
    (cd "$tmp" && "$bin/pelmo" compact "$tmp/S.DBF" "$tmp/N.DBF" >/dev/null 2>&1) || fail "pelmo-sample $opts: the compacting copy failed"
    "$bin/pelmo" check "$tmp/N.DBF" >/dev/null 2>&1 || fail "pelmo-sample $opts: its compacted copy is not sound"
  done
fi

cli_end
