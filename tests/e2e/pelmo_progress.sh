#!/bin/bash
# pelmo export on a terminal (tmux): a run longer than about a second shows
# a progress bar on standard error and wipes it at the end; a short run shows
# none; with standard error not a terminal nothing of it is written.
#
#   bash pelmo_progress.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init
[ -x "$BIN/pelmo" ] || { echo "pelmo is not built (no SQLite library): nothing to test"; exit 0; }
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
if tt_screen | grep -q 'records'; then tt_fail "the progress bar was not wiped at the end"; fi

tt_run "clear; '$BIN/pelmo' export SMALL.DBF --format csv; echo DONE=\$?"
tt_wait_line '^DONE=0' 20 || tt_fail "the short export did not end with status 0"
if tt_screen | grep -q '\[='; then tt_fail "a short export showed a progress bar"; fi

# Standard error into a file: no bar there, even for the long run.
tt_run "clear; '$BIN/pelmo' export BIG.DBF --format sqlite -o B2.sqlite 2>err.txt; echo DONE=\$?"
tt_wait_line '^DONE=0' 120 || tt_fail "the export with standard error in a file did not end with status 0"
[ -s "$W/err.txt" ] && tt_fail "standard error in a file received: $(head -c 200 "$W/err.txt")"

exit $((TT_FAILS > 0))
