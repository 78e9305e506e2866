#!/usr/bin/env bash
# pelmo pack, run by hand (not by CI): the pack of a 1,000,000-record table,
# every tenth file record marked, built beside the table and put in its
# place (forced to the disk before and after), against cp of the table with
# a sync of the copy; the pack of 1,000 records, where the syncs of the
# journal and the directory weigh most; and the pack in place that
# Pelmaint's job makes
# (bench_pack: db_pack of as many records, its own time of the pack alone).
# Each timed run starts from a fresh copy of the table after a sync, so that
# no run waits for the writes of the one before.  The commands run
# alternately, RUNS times each (default 5); each figure is the median
# wall-clock time.
#
# Usage: bench/pelmo_pack.sh [bin dir] [work dir]
#   bin dir   the built programs (default: build-perf/bin beside this script;
#             build it with cmake -DCMAKE_BUILD_TYPE=Release -B build-perf)
#   work dir  where the tables are built (default /tmp/pelmo-pack); about
#             600 MB of space is used
set -euo pipefail

source "$(dirname "$0")/lib.sh"
bench_start /tmp/pelmo-pack "$@"

# The table: 1,000,000 records in all, every tenth file record marked; its
# memo file is only opened.
"$BIN/pelmo-sample" P0.DBF --records 999998 --mark-every 10 --force >/dev/null
cp P0.DBT P.DBT
"$BIN/pelmo-sample" S0.DBF --records 998 --mark-every 10 --force >/dev/null
cp S0.DBT S.DBT
ls -l P0.DBF | awk '{print "  " $5 " bytes  " $9}'
echo

add pack "cp P0.DBF P.DBF && sync" "'$BIN/pelmo' pack P.DBF"
add cp_sync "rm -f copy.DBF && sync" "cp P0.DBF copy.DBF && sync copy.DBF"
add pack_1000 "cp S0.DBF S.DBF && sync" "'$BIN/pelmo' pack S.DBF"

run_commands
echo "the pack in place (bench_pack):"
for run in $(seq "$RUNS"); do
  sync
  printf '  %s\n' "$("$BIN/bench_pack" "$WORK/B.DBF")"
done
rm -f P.DBF P.DBT S.DBF S.DBT copy.DBF B.DBF
echo

echo "ratios:"
printf '  %-44s %7.3f\n' "pelmo pack / cp of the table with its sync" "$(ratio "${med[pack]}" "${med[cp_sync]}")"
