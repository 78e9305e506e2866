#!/bin/bash
# Build a small sample Pelmora database and export it with PELMOTXT in the
# three layouts, showing each text file (converted from Shift-JIS for the
# terminal).  Usage: bash tools/demo.sh <bin dir>
set -eu
bin=${1:?usage: bash tools/demo.sh <bin dir>}
work=$(mktemp -d /tmp/pelmora-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bin/pelmo-sample" "$work/PELMO.DBF" --records 6 --mark-every 3
for option in SDF BLANK DELIMITED; do
  out="$work/PROC-$option.TXT"
  echo
  echo "=== PELMOTXT PELMO.DBF PROC-$option.TXT $option"
  # The converter echoes every line in colour; its own messages show here.
  "$bin/PELMOTXT" "$work/PELMO.DBF" "$out" "$option"
  printf '\033[m'
  echo "--- $out ($(stat -c %s "$out") bytes; CR LF shown as line ends, the final 1Ah as ^Z)"
  iconv -f CP932 -t UTF-8 "$out" | tr -d '\r' | sed 's/\x1a$/^Z/'
  echo
done
