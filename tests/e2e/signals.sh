# Signals and the terminal with the real programs: SIGTERM and SIGHUP during
# a job's name input give the terminal back usable, a resize during the input
# redraws the whole screen, a stop (SIGTSTP, or SIGSTOP) and fg bring the
# screen and the typing back, Ctrl-C and SIGINT end neither Pelmaint nor
# PELMOTXT.
#
#   bash signals.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init

for prog in Pelmaint PELMOTXT pelmo-sample; do
  if [ ! -x "$BIN/$prog" ]; then
    echo "FAIL: $BIN/$prog is not built" >&2
    exit 1
  fi
done

rep() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }
pad() { printf '%*s' "$1" ''; }

W=$TT_TMP/w
mkdir -p "$W"
MENU="ファイルメンテナンス"
CREATE_TITLE="  《新規にデーターベースファイルを作成します》"
FRAME_TOP="  ┌$(rep ─ 57)┐"
FRAME_PROMPT="  │ 新規作成データーベースの名称を.DBF迄正確に入力して下さい│"
FRAME_EMPTY="  │$(pad 57)│"
FRAME_BOTTOM="  └$(rep ─ 57)┘"

# Start Pelmaint from the shell and open the create job's name field.
open_name_field() {
  tt_run "cd '$W' && '$BIN/Pelmaint'; echo EXIT=\$?"
  tt_wait_text "$MENU" 10 || tt_fail "$1: the menu did not appear"
  tt_keys Enter
  tt_wait_text "└" 10 || tt_fail "$1: the name field did not appear"
  tt_type "/tmp/half"
  tt_wait_text "│ /tmp/half" 10 || tt_fail "$1: the typing is not shown"
}

# The rows of the create screen that make its frame complete.
frame_complete() {
  [ "$(tt_row 1)" == "$CREATE_TITLE" ] && [ "$(tt_row 11)" == "$FRAME_TOP" ] &&
    [ "$(tt_row 12)" == "$FRAME_PROMPT" ] && [ "$(tt_row 14)" == "$FRAME_BOTTOM" ] &&
    tt_row 13 | grep -qF "  │ /tmp/half"
}

tt_start 80 25

# ---- SIGTERM and SIGHUP during the name input ----
for sig in TERM HUP; do
  open_name_field "SIG$sig"
  pid=$(tt_child_pid)
  if [ -z "$pid" ]; then
    tt_fail "SIG$sig: no Pelmaint process"
    continue
  fi
  kill -"$sig" "$pid"
  status=$((128 + $(kill -l "$sig")))
  tt_wait_line "^EXIT=$status\$" 10 || tt_fail "SIG$sig did not end Pelmaint with status $status"
  tt_check_shell_usable "after SIG$sig"
done

# Wait up to 10 s for the frame to stand complete on the screen.
wait_frame_complete() { tt_poll 10 frame_complete; }

# ---- A resize during the name input redraws the whole screen ----
open_name_field "resize"
frame_complete || tt_fail "resize: the frame is not complete before the resize"
tt_resize 60 20
tt_resize 80 25
wait_frame_complete || tt_fail "resize: the frame is not complete again after the window grew back"
tt_resize 100 30
tt_resize 80 25
wait_frame_complete || tt_fail "resize: the frame is not complete after a larger window"
# The first Esc undoes the typing, the second leaves the field.
tt_keys Escape Escape
tt_wait_line '^EXIT=0$' 10 || tt_fail "resize: Esc in the field did not end Pelmaint with status 0"
tt_check_shell_usable "after the resize run"

# ---- A stop during the name input, then fg: the whole screen comes back,
# keys arrive one by one again and the typing is kept.  SIGTSTP gives the
# shell the terminal meanwhile; SIGSTOP cannot be caught, so the terminal
# stays as it was, and whatever the shell did with it is undone at fg ----
stop_and_bring_back() {
  local sig=$1 when="SIG$1" pid
  tt_run "cd '$W' && '$BIN/Pelmaint'"
  tt_wait_text "$MENU" 10 || tt_fail "$when: the menu did not appear"
  tt_keys Enter
  tt_wait_text "└" 10 || tt_fail "$when: the name field did not appear"
  tt_type "/tmp/half"
  tt_wait_text "│ /tmp/half" 10 || tt_fail "$when: the typing is not shown"
  pid=$(tt_child_pid)
  if [ -z "$pid" ]; then
    tt_fail "$when: no Pelmaint process"
    return
  fi
  kill -"$sig" "$pid"
  tt_wait_line 'Stopped' 10 || tt_fail "$when: the shell did not report the job stopped"
  [ "$sig" == TSTP ] && tt_check_shell_usable "while Pelmaint is stopped by $when"
  tt_run "fg"
  wait_frame_complete || tt_fail "$when: the frame is not complete after fg"
  [ "$(tt_pane '#{alternate_on}')" == 1 ] || tt_fail "$when: the alternate screen is not back after fg"
  tt_type "X"
  tt_wait_text "│ /tmp/halfX " 5 || tt_fail "$when: a key typed after fg did not reach the field at once"
  tt_keys Escape Escape
  tt_wait_text '$ ' 10 || true
  tt_run "echo EXIT=\$?"
  tt_wait_line '^EXIT=0$' 10 || tt_fail "$when: Esc after fg did not end Pelmaint with status 0"
  tt_check_shell_usable "after the run stopped by $when"
}
stop_and_bring_back TSTP
stop_and_bring_back STOP

