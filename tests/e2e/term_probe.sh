# The terminal layer in a real terminal (tmux): frames drawn closed and
# aligned, Japanese text typed as UTF-8 arriving as Shift-JIS, a resize
# redrawn, and the shell usable again after the end, after a too-small
# terminal and after a fatal signal.
#
#   bash term_probe.sh <bin dir>
set -u
BIN=$1
PROBE="$BIN/term_probe"
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init

if [ ! -x "$PROBE" ]; then
  echo "FAIL: $PROBE is not built" >&2
  exit 1
fi

rep() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }
pad() { printf '%*s' "$1" ''; }

expect_row() {
  local row=$1 want=$2 what=$3 got
  got=$(tt_row "$row")
  [ "$got" == "$want" ] || tt_fail "$what: row $row is [$got], expected [$want]"
}

# ---- A terminal of 80 x 25 ----
tt_start 80 25
tt_run "'$PROBE' '$TT_TMP/out.hex'; echo EXIT=\$?"
tt_wait_text "└" 10 || tt_fail "the name-entry frame did not appear"

FRAME_TOP="  ┌$(rep ─ 57)┐"
expect_row 1 "  《新規にデーターベースファイルを作成します》" "full-width text"
expect_row 6 "$(pad 18)┏$(rep ━ 35)┓" "message box top"
expect_row 7 "$(pad 18)┃ ＤＢＴファイルがオープン出来ません┃" "message box text"
expect_row 8 "$(pad 18)┗━━━━━どれかキーを押して下さい━━━━━━┛" "message box bottom"
expect_row 11 "$FRAME_TOP" "frame top"
expect_row 12 "  │ 新規作成データーベースの名称を.DBF迄正確に入力して下さい│" "frame prompt line"
expect_row 13 "  │$(pad 57)│" "frame empty line"
expect_row 14 "  └$(rep ─ 57)┘" "frame bottom"
expect_row 17 "  ↑ ↓ ★ ○ ※ Α Я |" "one-column characters padded"

# Shrinking cuts the screen; growing back must redraw the whole model.
tt_resize 60 20
tt_resize 80 25
frame_top_shown() { [ "$(tt_row 11)" == "$FRAME_TOP" ]; }
tt_poll 10 frame_top_shown
expect_row 11 "$FRAME_TOP" "frame top after a resize"
expect_row 14 "  └$(rep ─ 57)┘" "frame bottom after a resize"

TEXT="データ漢字ｱ"
tt_type "$TEXT"
tt_wait_text "│ $TEXT" 5 || tt_fail "the typed text is not shown in the field"
expect_row 13 "  │ $TEXT$(pad 45)│" "field with typed text"
# Enter ends the input; an arrow typed while the probe is still busy must not
# reach the shell (there it would bring back the last command).  The probe
# says when it is busy and stays so until the arrow waits unread.  Neither
# key changes the screen.
tt_send Enter
busy() { [ -e "$TT_TMP/out.hex.busy" ]; }
tt_poll 10 busy || tt_fail "the probe did not get busy after Enter"
tt_send Up
tt_wait_line '^EXIT=' 10 || tt_fail "the probe did not end"
tt_wait_line '^EXIT=0$' 1 || tt_fail "the probe did not end with status 0"

sjis_hex=$(printf '%s' "$TEXT" | iconv -f UTF-8 -t CP932 | od -An -tx1 | tr -d ' \n')
nbytes=$((${#sjis_hex} / 2))
want_hex="$sjis_hex$(rep 20 $((50 - nbytes)))"
got_hex=$(sed -n 1p "$TT_TMP/out.hex" 2>/dev/null)
[ "$got_hex" == "$want_hex" ] || tt_fail "field bytes: got $got_hex, expected $want_hex"
got_result=$(sed -n 2p "$TT_TMP/out.hex" 2>/dev/null)
[ "$got_result" == 269 ] || tt_fail "line input result: got $got_result, expected 269"
last=$(tt_screen | grep -v '^$' | tail -n 1)
[ "$last" == '$' ] || tt_fail "the shell's line after the end is [$last], expected an empty prompt"
tt_check_shell_usable "after a normal end"

# ---- A fatal signal gives the terminal back too ----
tt_run "'$PROBE' '$TT_TMP/killed.hex'; echo EXIT=\$?"
tt_wait_text "└" 10 || tt_fail "the probe did not draw before the signal"
pid=$(tt_child_pid)
if [ -n "$pid" ]; then
  kill -TERM "$pid"
  tt_wait_line '^EXIT=143$' 10 || tt_fail "SIGTERM did not end the probe with status 143"
  tt_check_shell_usable "after SIGTERM"
else
  tt_fail "no probe process to signal"
fi

# ---- A message printed before an exit with status 1 is readable afterwards ----
tt_run "'$PROBE' --fail; echo EXIT=\$?"
tt_wait_line '^EXIT=' 10 || tt_fail "the failing probe did not end"
tt_wait_line '^ファイルエラー$' 1 || tt_fail "the message printed before the exit is not shown in the shell"
tt_wait_line '^EXIT=1$' 1 || tt_fail "the failing probe did not end with status 1"
tt_check_shell_usable "after an exit with status 1"

# ---- Input redirected: no terminal ----
tt_run "'$PROBE' '$TT_TMP/none.hex' < /dev/null; echo EXIT=\$?"
tt_wait_line '^EXIT=' 10 || tt_fail "the probe without a terminal did not end"
tt_wait_text "standard input and output must not be redirected" 1 || tt_fail "no clear message without a terminal"
tt_wait_line '^EXIT=1$' 1 || tt_fail "without a terminal the status is not 1"

# ---- A terminal of 70 x 20 is too small ----
tt_start 70 20
tt_run "'$PROBE' '$TT_TMP/small.hex'; echo EXIT=\$?"
tt_wait_line '^EXIT=' 10 || tt_fail "the probe on a small terminal did not end"
tt_screen_joined | grep -qF "needs at least 80 columns and 25 rows (this terminal has 70x20)" ||
  tt_fail "no clear message on a small terminal"
tt_wait_line '^EXIT=1$' 1 || tt_fail "on a small terminal the status is not 1"
[ ! -e "$TT_TMP/small.hex" ] || tt_fail "the probe went on although the terminal is too small"
tt_check_shell_usable "after a too-small terminal"

exit $((TT_FAILS > 0))
