#!/usr/bin/env bash
# pelmo browse on 1,000,000 records with a memo file of 2.4 GB, run by hand
# (not by CI): bench_pelmo_browse drives the browser without a terminal as
# its run loop does and times the first screen, a page down, a key in the
# edit line, a filter of a two-character word, sorts and the counts of a
# column, and its peak memory; pelmo search of the same word, in the nine
# fields and everywhere, runs RUNS times (default 5) for the filters to be
# held against.  Prints each figure with its target and the core count.
#
# Usage: bench/pelmo_browse.sh [bin dir] [work dir]
#   bin dir   the built programs (default: build-perf/bin beside this script;
#             build it with cmake -DCMAKE_BUILD_TYPE=Release -B build-perf)
#   work dir  where the database is built (default /tmp/pelmo-browse-bench);
#             about 2.7 GB of space is used
set -euo pipefail

source "$(dirname "$0")/lib.sh"
bench_start /tmp/pelmo-browse-bench "$@"
export LANG=C.UTF-8

# M: 1,000,000 records (999,998 file records), each with a memo text of mixed
# size (most under 2 KB, some up to 64 KB), every tenth marked as deleted.
if [ ! -f M.DBF ] || [ ! -f M.DBT ] || [ "$(stat -c %s M.DBF)" != 194000354 ]; then
  "$BIN/pelmo-sample" M.DBF --records 999998 --memo --mark-every 10 --force >/dev/null
fi
ls -l M.DBF M.DBT | awk '{print "  " $5 " bytes  " $9}'
WORD=ゲー
# Read once, so that every run finds the files in the page cache.
cat M.DBF M.DBT >/dev/null
echo

fields=""
for f in FILENAME FILESIZE FILEDATE FILETIME FIELD_A FIELD_B FIELD_C FIELD_D FIELD_E; do fields+=" --field $f"; done
add search_fields ":" "'$BIN/pelmo' search M.DBF $WORD$fields >/dev/null"
add search_all ":" "'$BIN/pelmo' search M.DBF $WORD >/dev/null"
run_commands

echo "bench_pelmo_browse M.DBF $WORD (132 x 43):"
out=$("$BIN/bench_pelmo_browse" M.DBF "$WORD" 132 43)
grep -v '^FILTER_' <<<"$out"
fields_s=$(sed -n 's/^FILTER_FIELDS //p' <<<"$out")
all_s=$(sed -n 's/^FILTER_ALL //p' <<<"$out")
echo
echo "ratios:"
row "filter over the fields / pelmo search --field x9" "$(ratio "$fields_s" "${med[search_fields]}")" 1
printf '  %-44s %7.3f   (no target)\n' "filter everywhere / pelmo search" "$(ratio "$all_s" "${med[search_all]}")"
