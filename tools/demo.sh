#!/bin/bash
# Build a small sample Pelmora database in a folder of its own (build/demo
# for `make demo`), export it with PELMOTXT in the three layouts, showing
# each text file (converted from Shift-JIS for the terminal), then check it
# and export it as CSV and SQLite with pelmo.  Everything stays in the
# folder; a new run replaces the files of the last one and nothing else.
# Usage: bash tools/demo.sh <bin dir> <demo folder>
set -eu
bin=${1:?usage: bash tools/demo.sh <bin dir> <demo folder>}
dir=${2:?usage: bash tools/demo.sh <bin dir> <demo folder>}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
files=(PELMO.DBF PELMO.DBT PROC-SDF.TXT PROC-BLANK.TXT PROC-DELIMITED.TXT PELMO.csv PELMO.sqlite)
for f in "${files[@]}"; do rm -f "$dir/$f"; done

"$bin/pelmo-sample" "$dir/PELMO.DBF" --records 12 --mark-every 4
for option in SDF BLANK DELIMITED; do
  out="$dir/PROC-$option.TXT"
  echo
  echo "=== PELMOTXT PELMO.DBF PROC-$option.TXT $option"
  # The converter echoes every line in colour; its own messages show here.
  "$bin/PELMOTXT" "$dir/PELMO.DBF" "$out" "$option"
  printf '\033[m'
  echo "--- $out ($(stat -c %s "$out") bytes; CR LF shown as line ends, the final 1Ah as ^Z)"
  iconv -f CP932 -t UTF-8 "$out" | tr -d '\r' | sed 's/\x1a$/^Z/'
done

pelmo_shown=""
if [ -x "$bin/pelmo" ]; then
  echo
  echo "=== pelmo check PELMO.DBF"
  "$bin/pelmo" check "$dir/PELMO.DBF"
  echo
  echo "=== pelmo export PELMO.DBF --format csv   (the first rows)"
  "$bin/pelmo" export "$dir/PELMO.DBF" --format csv
  head -n 4 "$dir/PELMO.csv"
  echo
  echo "=== pelmo export PELMO.DBF --format sqlite"
  "$bin/pelmo" export "$dir/PELMO.DBF" --format sqlite
  if command -v sqlite3 >/dev/null; then
    query="SELECT rowid, FILENAME, memo FROM records WHERE rowid IN (SELECT rowid FROM records_fts WHERE records_fts MATCH 'ドキュメント')"
    echo "sqlite3 PELMO.sqlite \"$query\""
    sqlite3 "$dir/PELMO.sqlite" "$query"
  fi
  pelmo_shown=1
else
  echo
  echo "pelmo is not built (the SQLite library was not found): install libsqlite3-dev and run make build"
fi

echo
echo "The demo's files are in $dir:"
for f in "${files[@]}"; do [ -e "$dir/$f" ] && echo "  $f"; done
echo
echo "Next, try:"
if [ -n "$pelmo_shown" ]; then
  echo "  $bin/pelmo check $dir/PELMO.DBF --json"
  echo "  $bin/pelmo export $dir/PELMO.DBF --format jsonl -o -"
  echo "  sqlite3 $dir/PELMO.sqlite \"SELECT FILENAME, memo FROM records WHERE memo LIKE '%説明%'\""
fi
echo "  $bin/Pelmaint      (give it $dir/PELMO.DBF; Esc ends)"
echo "  man -l man/pelmo.1"
