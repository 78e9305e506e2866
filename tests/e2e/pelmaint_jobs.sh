#!/bin/bash
# End-to-end runs of Pelmaint's jobs 2 to 4 in a real terminal, on databases
# written by pelmo-sample: packing, delete-all and the compacting copy, with
# the files checked byte for byte afterwards.
. "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint pelmo-sample

# Unsigned little-endian 32-bit number at an offset of a file.
u32_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# One byte of a file as two hex digits.
byte_at() { od -An -tx1 -j "$2" -N1 "$1" | tr -d ' '; }
size_of() { stat -c %s "$1"; }
# Record n (from 1) of a Pelmora table: its flag byte.
flag_of() { byte_at "$1" $((353 + ($2 - 1) * 194)); }
# The SOURCELIST field of record n as a number.
sourcelist_of() { dd if="$1" bs=1 skip=$((353 + ($2 - 1) * 194 + 184)) count=10 2>/dev/null | tr -d ' '; }

sample() { "$BIN/pelmo-sample" "$@" >/dev/null || tt_fail "pelmo-sample $*"; }

# Start Pelmaint and pick menu choice $1 (1 to 4).
pick_job() {
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  local i
  for ((i = 1; i < $1; i++)); do tt_keys Down; done
  tt_keys Enter
}

# Type a name into the field that is open, end it with RETURN.
enter_name() {
  tt_type "$1"
  tt_keys Enter
}

expect_exit_0() {
  local status
  status=$(tt_wait_exit 10)
  [ "$status" = 0 ] || tt_fail "$1: exit status $status"
}

# --- remove marked records: a pack in place --------------------------------
sample "$W/pack.dbf" --records 30 --mark-every 3 --memo
cp "$W/pack.dbt" "$W/pack.dbt.before"
pick_job 2
tt_wait_text "削除マークのついた固定長データー部分の除去" || tt_fail "pack: job screen"
enter_name "$W/pack.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "pack: question"
tt_keys y
tt_wait_text "レコードの削除作業を終了しました" || tt_fail "pack: done text"
tt_wait_text "確認後どれかキーを押して下さい" || tt_fail "pack: key prompt"
tt_keys Space
expect_exit_0 pack
[ "$(u32_at "$W/pack.dbf" 4)" = 22 ] || tt_fail "pack: count $(u32_at "$W/pack.dbf" 4), expected 22"
[ "$(size_of "$W/pack.dbf")" = $((353 + 22 * 194 + 1)) ] || tt_fail "pack: table size $(size_of "$W/pack.dbf")"
[ "$(byte_at "$W/pack.dbf" $((353 + 22 * 194)))" = 1a ] || tt_fail "pack: no end mark after the last record"
for ((n = 1; n <= 22; n++)); do
  [ "$(flag_of "$W/pack.dbf" $n)" = 20 ] || tt_fail "pack: record $n flag $(flag_of "$W/pack.dbf" $n)"
done
cmp -s "$W/pack.dbt" "$W/pack.dbt.before" || tt_fail "pack: the memo file changed"

# --- answering No leaves both files as they were ----------------------------
sample "$W/keep.dbf" --records 12 --mark-every 2 --memo
cp "$W/keep.dbf" "$W/keep.dbf.before"
cp "$W/keep.dbt" "$W/keep.dbt.before"
pick_job 2
tt_wait_text "削除マークのついた" || tt_fail "no: job screen"
enter_name "$W/keep.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "no: question"
tt_keys n
tt_wait_text "確認後どれかキーを押して下さい" || tt_fail "no: key prompt"
tt_screen | grep -qF "レコードの削除" && tt_fail "no: a result text was shown"
tt_keys Space
expect_exit_0 no
cmp -s "$W/keep.dbf" "$W/keep.dbf.before" || tt_fail "no: table changed"
cmp -s "$W/keep.dbt" "$W/keep.dbt.before" || tt_fail "no: memo changed"

# --- delete all records, keeping the captions -------------------------------
sample "$W/all.dbf" --records 200 --mark-every 7 --memo
printf 'MY CAPTION' | dd of="$W/all.dbf" bs=1 seek=$((353 + 1 + 33)) conv=notrunc 2>/dev/null
printf 'LAST ONE  ' | dd of="$W/all.dbf" bs=1 seek=$((353 + 1 + 153)) conv=notrunc 2>/dev/null
dd if="$W/all.dbf" bs=1 skip=$((353 + 1 + 33)) count=150 of="$W/captions.before" 2>/dev/null
sample "$W/fresh.dbf" --records 0
pick_job 3
tt_wait_text "固定長／不定長データーベースレコードの全削除" || tt_fail "delete-all: job screen"
enter_name "$W/all.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "delete-all: question"
tt_keys Y
tt_wait_text "レコードの全削除作業を終了しました" || tt_fail "delete-all: done text"
tt_keys Space
expect_exit_0 delete-all
[ "$(size_of "$W/all.dbf")" = 742 ] || tt_fail "delete-all: table size $(size_of "$W/all.dbf")"
dd if="$W/all.dbf" bs=1 skip=$((353 + 1 + 33)) count=150 of="$W/captions.after" 2>/dev/null
cmp -s "$W/captions.before" "$W/captions.after" || tt_fail "delete-all: captions not kept"
cmp -s "$W/all.dbt" "$W/fresh.dbt" || tt_fail "delete-all: memo file holds more than the help text"
cmp -s <(tail -c 195 "$W/all.dbf") <(tail -c 195 "$W/fresh.dbf") || tt_fail "delete-all: help record differs"

