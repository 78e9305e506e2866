# What a terminal sends to Pelmaint besides keys: Alt+key ends neither the
# menu nor touches a field; control sequences of any length, OSC, DCS and APC
# strings, mouse reports and focus events are consumed whole and type
# nothing (Alt+P, the introducer of a string, alone is Alt+P, and a string
# cut off by a pause ends there); the markers of a bracketed paste are
# dropped and the pasted text typed.  And a terminal one row short gets its
# message on one line.
#
#   bash pelmaint_input.sh <bin dir>
set -u
source "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint
MENU="ファイルメンテナンス"
FIELD_ROW=13

# ---- Alt+x at the menu ----
# They change nothing on the screen: once the Down sent after them has moved
# the bar, they were read.
tt_start_program "$W" "$BIN/Pelmaint"
tt_wait_text "$MENU" 10 || tt_fail "menu: the menu did not appear"
tt_send M-x M-Escape
tt_keys Down
tt_running && [ "$(tt_pane '#{alternate_on}')" == 1 ] || tt_fail "Alt+x at the menu ended Pelmaint"
tt_screen | grep -qF "$MENU" || tt_fail "Alt+x at the menu: the menu is gone"
tt_keys Escape
status=$(tt_wait_exit 10)
[ "$status" == 0 ] || tt_fail "menu: Esc after Alt+x ended with status $status"
tt_check_given_back "after the menu run"

# ---- In a field: each of these is typed between two letters ----
# A sequence or string that the bytes leave open ends only at a pause: after
# those the typist waits until Pelmaint has read them and waits again for
# input without a time limit, its wait for the rest of the sequence over
# (tt_wait_reader), before the next letter.  Where that cannot be seen, the
# typist pauses for longer than the program waits.
TYPIST_PAUSE=0.3
pause_taken() {
  tt_wait_reader 10
  case $? in
    0) ;;
    3) sleep "$TYPIST_PAUSE" ;;
    *) tt_fail "field: Pelmaint did not come back to wait for input after [$1]" ;;
  esac
}
tt_start_program "$W" "$BIN/Pelmaint"
tt_wait_text "$MENU" 10 || tt_fail "field: the menu did not appear"
tt_keys Enter
tt_wait_text "└" 10 || tt_fail "field: the name field did not appear"
digits=$(printf '%0300d' 1)
long_osc=$(printf 'Q%.0s' $(seq 1 2000))
typed=""
step=0
for junk in \
  '\033x' \
  '\033\033[A' \
  "\\033[${digits}m" \
  '\033]0;title\007' \
  '\033]2;window\033\\' \
  "\\033]52;c;${long_osc}\\007" \
  '\033P1$r0m\033\\' \
  '\033_Gi=1;OK\033\\' \
  '\033^pm\007' \
  '\033[M !!' \
  '\033[<0;12;5M' \
  '\033[<0;12;5m' \
  '\033[I' \
  '\033[O' \
  pause:'\033P' \
  pause:'\033]' \
  pause:'\033]0;cut off'; do
  letter=$(printf "\\x$(printf %x $((97 + step)))")
  step=$((step + 1))
  tt_bytes "${junk#pause:}" || break
  [ "${junk#pause:}" == "$junk" ] || pause_taken "${junk#pause:}"
  tt_type "$letter" || break
  typed+=$letter
done
# A bracketed paste: the text between the markers is typed.
tt_bytes '\033[200~pasted\033[201~'
typed+="pasted"
expected="  │ ${typed}$(printf '%*s' $((56 - ${#typed})) '')│"
row_is_expected() { [ "$(tt_row $FIELD_ROW)" == "$expected" ]; }
tt_poll 10 row_is_expected || tt_fail "field: row $FIELD_ROW is [$(tt_row $FIELD_ROW)], expected [$expected]"
tt_running || tt_fail "field: Pelmaint ended"
tt_keys Escape Escape
status=$(tt_wait_exit 10)
[ "$status" == 0 ] || tt_fail "field: Esc Esc ended with status $status"
tt_check_given_back "after the field run"

# ---- A terminal of 80 x 24: the message fits on one line ----
tt_start 80 24
tt_run "cd '$W' && '$BIN/Pelmaint'; echo EXIT=\$?"
tt_wait_line '^EXIT=' 10 || tt_fail "80x24: Pelmaint did not end"
tt_wait_line '^Pelmaint needs at least 80 columns and 25 rows \(this terminal has 80x24\)$' 1 ||
  tt_fail "80x24: the message is not one whole line"
tt_wait_line '^EXIT=1$' 1 || tt_fail "80x24: the status is not 1"
tt_check_shell_usable "after a terminal one row short"

exit $((TT_FAILS > 0))
