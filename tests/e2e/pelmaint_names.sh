#!/bin/bash
# Names typed into Pelmaint's fields, through its four jobs in a real
# terminal: a name with spaces and kanji is the whole name (the field ends at
# its last byte that is not a space), and a character whose Shift-JIS form is
# another one (〜 becomes ～, ¥ a backslash) names the file the field shows,
# never the one spelled with the character typed.  A symbolic link at the
# name of a table to pack is refused, and what it leads to stays as it was.
. "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint pelmo-sample

sample() { "$BIN/pelmo-sample" "$@" >/dev/null || tt_fail "pelmo-sample $*"; }
records() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }

# Start job $1 and type the names that follow; answer the question with y
# when it comes.
job() {
  local n=$1 i
  shift
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  for ((i = 1; i < n; i++)); do tt_keys Down; done
  tt_keys Enter
  local name
  for name in "$@"; do
    tt_wait_text "正確に入力して下さい" || tt_fail "job $n: no name field"
    tt_type "$name"
    tt_keys Enter
  done
}
answer_done() {
  tt_wait_text "確認して下さい (Y/N)" || tt_fail "$1: question not shown"
  tt_keys y
  tt_wait_text "$2" 30 || tt_fail "$1: '$2' not shown"
  tt_keys Space
  [ "$(tt_wait_exit 10)" = 0 ] || tt_fail "$1: exit status not 0"
}
refused_with() {
  tt_wait_text "$2" || tt_fail "$1: '$2' not shown"
  tt_keys Space
  [ "$(tt_wait_exit 10)" = 0 ] || tt_fail "$1: exit status not 0"
}

# --- spaces and kanji through every job --------------------------------------
mkdir -p "$W/my data"
T="$W/my data/目録 2026.DBF"
job 1 "$T"
answer_done create "指定データーベースファイルの作成を完了しました"
[ "$(records "$T")" = 2 ] || tt_fail "create: no new database at '$T'"
[ -f "${T%?}T" ] || tt_fail "create: no memo file at '${T%?}T'"
ls "$W" | grep -qx my && tt_fail "create: the name was cut at its space"
rm -f "$T" "${T%?}T"
sample "$T" --records 30 --mark-every 3 --memo
job 2 "$T"
answer_done pack "レコードの削除作業を終了しました"
[ "$(records "$T")" = 22 ] || tt_fail "pack: $(records "$T") records, expected 22"
C="$W/my data/写し 2026.DBF"
job 4 "$T" "$C"
answer_done copy "レコードの全コピー作業を終了しました"
[ "$(records "$C")" = 22 ] || tt_fail "copy: $(records "$C") records in the target, expected 22"
job 3 "$T"
answer_done delete-all "レコードの全削除作業を終了しました"
[ "$(records "$T")" = 2 ] || tt_fail "delete-all: $(records "$T") records, expected 2"

# --- a wave dash: the field shows, and the job makes, the full-width tilde ---
job 1 "$W/x〜.DBF"
tt_wait_text "x～.DBF" || tt_fail "create: the field does not show the name as it will be made"
answer_done "create x〜" "指定データーベースファイルの作成を完了しました"
[ "$(records "$W/x～.DBF")" = 2 ] || tt_fail "create x〜: x～.DBF, the name shown, was not made"
[ -e "$W/x〜.DBF" ] && tt_fail "create x〜: a name the field did not show was made"

# --- a yen sign names the backslash file the field shows, and no other -------
sample "$W/a¥.DBF" --records 12 --mark-every 2 --memo
cp "$W/a¥.DBF" "$TT_TMP/yen.before"
job 2 "$W/a¥.DBF"
refused_with "pack a¥" "該当するファイルがありません"
cmp -s "$W/a¥.DBF" "$TT_TMP/yen.before" || tt_fail "pack a¥: a¥.DBF, which the field did not name, changed"

# --- a symbolic link at the name of a table to pack --------------------------
sample "$W/theirs.DBF" --records 12 --mark-every 2 --memo
cp "$W/theirs.DBF" "$TT_TMP/theirs.before"
ln -s theirs.DBF "$W/link.DBF"
ln -s theirs.DBT "$W/link.DBT"
for n in 2 3; do
  job "$n" "$W/link.DBF"
  refused_with "job $n through a link" "ファイルがオープンできません"
  cmp -s "$W/theirs.DBF" "$TT_TMP/theirs.before" || tt_fail "job $n through a link: the table it leads to changed"
  [ -L "$W/link.DBF" ] || tt_fail "job $n through a link: the link was replaced"
done

exit $((TT_FAILS > 0))