# --- compacting copy, end to end --------------------------------------------
sample "$W/src.dbf" --records 40 --mark-every 4 --memo
pick_job 4
tt_wait_text "既存ファイルを整理コピー" || tt_fail "copy: job screen"
enter_name "$W/src.dbf"
tt_wait_text "コピー先の新規データーベースの名称を正確に入力して下さい" || tt_fail "copy: second frame"
enter_name "$W/dst.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "copy: question"
tt_keys y
tt_wait_text "レコードの全コピー作業を終了しました" 30 || tt_fail "copy: done text"
tt_keys Space
expect_exit_0 copy
[ "$(u32_at "$W/dst.dbf" 4)" = 32 ] || tt_fail "copy: count $(u32_at "$W/dst.dbf" 4), expected 32"
[ -f "$W/PELMO.\$WK" ] || tt_fail "copy: no work file in the current directory"
[ "$(sourcelist_of "$W/dst.dbf" 2)" = 1 ] || tt_fail "copy: help text not at block 1"
last=$(sourcelist_of "$W/dst.dbf" 32)
wk_size=$(size_of "$W/PELMO.\$WK")
[ "$(byte_at "$W/PELMO.\$WK" $((wk_size - 1)))" = 1a ] || tt_fail "copy: work file does not end in 1Ah"
cmp -s <(dd if="$W/dst.dbt" bs=512 skip="$last" 2>/dev/null | head -c "$wk_size") "$W/PELMO.\$WK" ||
  tt_fail "copy: the work file is not the last copied text"
next=$(u32_at "$W/dst.dbt" 0)
[ "$(size_of "$W/dst.dbt")" = $((last * 512 + wk_size + 1)) ] || tt_fail "copy: memo file does not end after the last text"
[ "$next" = $((last + wk_size / 512 + 1)) ] || tt_fail "copy: next block $next"
[ "$(size_of "$W/dst.dbt")" -lt "$(size_of "$W/src.dbt")" ] || tt_fail "copy: memo file not compacted"

# Run job 4 from src to target $2 with source $1 up to the message box.
copy_until_box() {
  pick_job 4
  tt_wait_text "既存ファイルを整理コピー" || tt_fail "copy $1: job screen"
  enter_name "$1"
  tt_wait_text "コピー先の新規データーベース" || tt_fail "copy $1: second frame"
  enter_name "$2"
}

# --- a source of only the caption and help records --------------------------
sample "$W/two.dbf" --records 0
copy_until_box "$W/two.dbf" "$W/two_copy.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "two: question"
tt_keys y
tt_wait_text "ファイル構造が違っています" || tt_fail "two: code 3 not shown"
tt_keys Space
expect_exit_0 two
[ "$(size_of "$W/two_copy.dbf")" = 354 ] || tt_fail "two: empty target table not left"
[ "$(size_of "$W/two_copy.dbt")" = 513 ] || tt_fail "two: empty target memo not left"

# --- an existing target ------------------------------------------------------
copy_until_box "$W/src.dbf" "$W/dst.dbf"
tt_wait_text "ファイル名称が重複しています" || tt_fail "clash: code 11 not shown"
tt_keys Space
expect_exit_0 clash

# --- a blank SOURCELIST breaks the copy off ----------------------------------
# pelmo-sample makes sound databases only: record 3's pointer is made blank.
sample "$W/blank.dbf" --records 5
printf '%10s' '' | dd of="$W/blank.dbf" bs=1 seek=$((353 + 2 * 194 + 184)) conv=notrunc 2>/dev/null
[ -z "$(sourcelist_of "$W/blank.dbf" 3)" ] || tt_fail "blank: SOURCELIST of record 3 not made blank"
copy_until_box "$W/blank.dbf" "$W/blank_copy.dbf"
tt_wait_text "確認して下さい (Y/N)" || tt_fail "blank: question"
tt_keys y
tt_wait_text "カレントドライブエラー" || tt_fail "blank: code 7 not shown"
tt_keys Space
expect_exit_0 blank
[ "$(u32_at "$W/blank_copy.dbf" 4)" = 2 ] || tt_fail "blank: caption and help record should stay"

exit $((TT_FAILS > 0))
