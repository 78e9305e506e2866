#!/bin/bash
# pelmo export on a terminal (tmux): a run longer than about a second shows
# a progress bar on standard error and wipes it at the end; a short run shows
# none; each ends with one line that says how many records it wrote where;
# with standard error not a terminal nothing of it is written.
#
#   bash pelmo_progress.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init
[ -x "$BIN/pelmo" ] || { echo "pelmo_progress: skipped: pelmo is not built (no SQLite library)"; exit 77; }
tt_require "$BIN" pelmo-sample
W="$TT_TMP/w"
mkdir -p "$W"
# The SQLite export of this many records with its full-text index takes a
# few seconds, well past the second after which the bar appears.
"$BIN/pelmo-sample" "$W/BIG.DBF" --records 400000 >/dev/null || { echo "FAIL: pelmo-sample failed"; exit 1; }
"$BIN/pelmo-sample" "$W/SMALL.DBF" --records 50 >/dev/null || { echo "FAIL: pelmo-sample failed"; exit 1; }

tt_start 100 12
tt_run "cd '$W'; clear"

tt_run "'$BIN/pelmo' export BIG.DBF --format sqlite; echo DONE=\$?"
tt_wait_line '^\[=* *\] +[0-9]+% [0-9]+/400002 records' 60 || tt_fail "no progress bar during a long export"
tt_wait_line '^DONE=0' 120 || tt_fail "the long export did not end with status 0"
if tt_screen | grep -q '/400002 records'; then tt_fail "the progress bar was not wiped at the end"; fi
tt_screen | grep -qx 'wrote 400,000 records to BIG.sqlite ([0-9.]* MB)' || tt_fail "no line that says what the long export wrote"

tt_run "clear; '$BIN/pelmo' export SMALL.DBF --format csv; echo DONE2=\$?"
tt_wait_line '^DONE2=0' 20 || tt_fail "the short export did not end with status 0"
if tt_screen | grep -q '\[='; then tt_fail "a short export showed a progress bar"; fi
# Its one line: how many records went where, and the size of the file.
size=$(stat -c %s "$W/SMALL.csv")
[ "$size" -ge 1000 ] && [ "$size" -lt 100000 ] || tt_fail "SMALL.csv holds $size bytes, not some kilobytes"
kb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1000 }')
tt_screen | grep -qx "wrote 50 records to SMALL.csv ($kb kB)" || tt_fail "no line \"wrote 50 records to SMALL.csv ($kb kB)\""
[ "$(tt_screen | grep -c '^wrote')" -eq 1 ] || tt_fail "more than one line after the export"

# Standard error into a file: no bar there, even for the long run.
tt_run "clear; '$BIN/pelmo' export BIG.DBF --format sqlite -o B2.sqlite 2>err.txt; echo DONE3=\$?"
tt_wait_line '^DONE3=0' 120 || tt_fail "the export with standard error in a file did not end with status 0"
[ -s "$W/err.txt" ] && tt_fail "standard error in a file received: $(head -c 200 "$W/err.txt")"
tt_run "clear; '$BIN/pelmo' export SMALL.DBF --format csv -o S2.csv 2>err2.txt; echo DONE4=\$?"
tt_wait_line '^DONE4=0' 20 || tt_fail "the short export with standard error in a file did not end with status 0"
[ -s "$W/err2.txt" ] && tt_fail "standard error in a file received the line: $(head -c 200 "$W/err2.txt")"
if tt_screen | grep -q '^wrote'; then tt_fail "the line went to the terminal with standard error in a file"; fi

exit $((TT_FAILS > 0))
