#!/bin/bash
# A long job shows how far it is: a compacting copy of 200,000 records shows
# "レコードをコピーしています  done / all" on row 20 while it runs, the numbers
# growing, and the row is gone when "レコードの全コピー作業を終了しました"
# appears.
. "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint pelmo-sample
PROGRESS="レコードをコピーしています"
DONE="レコードの全コピー作業を終了しました"

copy_job() {
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  tt_keys Down Down Down Enter
  tt_wait_text "既存ファイルを整理コピー" || tt_fail "copy: job screen"
  tt_type "$1"
  tt_keys Enter
  tt_wait_text "コピー先の新規データーベースの名称を正確に入力して下さい" || tt_fail "copy: second frame"
  tt_type "$2"
  tt_keys Enter
  tt_wait_text "確認して下さい (Y/N)" || tt_fail "copy: question"
  tt_keys y
}

# Row 20 of the screen as captured, and the number of records done on it.
progress_done() { tt_row 20 | sed -n "s|.*$PROGRESS *\([0-9]*\) / 200002.*|\1|p"; }

"$BIN/pelmo-sample" "$W/BIG.DBF" --records 200000 --mark-every 10 --memo >/dev/null || tt_fail "pelmo-sample"
copy_job "$W/BIG.DBF" "$W/BIG2.DBF"
tt_wait_text "$PROGRESS" 20 || tt_fail "no progress shown during a long copy"
# Every capture until the completion text shows the progress row with a
# number no smaller than the one before; once the completion text shows, the
# progress row is gone.
last=0
seen=0
for ((i = 0; i < 1200; i++)); do
  screen=$(tt_screen)
  case "$screen" in *"$DONE"*) break ;; esac
  done_now=$(progress_done)
  if [ -n "$done_now" ]; then
    [ "$done_now" -ge "$last" ] || tt_fail "progress went back: $last then $done_now"
    [ "$done_now" -gt "$last" ] && seen=$((seen + 1))
    last=$done_now
  fi
  sleep 0.05
done
[ "$seen" -ge 1 ] || tt_fail "no number of records done was shown"
case "$screen" in *"$DONE"*) ;; *) tt_fail "the copy did not end" ;; esac
case "$screen" in *"$PROGRESS"*) tt_fail "the progress row is still shown with the completion text" ;; esac
[ -z "$(tt_row 20 | tr -d ' ')" ] || tt_fail "row 20 not blank at the end: '$(tt_row 20)'"
tt_keys Space
status=$(tt_wait_exit 10)
[ "$status" = 0 ] || tt_fail "exit status $status"

exit $((TT_FAILS > 0))
