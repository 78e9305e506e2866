#!/usr/bin/env bash
# Side-by-side timings, run by hand (not by CI): PELMOTXT in its three layouts
# against the peer DBF exporters (pgdbf, dbview, when installed) and cp on a
# 1,000,000-record table; the remove-marked job's pack and the compacting copy
# against cp of the same files.  The commands are run alternately, RUNS times
# each (default 5); each figure is the median wall-clock time.  Prints every
# command, the medians, the ratios with their targets and the core count.
#
# Usage: bench/compare.sh [bin dir] [work dir]
#   bin dir   the built programs (default: build-perf/bin beside this script)
#   work dir  where the tables are built (default /tmp/pelmo-compare); about
#             1.3 GB of space is used
set -euo pipefail

source "$(dirname "$0")/lib.sh"
bench_start /tmp/pelmo-compare "$@"
mkdir -p cc

# ---- the tables -------------------------------------------------------------
"$BIN/pelmo-sample" T.DBF --records 1000000 --force >/dev/null
# The pack's table: 1,000,000 records in all, every tenth file record marked.
"$BIN/pelmo-sample" RM0.DBF --records 999998 --mark-every 10 --force >/dev/null
"$BIN/pelmo-sample" cc/SRC.DBF --records 100000 --memo --mark-every 10 --force >/dev/null
peer_copy T.DBF PEER.DBF

# ---- the commands -------------------------------------------------------------
add sdf "rm -f out.txt" "'$BIN/PELMOTXT' T.DBF out.txt SDF >/dev/null"
add blank "rm -f out.txt" "'$BIN/PELMOTXT' T.DBF out.txt BLANK >/dev/null"
add delimited "rm -f out.txt" "'$BIN/PELMOTXT' T.DBF out.txt DELIMITED >/dev/null"
have pgdbf && add pgdbf ":" "pgdbf -P PEER.DBF >/dev/null"
have dbview && add dbview ":" "dbview -b -t -d , PEER.DBF >/dev/null"
add cp_table "rm -f copy.DBF" "cp T.DBF copy.DBF"
add pack "cp RM0.DBF RM.DBF && cp RM0.DBT RM.DBT" "'$BIN/bench_remove_marked' '$WORK/RM.DBF' --existing >/dev/null"
add cp_pack_table "rm -f copy.DBF" "cp RM0.DBF copy.DBF"
add compact "rm -f cc/DST.DBF cc/DST.DBT" "'$BIN/bench_copy_compact' '$WORK/cc' --existing >/dev/null"
add cp_memo_db "rm -f copy.DBF copy.DBT" "cp cc/SRC.DBF copy.DBF && cp cc/SRC.DBT copy.DBT"

run_commands

# Peak memory of the SDF export.
rm -f out.txt
peak=$( { /usr/bin/time -f '%M' "$BIN/PELMOTXT" T.DBF out.txt SDF >/dev/null; } 2>&1 | tail -1)
rm -f out.txt copy.DBF copy.DBT

echo "ratios:"
fastest_peer=""
for p in pgdbf dbview; do
  if [ -n "${med[$p]:-}" ]; then
    if [ -z "$fastest_peer" ] || [ "$(echo "${med[$p]} < ${med[$fastest_peer]}" | bc -l)" = 1 ]; then fastest_peer=$p; fi
  fi
done
if [ -n "$fastest_peer" ]; then
  row "SDF / fastest peer ($fastest_peer)" "$(ratio "${med[sdf]}" "${med[$fastest_peer]}")" 0.3
else
  echo "  (no peer installed: apt-get install -y pgdbf dbview)"
fi
row "SDF / cp of the table" "$(ratio "${med[sdf]}" "${med[cp_table]}")" 3
row "BLANK / SDF" "$(ratio "${med[blank]}" "${med[sdf]}")" 1.2
row "DELIMITED / SDF" "$(ratio "${med[delimited]}" "${med[sdf]}")" 1.2
row "pack / cp of the table" "$(ratio "${med[pack]}" "${med[cp_pack_table]}")" 2
row "compacting copy / cp of both files" "$(ratio "${med[compact]}" "${med[cp_memo_db]}")" 10
row "SDF export peak memory (MiB)" "$(echo "$peak / 1024" | bc -l)" 16
