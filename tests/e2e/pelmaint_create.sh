#!/usr/bin/env bash
# Pelmaint in a real terminal: the menu's way out, Ctrl-C ignored, and the
# create job with its refusals, as a person at the keyboard sees them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/tmux_term.sh"
BIN=$(cd "$1" && pwd)
tt_init
tt_require "$BIN" Pelmaint
work=$TT_TMP/work
mkdir -p "$work"

MENU_TEXT="作業終了してＭＳ－ＤＯＳに戻ります"
CREATE_TEXT="新規にデーターベースファイルを作成します"

expect_status() {  # <what> <expected status>
  local got
  got=$(tt_wait_exit 10)
  [ "$got" = "$2" ] || tt_fail "$1: exit status $got, expected $2"
}

start_create() {  # Pelmaint in the work directory, choice 1
  tt_start_program "$work" "$BIN/Pelmaint"
  tt_wait_text "$MENU_TEXT" 10 || tt_fail "the menu did not appear"
  tt_keys Enter
  tt_wait_text "$CREATE_TEXT" 10 || tt_fail "the create screen did not appear"
}

# A name refused with a message box; any key closes it and the program ends.
expect_refused() {  # <what> <typed name> <message>
  start_create
  tt_type "$2"
  tt_keys Enter
  if tt_wait_text "$3" 10; then
    tt_wait_text "どれかキーを押して下さい" 2 || tt_fail "$1: the box has no key prompt"
  else
    tt_fail "$1: \"$3\" not shown"
  fi
  tt_keys x
  expect_status "$1" 0
}

u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
byte() { od -An -t x1 -j "$2" -N 1 "$1" | tr -d ' '; }

# A new database on disk: the table of two records and the memo file with
# only the help text from block 1.
check_database() {  # <table> <memo>
  local table=$1 memo=$2
  [ -f "$table" ] || { tt_fail "$table was not created"; return; }
  [ -f "$memo" ] || { tt_fail "$memo was not created"; return; }
  [ "$(stat -c %s "$table")" = 742 ] || tt_fail "$table is $(stat -c %s "$table") bytes, expected 742"
  [ "$(byte "$table" 0)" = 83 ] || tt_fail "$table: version byte $(byte "$table" 0)"
  [ "$(u32 "$table" 4)" = 2 ] || tt_fail "$table: record count $(u32 "$table" 4)"
  [ "$(u16 "$table" 8)" = 353 ] || tt_fail "$table: header length $(u16 "$table" 8)"
  [ "$(u16 "$table" 10)" = 194 ] || tt_fail "$table: record length $(u16 "$table" 10)"
  [ "$(dd if="$table" bs=1 skip=731 count=10 2>/dev/null)" = "         1" ] ||
    tt_fail "$table: the help record's SOURCELIST is not block 1"
  [ "$(byte "$table" 741)" = 1a ] || tt_fail "$table: no end-of-file mark"
  local size length
  size=$(stat -c %s "$memo")
  length=$((size - 514))
  [ "$length" -gt 0 ] || { tt_fail "$memo is only $size bytes"; return; }
  [ "$(u32 "$memo" 0)" = $((length / 512 + 2)) ] || tt_fail "$memo: next block $(u32 "$memo" 0) for a text of $length bytes"
  [ "$(byte "$memo" $((512 + length)))" = 1a ] || tt_fail "$memo: the help text does not end with 1Ah"
}

# 1. Esc at the menu: status 0 and the terminal given back.
tt_start_program "$work" "$BIN/Pelmaint"
tt_wait_text "$MENU_TEXT" 10 || tt_fail "the menu did not appear"
[ "$(tt_pane '#{alternate_on}')" = 1 ] || tt_fail "the menu is not on the alternate screen"
tt_keys Escape
expect_status "Esc at the menu" 0
tt_check_given_back "Esc at the menu"

# 2. Ctrl-C at the menu does not end the program.  It changes nothing on
# the screen: once the Down sent after it has moved the bar, it was read.
tt_start_program "$work" "$BIN/Pelmaint"
tt_wait_text "$MENU_TEXT" 10 || tt_fail "the menu did not appear"
tt_send C-c
tt_keys Down
tt_running && [ "$(tt_pane '#{alternate_on}')" = 1 ] || tt_fail "Ctrl-C at the menu ended the program"
tt_keys Escape
expect_status "Esc after Ctrl-C" 0

# 3. Choice 1 with a full path creates the database.
start_create
tt_type "$work/NEW.DBF"
tt_keys Enter
tt_wait_text "確認して下さい (Y/N)" 10 || tt_fail "no confirmation asked"
tt_keys Y
tt_wait_text "指定データーベースファイルの作成を完了しました" 10 || tt_fail "no completion text"
tt_wait_text "確認後どれかキーを押して下さい" 2 || tt_fail "no key prompt after completion"
tt_running || tt_fail "the program ended before the key"
tt_keys Down
expect_status "create" 0
tt_check_given_back "create"
check_database "$work/NEW.DBF" "$work/NEW.DBT"

# The same again under a lower-case name gives the same bytes.
start_create
tt_type "$work/second.dbf"
tt_keys Enter
tt_wait_text "確認して下さい (Y/N)" 10 || tt_fail "no confirmation asked (second)"
tt_keys y
tt_wait_text "指定データーベースファイルの作成を完了しました" 10 || tt_fail "no completion text (second)"
tt_keys Enter
expect_status "create second" 0
check_database "$work/second.dbf" "$work/second.dbt"
cmp -s "$work/NEW.DBF" "$work/second.dbf" || tt_fail "two new tables differ"
cmp -s "$work/NEW.DBT" "$work/second.dbt" || tt_fail "two new memo files differ"

before=$(ls "$work" | sort)

# 4-6. Refused names.
expect_refused "relative path" "data/other.dbf" "出力名称はフルパスで記入して下さい"
expect_refused "no .DBF" "$work/OTHER.DAT" "ファイル名称が不適切です"
expect_refused "existing name" "$work/NEW.DBF" "ファイル名称が重複しています"

# 7. Answer N creates nothing and ends without a key wait.
start_create
tt_type "$work/OTHER.DBF"
tt_keys Enter
tt_wait_text "確認して下さい (Y/N)" 10 || tt_fail "no confirmation asked (N)"
tt_key_rings Escape
tt_running || tt_fail "Esc answered the confirmation"
tt_wait_text "確認して下さい (Y/N)" 2 || tt_fail "Esc took the confirmation away"
tt_keys N
expect_status "answer N" 0

# 8. ESC in the name field returns silently.
start_create
tt_type "$work/QUIET.DBF"
tt_wait_text "$work/QUIET.DBF" 5 || tt_fail "the typing is not shown"
tt_keys Escape
tt_wait_gone "$work/QUIET.DBF" 5 || tt_fail "the first ESC did not undo the typing"
tt_keys Escape
expect_status "ESC in the field" 0

[ "$(ls "$work" | sort)" = "$before" ] || tt_fail "refused names left files: $(ls "$work" | tr '\n' ' ')"
[ -e "$work/data/other.dbf" ] && tt_fail "a relative name was created"

exit $((TT_FAILS > 0))