# ---- A stop signal that the starter ignores stays ignored ----
tt_run "cd '$W' && (trap '' TSTP; exec '$BIN/Pelmaint'); echo EXIT=\$?"
tt_wait_text "$MENU" 10 || tt_fail "ignored TSTP: the menu did not appear"
pid=$(tt_child_pid)
[ -n "$pid" ] && tt_signal TSTP "$pid"
# Pelmaint reads the key after the signal only when it was not stopped.
tt_keys Down
tt_screen | grep -q 'Stopped' && tt_fail "ignored TSTP: Pelmaint stopped"
[ "$(tt_pane '#{alternate_on}')" == 1 ] || tt_fail "ignored TSTP: the full screen is gone"
tt_screen | grep -qF "$MENU" || tt_fail "ignored TSTP: the menu is gone"
tt_keys Escape
tt_wait_line '^EXIT=0$' 10 || tt_fail "ignored TSTP: Esc at the menu did not end Pelmaint with status 0"
tt_check_shell_usable "after the run with TSTP ignored"

# ---- Ctrl-C and SIGINT at the menu end nothing ----
tt_run "cd '$W' && '$BIN/Pelmaint'; echo EXIT=\$?"
tt_wait_text "$MENU" 10 || tt_fail "ctrl-c: the menu did not appear"
pid=$(tt_child_pid)
# Neither changes the screen: once the key sent after each has moved the bar,
# it was taken.
tt_send C-c
tt_keys Down
[ -n "$pid" ] && tt_signal INT "$pid"
tt_keys Up
[ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || tt_fail "Ctrl-C or SIGINT ended Pelmaint"
tt_screen | grep -qF "$MENU" || tt_fail "ctrl-c: the menu is gone"
tt_screen | grep -q 'EXIT=' && tt_fail "ctrl-c: Pelmaint ended"
tt_keys Escape
tt_wait_line '^EXIT=0$' 10 || tt_fail "ctrl-c: Esc at the menu did not end Pelmaint with status 0"
tt_check_shell_usable "after Ctrl-C at the menu"

# ---- PELMOTXT ignores SIGINT ----
# Its console output goes into a FIFO nobody reads yet, so the export is
# stopped in the middle of its output when the signal comes.  SIGINT is put
# back to its default first (a background command of a script starts with it
# ignored), and a control process started the same way shows that the signal
# arrives.
# The state letter of process $1 (R, S, Z, ...); nothing once it is gone.
state_of() { sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
# 0 once process $1 runs program $2 and sleeps (the control process in its
# wait, PELMOTXT in a write to the full FIFO).
asleep_as() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" == "$2" ] && [ "$(state_of "$1")" == S ]; }
"$BIN/pelmo-sample" "$W/big.dbf" --records 3000 >/dev/null || tt_fail "pelmo-sample failed"
mkfifo "$W/console"
env --default-signal=INT sleep 30 &
control=$!
env --default-signal=INT "$BIN/PELMOTXT" "$W/big.dbf" "$W/big.txt" SDF >"$W/console" &
cvt=$!
exec 7<"$W/console"
tt_poll 10 asleep_as "$control" sleep || tt_fail "the control process did not start"
tt_poll 10 asleep_as "$cvt" PELMOTXT || tt_fail "PELMOTXT did not come to wait for its console"
tt_signal INT "$control"
tt_signal INT "$cvt"
wait "$control"
[ $? == 130 ] || tt_fail "the control process was not ended by SIGINT"
case $(state_of "$cvt") in '' | Z | X) tt_fail "SIGINT ended PELMOTXT" ;; esac
cat <&7 >/dev/null
exec 7<&-
wait "$cvt"
status=$?
[ $status == 0 ] || tt_fail "PELMOTXT after SIGINT ended with status $status"
lines=$(grep -c $'\r$' "$W/big.txt")
[ "$lines" == 3000 ] || tt_fail "PELMOTXT after SIGINT wrote $lines lines, expected 3000"
[ "$(tail -c 1 "$W/big.txt" | od -An -tx1 | tr -d ' ')" == 1a ] || tt_fail "the export does not end with 1Ah"

exit $((TT_FAILS > 0))
