#!/bin/bash
# The demo leaves its database and every export in the folder it is given,
# says where they are and what to try next; a second run replaces its own
# files there and leaves any other file alone.
# Usage: bash demo_folder.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init demo_folder "${1:-}"
src=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$bin" && pwd)
export LC_ALL=C.UTF-8
dir="$tmp/demo"
mkdir -p "$dir"
echo mine >"$dir/NOTES.TXT"

for run in 1 2; do
  bash "$src/tools/demo.sh" "$bin" "$dir" >"$tmp/out.txt" 2>"$tmp/err.txt"
  rc=$?
  [ $rc -eq 0 ] || fail "run $run: status $rc: $(tail -n 3 "$tmp/err.txt")"
  files=(PELMO.DBF PELMO.DBT PROC-SDF.TXT PROC-BLANK.TXT PROC-DELIMITED.TXT)
  [ -x "$bin/pelmo" ] && files+=(PELMO.csv PELMO.sqlite)
  for f in "${files[@]}"; do
    [ -s "$dir/$f" ] || fail "run $run: $f is not in the demo folder"
    grep -qx "  $f" "$tmp/out.txt" || fail "run $run: the list of files does not name $f"
  done
  grep -qF "The demo's files are in $dir:" "$tmp/out.txt" || fail "run $run: the folder is not named"
  grep -q '^Next, try:' "$tmp/out.txt" || fail "run $run: no next commands"
  [ "$(cat "$dir/NOTES.TXT")" = mine ] || fail "run $run: a file of the user's in the folder changed"
done
if [ -x "$bin/pelmo" ]; then
  "$bin/pelmo" check "$dir/PELMO.DBF" >/dev/null 2>&1 || fail "the demo database is not sound"
  grep -q '^=== pelmo check' "$tmp/out.txt" || fail "the demo did not show pelmo check"
  # 12 file records, every 4th marked: 9 rows under the header.
  [ "$(wc -l <"$dir/PELMO.csv")" -eq 10 ] || fail "PELMO.csv holds $(wc -l <"$dir/PELMO.csv") lines, expected 10"
  if command -v sqlite3 >/dev/null; then
    [ "$(sqlite3 "$dir/PELMO.sqlite" 'SELECT count(*) FROM records')" = 9 ] || fail "PELMO.sqlite does not hold 9 records"
  fi
fi
[ "$(find "$dir" -type f | wc -l)" -eq $((${#files[@]} + 1)) ] || fail "the folder holds other files: $(ls "$dir" | tr '\n' ' ')"
cli_end
