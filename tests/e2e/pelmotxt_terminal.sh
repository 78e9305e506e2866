#!/bin/bash
# PELMOTXT on a terminal (tmux): colour escapes, the bell and CR LF line ends
# reach the terminal as written, on standard output for the echo and on
# standard error for a failure; NO_COLOR leaves the colours out; with
# standard output in a file the failure still shows on the terminal.  And
# Pelmaint --version / --help print in the shell without taking the terminal.
#
# The bytes the programs write are recorded with pipe-pane while the terminal
# does no LF to CR LF translation of its own (stty -onlcr).
#
#   bash pelmotxt_terminal.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init
W="$TT_TMP/w"
mkdir -p "$W"
"$BIN/pelmo-sample" "$W/S.DBF" --records 2 >/dev/null || { echo "FAIL: pelmo-sample failed"; exit 1; }
printf 'keep' >"$W/EXIST.TXT"

tt_start 200 50
tt_run "stty -onlcr; cd '$W'; clear"

# Run a command line in the shell with the pane's output recorded into
# $TT_TMP/raw; waits for the DONE line the shell prints after it, in the
# pane and in the recording, and for the screen to be cleared after.
recorded_done() { grep -qaE 'DONE=[0-9]' "$TT_TMP/raw" 2>/dev/null; }
run_recorded() {
  rm -f "$TT_TMP/raw"
  tt_tmux pipe-pane -t "$TT_SESSION" "cat > '$TT_TMP/raw'"
  tt_run "$1; echo DONE=\$?"
  tt_wait_line '^DONE=[0-9]+' 10 || tt_fail "[$1] did not end"
  tt_tmux pipe-pane -t "$TT_SESSION"
  tt_poll 10 recorded_done || tt_fail "[$1]: the recording does not reach the DONE line"
  STATUS=$(tt_screen | grep -oE '^DONE=[0-9]+' | tail -n 1 | cut -d= -f2)
  tt_run "clear"
  tt_wait_gone "DONE=" 10 || tt_fail "the screen was not cleared after [$1]"
}
# raw_has <printf format> <what>: the recorded bytes hold it.
raw_has() { grep -qaF "$(printf "$1")" "$TT_TMP/raw"; }

ESC=$'\033'
# A complete export: the normal colour, the cyan echo with CR LF, the report.
run_recorded "'$BIN/PELMOTXT' S.DBF S.TXT SDF"
[ "$STATUS" = 0 ] || tt_fail "export: status $STATUS"
raw_has '\033[m\033[46mPROG0.TXT' || tt_fail "export: no normal and cyan colour before the first line"
raw_has '\r\nDATA1.LZH' || tt_fail "export: the first echoed line does not end with CR LF"
raw_has '\033[mS.DBF から S.TXT へ SDF 形式でデーター変換しました\r\n' || tt_fail "export: report not in the normal colour with CR LF"

# A failure: red message, bell, usage text in the normal colour, CR LF.
run_recorded "'$BIN/PELMOTXT' S.DBF EXIST.TXT SDF"
[ "$STATUS" = 1 ] || tt_fail "existing output: status $STATUS"
raw_has '\033[41m出力ファイル EXIST.TXT がすでに存在します\r\n\a\033[m\r\n書式' ||
  tt_fail "existing output: message, bell and usage not as written"

# Standard output in a file: the failure is still shown on the terminal, and
# the file gets nothing of it.
run_recorded "'$BIN/PELMOTXT' S.DBF EXIST.TXT SDF > out.log"
[ "$STATUS" = 1 ] || tt_fail "existing output, stdout to a file: status $STATUS"
raw_has '\033[41m出力ファイル EXIST.TXT がすでに存在します\r\n' || tt_fail "stdout to a file: the failure is not on the terminal"
[ ! -s "$W/out.log" ] || tt_fail "stdout to a file: the file holds $(od -c "$W/out.log" | head -n 3)"

# Standard error in a file, standard output on the terminal: the echo keeps
# its colour, the message goes to the file without colour, bell or CR.
run_recorded "'$BIN/PELMOTXT' S.DBF EXIST.TXT SDF 2> err.log"
grep -qF '出力ファイル EXIST.TXT がすでに存在します' "$W/err.log" || tt_fail "stderr to a file: message missing"
if od -An -v -tx1 "$W/err.log" | grep -qwE '1b|07|0d'; then tt_fail "stderr to a file: escape, bell or CR in it"; fi
if raw_has 'がすでに存在します'; then tt_fail "stderr to a file: the message reached the terminal"; fi

# NO_COLOR set: no colour escape at all, the rest unchanged.
rm -f "$W/S.TXT"
run_recorded "NO_COLOR=1 '$BIN/PELMOTXT' S.DBF S.TXT SDF"
[ "$STATUS" = 0 ] || tt_fail "NO_COLOR export: status $STATUS"
for seq in '\033[m' '\033[46m'; do
  if raw_has "$seq"; then tt_fail "NO_COLOR export: colour escape $seq written"; fi
done
raw_has '\r\nDATA1.LZH' || tt_fail "NO_COLOR export: no CR LF"
run_recorded "NO_COLOR=1 '$BIN/PELMOTXT'"
if raw_has '\033[41m'; then tt_fail "NO_COLOR failure: red written"; fi
raw_has '書式が間違っています\r\n\a' || tt_fail "NO_COLOR failure: message and bell missing"
# An empty NO_COLOR counts as unset.
run_recorded "NO_COLOR= '$BIN/PELMOTXT'"
raw_has '\033[41m書式が間違っています' || tt_fail "empty NO_COLOR: no colour"

# Pelmaint --version and --help answer in the shell: no alternate screen, no
# raw mode, status 0.  (Their text ends lines with LF, as shell programs do.)
tt_run "stty onlcr; clear"
for opt in --version --help; do
  run_recorded "'$BIN/Pelmaint' $opt"
  [ "$STATUS" = 0 ] || tt_fail "Pelmaint $opt: status $STATUS"
  if raw_has '\033[?1049h'; then tt_fail "Pelmaint $opt took the terminal (alternate screen)"; fi
done
run_recorded "'$BIN/Pelmaint' --version"
raw_has 'Pelmaint ' || tt_fail "Pelmaint --version: nothing printed"

exit $((TT_FAILS > 0))
