#!/usr/bin/env bash
# pelmo against its peers, run by hand (not by CI), on 1,000,000 records in
# one run: `pelmo export --format csv --no-memo` against `pgdbf -s cp932` and
# `dbview` (when installed) and PELMOTXT's SDF layout; `pelmo check` of a
# database with its memo file; `pelmo export --format sqlite`; `pelmo search`
# in the fields and over the memo texts; `pelmo import` of 1,000,000 CSV
# rows without memo texts (against the export of the same table) and of
# 100,000 rows with memo texts of mixed sizes; the append of those 1,000,000
# rows to a small database against `dd` of as many bytes with conv=fsync;
# `pelmo import --update` of 1,000 changed rows of an export in a table of
# 1,000,000 records and in one of 100,000; `pelmo set`, `mark` and
# `memo --set` on record 900,000 against record 3, and `pelmo add` of 10,000
# files.  Each command
# runs RUNS times (default 5), alternately; each figure is the median
# wall-clock time, and each command's peak memory (maximum resident set) is
# measured once.  Prints every command, the medians, the ratios with their
# targets and the core count.
#
# Usage: bench/pelmo_compare.sh [bin dir] [work dir]
#   bin dir   the built programs (default: build-perf/bin beside this script;
#             build it with cmake -DCMAKE_BUILD_TYPE=Release -B build-perf)
#   work dir  where the databases are built (default /tmp/pelmo-compare2);
#             about 5 GB of space is used
set -euo pipefail

source "$(dirname "$0")/lib.sh"
bench_start /tmp/pelmo-compare2 "$@"

# ---- the databases ------------------------------------------------------------
# T: 1,000,000 records without memo texts (the exports without memo);
# M: 1,000,000 records, every one with a memo text, every tenth marked.
rm -f T.DBF T.DBT M.DBF M.DBT
"$BIN/pelmo-sample" T.DBF --records 999998 >/dev/null
"$BIN/pelmo-sample" M.DBF --records 999998 --memo --mark-every 10 >/dev/null
peer_copy T.DBF PEER.DBF
# The import's inputs: T's file records as CSV without memo texts, and
# 100,000 records with memo texts of mixed sizes as CSV with them.
rm -f H.DBF H.DBT
"$BIN/pelmo-sample" H.DBF --records 100000 --memo --mark-every 10 >/dev/null
"$BIN/pelmo" export T.DBF --format csv --no-memo --force -o rows.csv
"$BIN/pelmo" export H.DBF --format csv --deleted --force -o memo_rows.csv
# E: a copy of M that the commands changing records in place work on (one
# record near the start, one near the end); A0: a small database that each
# run of `pelmo add` starts from, and 10,000 files to add to it.
cp M.DBF E.DBF
cp M.DBT E.DBT
rm -f A0.DBF A0.DBT
"$BIN/pelmo-sample" A0.DBF --records 10 >/dev/null
rm -rf files && mkdir files
(cd files && for i in $(seq -w 1 10000); do printf '%s\n' "$i" >"F$i.TXT"; done)
printf 'a new memo text\nof two lines\n' >note.txt
# P: the small database each append of rows.csv starts from (A0), and the
# bytes that append adds to its two files, which dd writes too.
cp A0.DBF P.DBF && cp A0.DBT P.DBT
"$BIN/pelmo" import P.DBF rows.csv --add-new >/dev/null
append_bytes=$(($(stat -c %s P.DBF) + $(stat -c %s P.DBT) - $(stat -c %s A0.DBF) - $(stat -c %s A0.DBT)))
# U: T's table, and V: 100,000 records, each run of the update starts from
# (U0.DBF, V0.DBF; the memo files are only read); the rows: 1,000 of an
# export of each, spread over the table, with （Ａ） changed.
cp T.DBF U0.DBF && cp T.DBT U.DBT
rm -f V0.DBF V0.DBT V.DBT
"$BIN/pelmo-sample" V0.DBF --records 99998 >/dev/null
mv V0.DBT V.DBT
for t in U V; do
  cp ${t}0.DBF $t.DBF
  every=$([ $t = U ] && echo 1000 || echo 100)
  "$BIN/pelmo" export $t.DBF --format jsonl --no-memo --force -o - |
    jq -c "select(.record % $every == 0) | .[\"（Ａ）\"] = \"changed \\(.record)\"" >update_$t.jsonl
