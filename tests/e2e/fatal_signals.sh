# Signals that Pelmaint does not use for anything, sent at the menu, in a
# name field, at the question (Y/N) and in a message box: each one whose
# default ends a process ends Pelmaint by that signal with the terminal given
# back (modes restored, alternate screen left); SIGPIPE and SIGXFSZ are
# ignored and Pelmaint goes on where it was, and a write past the file size
# limit is a failing write that the job reports.
#
#   bash fatal_signals.sh <bin dir>
set -u
source "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint pelmo-sample
"$BIN/pelmo-sample" "$W/t.dbf" --records 5 >/dev/null || tt_fail "pelmo-sample failed"

MENU="ファイルメンテナンス"
QUESTION="確認して下さい (Y/N)"
KEY_PROMPT="どれかキーを押して下さい"
BAD_NAME="ファイル名称が不適切です"

# Bring a fresh Pelmaint to a place; SHOWN is then the text that shows it
# is there.
go_to() {
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "$MENU" 10 || tt_fail "$1: the menu did not appear"
  case $1 in
    menu) SHOWN=$MENU ;;
    field)
      tt_keys Enter
      tt_wait_text "└" 10 || tt_fail "field: the name field did not appear"
      tt_type "/tmp/half"
      tt_wait_text "/tmp/half" 5 || tt_fail "field: the typing is not shown"
      SHOWN="/tmp/half" ;;
    question)
      tt_keys Down Enter
      tt_wait_text "└" 10 || tt_fail "question: the name field did not appear"
      tt_type "$W/t.dbf"
      tt_keys Enter
      tt_wait_text "$QUESTION" 10 || tt_fail "question: the question did not appear"
      SHOWN=$QUESTION ;;
    box)
      tt_keys Enter
      tt_wait_text "└" 10 || tt_fail "box: the name field did not appear"
      tt_type "$W/OTHER.DAT"
      tt_keys Enter
      tt_wait_text "$KEY_PROMPT" 10 || tt_fail "box: the message box did not appear"
      SHOWN=$BAD_NAME ;;
  esac
}

# The keys that lead from a place to a normal end.
leave_from() {
  case $1 in
    menu) tt_keys Escape ;;
    field) tt_keys Escape Escape ;;
    question)
      tt_keys n
      tt_wait_text "$KEY_PROMPT" 10 || tt_fail "question: no key prompt after No"
      tt_keys Space ;;
    box) tt_keys x ;;
  esac
}

# A key that changes the screen at a place and leaves the place as it was
# (the box closes at any key: none there).  Once its change shows, whatever
# came before it has been taken.
nudge_at() {
  case $1 in
    menu) tt_keys Down ;;
    field) tt_keys Left ;;
    question) tt_key_rings x ;;
  esac
}

for place in menu field question box; do
  for sig in USR1 USR2 ALRM VTALRM PROF XCPU PIPE XFSZ; do
    when="SIG$sig at the $place"
    go_to "$place"
    pid=$(tt_child_pid)
    if [ -z "$pid" ]; then
      tt_fail "$when: no Pelmaint process"
      continue
    fi
    tt_signal "$sig" "$pid"
    case $sig in
      PIPE | XFSZ)
        nudge_at "$place"
        tt_running || tt_fail "$when: Pelmaint ended"
        tt_wait_text "$SHOWN" 2 || tt_fail "$when: the screen no longer shows [$SHOWN]"
        [ "$(tt_pane '#{alternate_on}')" == 1 ] || tt_fail "$when: the full screen is gone"
        leave_from "$place"
        status=$(tt_wait_exit 10)
        [ "$status" == 0 ] || tt_fail "$when: after the signal the way out ended with status $status"
        ;;
      *)
        status=$(tt_wait_exit 10)
        [ "$status" == $((128 + $(kill -l "$sig"))) ] ||
          tt_fail "$when: exit status $status, expected $((128 + $(kill -l "$sig")))"
        ;;
    esac
    tt_check_given_back "$when"
  done
done

# ---- A create past the file size limit (ulimit -f) ----
tt_start 80 25
mkdir -p "$W/small"
tt_run "cd '$W/small' && ulimit -f 1 && '$BIN/Pelmaint'; echo EXIT=\$?"
tt_wait_text "$MENU" 10 || tt_fail "ulimit: the menu did not appear"
tt_keys Enter
tt_wait_text "└" 10 || tt_fail "ulimit: the name field did not appear"
tt_type "$W/small/NEW.DBF"
tt_keys Enter
tt_wait_text "$QUESTION" 10 || tt_fail "ulimit: the question did not appear"
tt_keys y
# The memo file with its help text is longer than the limit of 1 KiB.
tt_wait_text "ＤＢＴファイルがオープン出来ません" 10 || tt_fail "ulimit: the failing write was not reported"
tt_keys Space
tt_wait_line '^EXIT=0$' 10 || tt_fail "ulimit: Pelmaint did not end with status 0 after the message"
tt_check_shell_usable "after a create past the file size limit"

exit $((TT_FAILS > 0))
