#!/usr/bin/env bash
# Pelmaint in a real terminal: the menu's way out, Ctrl-C ignored, and the
# create job with its refusals, as a person at the keyboard sees them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/pelmaint_tmux.sh"
pm_init "$1"
work=$(mktemp -d)
trap 'pm_stop; rm -rf "$PM_TMP" "$work"' EXIT

MENU_TEXT="作業終了してＭＳ－ＤＯＳに戻ります"
CREATE_TEXT="新規にデーターベースファイルを作成します"

expect_status() {  # <what> <expected status>
  local got
  got=$(pm_wait_exit 10)
  [ "$got" = "$2" ] || pm_fail "$1: exit status $got, expected $2"
}

expect_terminal_back() {  # <what>
  [ "$(pm_alternate_on)" = 0 ] || pm_fail "$1: the alternate screen is still shown"
  local modes
  modes=$(pm_stty)
  grep -qw -- "-echo" <<<"$modes" && pm_fail "$1: echo is still off"
  grep -qw -- "-icanon" <<<"$modes" && pm_fail "$1: canonical input is still off"
  grep -qw -- "echo" <<<"$modes" || pm_fail "$1: no echo setting in stty -a"
}

start_create() {  # Pelmaint in the work directory, choice 1
  pm_start "$work"
  pm_wait_text "$MENU_TEXT" 10 || pm_fail "the menu did not appear"
  pm_keys Enter
  pm_wait_text "$CREATE_TEXT" 10 || pm_fail "the create screen did not appear"
}

# A name refused with a message box; any key closes it and the program ends.
expect_refused() {  # <what> <typed name> <message>
  start_create
  pm_type "$2"
  pm_keys Enter
  if pm_wait_text "$3" 10; then
    pm_wait_text "どれかキーを押して下さい" 2 || pm_fail "$1: the box has no key prompt"
  else
    pm_fail "$1: \"$3\" not shown"
  fi
  pm_keys x
  expect_status "$1" 0
}

u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
byte() { od -An -t x1 -j "$2" -N 1 "$1" | tr -d ' '; }

# A new database on disk: the table of two records and the memo file with
# only the help text from block 1.
check_database() {  # <table> <memo>
  local table=$1 memo=$2
  [ -f "$table" ] || { pm_fail "$table was not created"; return; }
  [ -f "$memo" ] || { pm_fail "$memo was not created"; return; }
  [ "$(stat -c %s "$table")" = 742 ] || pm_fail "$table is $(stat -c %s "$table") bytes, expected 742"
  [ "$(byte "$table" 0)" = 83 ] || pm_fail "$table: version byte $(byte "$table" 0)"
  [ "$(u32 "$table" 4)" = 2 ] || pm_fail "$table: record count $(u32 "$table" 4)"
  [ "$(u16 "$table" 8)" = 353 ] || pm_fail "$table: header length $(u16 "$table" 8)"
  [ "$(u16 "$table" 10)" = 194 ] || pm_fail "$table: record length $(u16 "$table" 10)"
  [ "$(dd if="$table" bs=1 skip=731 count=10 2>/dev/null)" = "         1" ] ||
    pm_fail "$table: the help record's SOURCELIST is not block 1"
  [ "$(byte "$table" 741)" = 1a ] || pm_fail "$table: no end-of-file mark"
  local size length
  size=$(stat -c %s "$memo")
  length=$((size - 514))
  [ "$length" -gt 0 ] || { pm_fail "$memo is only $size bytes"; return; }
  [ "$(u32 "$memo" 0)" = $((length / 512 + 2)) ] || pm_fail "$memo: next block $(u32 "$memo" 0) for a text of $length bytes"
  [ "$(byte "$memo" $((512 + length)))" = 1a ] || pm_fail "$memo: the help text does not end with 1Ah"
}

# 1. Esc at the menu: status 0 and the terminal given back.
pm_start "$work"
pm_wait_text "$MENU_TEXT" 10 || pm_fail "the menu did not appear"
[ "$(pm_alternate_on)" = 1 ] || pm_fail "the menu is not on the alternate screen"
pm_keys Escape
expect_status "Esc at the menu" 0
expect_terminal_back "Esc at the menu"

# 2. Ctrl-C at the menu does not end the program.
pm_start "$work"
pm_wait_text "$MENU_TEXT" 10 || pm_fail "the menu did not appear"
pm_keys C-c
sleep 0.5
pm_running || pm_fail "Ctrl-C at the menu ended the program"
pm_keys Escape
expect_status "Esc after Ctrl-C" 0

# 3. Choice 1 with a full path creates the database.
start_create
pm_type "$work/NEW.DBF"
pm_keys Enter
pm_wait_text "確認して下さい (Y/N)" 10 || pm_fail "no confirmation asked"
pm_keys Y
pm_wait_text "指定データーベースファイルの作成を完了しました" 10 || pm_fail "no completion text"
pm_wait_text "確認後どれかキーを押して下さい" 2 || pm_fail "no key prompt after completion"
pm_running || pm_fail "the program ended before the key"
pm_keys Down
expect_status "create" 0
expect_terminal_back "create"
check_database "$work/NEW.DBF" "$work/NEW.DBT"

# The same again under a lower-case name gives the same bytes.
start_create
pm_type "$work/second.dbf"
pm_keys Enter
pm_wait_text "確認して下さい (Y/N)" 10 || pm_fail "no confirmation asked (second)"
pm_keys y
pm_wait_text "指定データーベースファイルの作成を完了しました" 10 || pm_fail "no completion text (second)"
pm_keys Enter
expect_status "create second" 0
check_database "$work/second.dbf" "$work/second.dbt"
cmp -s "$work/NEW.DBF" "$work/second.dbf" || pm_fail "two new tables differ"
cmp -s "$work/NEW.DBT" "$work/second.dbt" || pm_fail "two new memo files differ"

before=$(ls "$work" | sort)

# 4-6. Refused names.
expect_refused "relative path" "data/other.dbf" "出力名称はフルパスで記入して下さい"
expect_refused "no .DBF" "$work/OTHER.DAT" "ファイル名称が不適切です"
expect_refused "existing name" "$work/NEW.DBF" "ファイル名称が重複しています"

# 7. Answer N creates nothing and ends without a key wait.
start_create
pm_type "$work/OTHER.DBF"
pm_keys Enter
pm_wait_text "確認して下さい (Y/N)" 10 || pm_fail "no confirmation asked (N)"
pm_keys Escape
sleep 0.3
pm_running || pm_fail "Esc answered the confirmation"
pm_keys N
expect_status "answer N" 0

# 8. ESC in the name field returns silently.
start_create
pm_type "$work/QUIET.DBF"
pm_keys Escape
sleep 0.3
pm_screen | grep -qF "$work/QUIET.DBF" && pm_fail "the first ESC did not undo the typing"
pm_keys Escape
expect_status "ESC in the field" 0

[ "$(ls "$work" | sort)" = "$before" ] || pm_fail "refused names left files: $(ls "$work" | tr '\n' ' ')"
[ -e "$work/data/other.dbf" ] && pm_fail "a relative name was created"

if [ "$PM_FAILS" -gt 0 ]; then
  echo "$PM_FAILS check(s) failed"
  exit 1
fi
exit 0