done
ls -l T.DBF M.DBF M.DBT rows.csv memo_rows.csv | awk '{print "  " $5 " bytes  " $9}'
echo

# ---- the commands -------------------------------------------------------------
add sdf "rm -f out.txt" "'$BIN/PELMOTXT' T.DBF out.txt SDF >/dev/null"
add csv "rm -f out.csv" "'$BIN/pelmo' export T.DBF --format csv --no-memo -o out.csv"
have pgdbf && add pgdbf ":" "pgdbf -s cp932 PEER.DBF >/dev/null"
have dbview && add dbview ":" "dbview -b -t -d , PEER.DBF >/dev/null"
add check ":" "'$BIN/pelmo' check M.DBF >/dev/null"
add csv_memo "rm -f memo.csv" "'$BIN/pelmo' export M.DBF --format csv -o memo.csv"
add sqlite "rm -f out.sqlite" "'$BIN/pelmo' export T.DBF --format sqlite -o out.sqlite"
# pelmo search: a two-character word in the nine fields of T (about one
# field in twenty holds it), against the export without memo; over the memo
# texts of M, against reading the memo file: a word no text holds (the scan
# alone) and one that about 8,000,000 lines hold (the scan and its output).
# Status 1 (nothing found) is the expected end of the first memo search.
fields=""
for f in FILENAME FILESIZE FILEDATE FILETIME FIELD_A FIELD_B FIELD_C FIELD_D FIELD_E; do fields+=" --field $f"; done
add search_fields ":" "'$BIN/pelmo' search T.DBF 通信$fields >/dev/null"
add cat_memo ":" "cat M.DBT >/dev/null"
add search_memo ":" "'$BIN/pelmo' search M.DBF 索引 --memo-only >/dev/null || [ \$? = 1 ]"
add search_memo_found ":" "'$BIN/pelmo' search M.DBF 修正 --memo-only >/dev/null"
# Each import makes a new database (every record gets a memo text, so the
# 1,000,000 rows also write a memo file of 1,000,000 blocks).
add import "rm -f '$WORK/I.DBF' '$WORK/I.DBT'" "'$BIN/pelmo' import '$WORK/I.DBF' rows.csv --new >/dev/null"
add import_memo "rm -f '$WORK/J.DBF' '$WORK/J.DBT'" "'$BIN/pelmo' import '$WORK/J.DBF' memo_rows.csv --new >/dev/null"
# Changes in place: record 900,000 of 1,000,000 against record 3 (a value
# that differs every run, so that every run writes; a mark after an untimed
# unmark; a new memo text, forced to the disk); an add of 10,000 files.
add set_3 ":" "'$BIN/pelmo' set E.DBF 3 FIELD_A=bench\$RANDOM"
add set_900k ":" "'$BIN/pelmo' set E.DBF 900000 FIELD_A=bench\$RANDOM"
add mark_3 "'$BIN/pelmo' unmark E.DBF 3" "'$BIN/pelmo' mark E.DBF 3"
add mark_900k "'$BIN/pelmo' unmark E.DBF 900000" "'$BIN/pelmo' mark E.DBF 900000"
add memo_3 ":" "'$BIN/pelmo' memo E.DBF 3 --set note.txt"
add memo_900k ":" "'$BIN/pelmo' memo E.DBF 900000 --set note.txt"
add add_10k "cp A0.DBF A.DBF && cp A0.DBT A.DBT" "'$BIN/pelmo' add A.DBF files/* >/dev/null"
# The append of 1,000,000 rows (the export's, as new records: one pass that
# checks and writes, 706 MB of table and memo file forced to the disk), and
# dd of as many bytes; each
# after a sync, so that neither waits for the writes of the command before.
add append "cp A0.DBF P.DBF && cp A0.DBT P.DBT && sync" "'$BIN/pelmo' import P.DBF rows.csv --add-new >/dev/null"
add dd_append "rm -f dd.out && sync" "dd if=/dev/zero of=dd.out bs=1M count=$append_bytes iflag=count_bytes conv=fsync status=none"
# The update of 1,000 changed rows in 1,000,000 records and in 100,000,
# each in a table copied back and synced (else its sync of the table would
# wait for the copy's 194 MB).
add update_1m "cp U0.DBF U.DBF && sync" "'$BIN/pelmo' import U.DBF update_U.jsonl --update >/dev/null"
add update_100k "cp V0.DBF V.DBF && sync" "'$BIN/pelmo' import V.DBF update_V.jsonl --update >/dev/null"

run_commands

# Peak memory of each command, once, with GNU time.
declare -A peak
echo "peak memory (MiB):"
for i in "${!names[@]}"; do
  eval "${preps[$i]}"
  # Why bash -c: the largest resident set among the command's processes is
  # what wait4 reports for the shell that ran them.
  /usr/bin/time -f '%M' -o peak.txt bash -c "${cmds[$i]}" >/dev/null 2>&1 || true
  kb=$(tail -1 peak.txt)
  peak[${names[$i]}]=$kb
  printf '  %-10s %8.1f\n' "${names[$i]}" "$(echo "$kb / 1024" | bc -l)"
done
rm -f out.txt out.csv memo.csv out.sqlite peak.txt I.DBF I.DBT J.DBF J.DBT E.DBF E.DBT A.DBF A.DBT A0.DBF A0.DBT note.txt \
  P.DBF P.DBT dd.out U0.DBF U.DBF U.DBT V0.DBF V.DBF V.DBT update_U.jsonl update_V.jsonl
rm -rf files
echo

echo "ratios:"
for p in pgdbf dbview; do
  [ -n "${med[$p]:-}" ] && row "csv / $p" "$(ratio "${med[csv]}" "${med[$p]}")" 1
done
row "csv / PELMOTXT SDF" "$(ratio "${med[csv]}" "${med[sdf]}")" 1.5
row "check with the memo file / PELMOTXT SDF" "$(ratio "${med[check]}" "${med[sdf]}")" 2
row "search in the fields / csv (export --no-memo)" "$(ratio "${med[search_fields]}" "${med[csv]}")" 2
row "search over the memo texts / cat of the memo file" "$(ratio "${med[search_memo]}" "${med[cat_memo]}")" 1.5
printf '  %-44s %7.3f   (no target: 640 MB of lines converted and written)\n' \
  "the same, 8,000,000 lines found" "$(ratio "${med[search_memo_found]}" "${med[cat_memo]}")"
for n in csv check csv_memo search_memo; do
  row "$n peak memory (MiB)" "$(echo "${peak[$n]} / 1024" | bc -l)" 32
done
row "import of 1,000,000 rows / csv export of them" "$(ratio "${med[import]}" "${med[csv]}")" 3
for n in import import_memo append; do
  row "$n peak memory (MiB)" "$(echo "${peak[$n]} / 1024" | bc -l)" 64
done
row "append of 1,000,000 rows / dd of its bytes" "$(ratio "${med[append]}" "${med[dd_append]}")" 2
row "update of 1,000 rows in 1,000,000 records (s)" "${med[update_1m]}" 0.2
row "update in 1,000,000 records / in 100,000" "$(ratio "${med[update_1m]}" "${med[update_100k]}")" 1.5
# Constant time: the same within noise, whichever record is changed.
for n in set mark memo; do
  row "$n record 900,000 / record 3" "$(ratio "${med[${n}_900k]}" "${med[${n}_3]}")" 1.5
done
row "add of 10,000 files (seconds)" "${med[add_10k]}" 1
