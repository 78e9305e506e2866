#!/bin/bash
# pelmo's four job commands against Pelmaint's jobs in a real terminal: the
# same fixtures, both ways, the files compared with cmp; and a refusal of each
# kind, its reason on standard error, status 1 and nothing written.
BIN=${1:?usage: pelmo_jobs.sh <bin dir>}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib/tmux_term.sh"
BIN=$(cd "$BIN" && pwd)
tt_init
tt_require "$BIN" Pelmaint pelmo pelmo-sample

P=$TT_TMP/pelmaint   # where Pelmaint works (and leaves its work file)
C=$TT_TMP/cli        # where pelmo works
mkdir -p "$P" "$C"

sample() { "$BIN/pelmo-sample" "$@" >/dev/null || tt_fail "pelmo-sample $*"; }
# The same database in both places.
twin() {
  sample "$P/$1" "${@:2}"
  cp "$P/$1" "$C/$1"
  cp "$P/${1%?}T" "$C/${1%?}T"
}
same() {
  cmp "$P/$1" "$C/$1" || tt_fail "$2: $1 differs between Pelmaint and pelmo"
}

# Start Pelmaint in $P, pick menu choice $1, type the names that follow.
pelmaint_job() {
  tt_start_program "$P" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  local i
  for ((i = 1; i < $1; i++)); do tt_keys Down; done
  tt_keys Enter
  shift
  local name
  for name in "$@"; do
    tt_wait_text "正確に入力して下さい" || tt_fail "no name field"
    tt_type "$name"
    tt_keys Enter
  done
  tt_wait_text "確認して下さい (Y/N)" || tt_fail "question not shown"
  tt_keys y
}
pelmaint_done() {
  tt_wait_text "$1" 60 || tt_fail "Pelmaint: '$1' not shown"
  tt_keys Space
  local status
  status=$(tt_wait_exit 10)
  [ "$status" = 0 ] || tt_fail "Pelmaint: exit status $status"
}
pelmo_ok() {
  local err
  err=$(cd "$C" && "$BIN/pelmo" "$@" 2>&1 >/dev/null) || tt_fail "pelmo $*: status $? ($err)"
  [ -z "$err" ] || tt_fail "pelmo $*: said '$err'"
}

# --- new --------------------------------------------------------------------
pelmaint_job 1 "$P/NEW.DBF"
pelmaint_done "指定データーベースファイルの作成を完了しました"
pelmo_ok new "$C/NEW.DBF"
same NEW.DBF new
same NEW.DBT new

# --- new, under a Japanese name (UTF-8 on the command line) -------------------
pelmaint_job 1 "$P/新規データ.DBF"
pelmaint_done "指定データーベースファイルの作成を完了しました"
LANG=C.UTF-8 pelmo_ok new "$C/新規データ.DBF"
same "新規データ.DBF" "new, Japanese name"
same "新規データ.DBT" "new, Japanese name"

# --- pack: marked records, a zero flag, a marked caption record ---------------
twin PACK.DBF --records 300 --mark-every 4 --memo
printf '\0' | dd of="$P/PACK.DBF" bs=1 seek=$((353 + 9 * 194)) conv=notrunc 2>/dev/null
printf '\0' | dd of="$C/PACK.DBF" bs=1 seek=$((353 + 9 * 194)) conv=notrunc 2>/dev/null
chmod 640 "$C/PACK.DBF"
pelmaint_job 2 "$P/PACK.DBF"
pelmaint_done "レコードの削除作業を終了しました"
pelmo_ok pack "$C/PACK.DBF"
same PACK.DBF pack
same PACK.DBT pack
[ "$(stat -c %a "$C/PACK.DBF")" = 640 ] || tt_fail "pack: the mode of the table was not kept"
ls "$C" | grep -q '\.new$\|\.replacing$\|\.journal$' && tt_fail "pack: a work file was left beside the table"

# --- clear, with captions of its own ----------------------------------------
twin ALL.DBF --records 120 --mark-every 5 --memo
for d in "$P" "$C"; do
  printf '見出しその１' | iconv -f UTF-8 -t CP932 | dd of="$d/ALL.DBF" bs=1 seek=$((353 + 1 + 33)) conv=notrunc 2>/dev/null
done
pelmaint_job 3 "$P/ALL.DBF"
pelmaint_done "レコードの全削除作業を終了しました"
pelmo_ok clear "$C/ALL.DBF"
same ALL.DBF clear
same ALL.DBT clear

# --- compact ----------------------------------------------------------------
# The source readable by its owner alone: so are the copies (less the umask).
twin SRC.DBF --records 500 --mark-every 3 --memo
chmod 600 "$P/SRC.DBF" "$P/SRC.DBT" "$C/SRC.DBF" "$C/SRC.DBT"
pelmaint_job 4 "$P/SRC.DBF" "$P/DST.DBF"
pelmaint_done "レコードの全コピー作業を終了しました"
pelmo_ok compact "$C/SRC.DBF" "$C/DST.DBF"
same DST.DBF compact
same DST.DBT compact
same SRC.DBF compact
for f in "$P/DST.DBF" "$P/DST.DBT" "$C/DST.DBF" "$C/DST.DBT" "$P/PELMO.\$WK"; do
  [ "$(stat -c %a "$f")" = 600 ] || tt_fail "compact: $f has mode $(stat -c %a "$f"), expected 600"
done
[ -e "$C/PELMO.\$WK" ] && tt_fail "pelmo compact made a named work file"
ls -A "$C" | grep -q '^\.pelmo-work' && tt_fail "pelmo compact left its work file"

# Two compacts at once in one directory: each target holds its own source's
# texts (they once passed through one work file and swapped them).
twin A.DBF --records 400 --mark-every 5 --memo --seed 11
twin B.DBF --records 400 --mark-every 7 --memo --seed 12
pelmo_ok compact "$C/A.DBF" "$C/A1.DBF"
pelmo_ok compact "$C/B.DBF" "$C/B1.DBF"
(cd "$C" && "$BIN/pelmo" compact A.DBF A2.DBF) & a=$!
(cd "$C" && "$BIN/pelmo" compact B.DBF B2.DBF) & b=$!
wait "$a" || tt_fail "compact A at once with B: status $?"
wait "$b" || tt_fail "compact B at once with A: status $?"
for t in A B; do
  cmp -s "$C/${t}1.DBT" "$C/${t}2.DBT" || tt_fail "compact $t at once with another: its memo texts differ from a compact alone"
  cmp -s "$C/${t}1.DBF" "$C/${t}2.DBF" || tt_fail "compact $t at once with another: its table differs from a compact alone"
done

# --- refusals: reason on standard error, status 1 or 2, nothing written -----
sample "$C/OLD.DBF" --records 3 --memo
printf 'x' > "$C/TAKEN.DBT"
printf 'not a table' > "$C/JUNK.DBF"
refused() {  # [-2: the status of a database that cannot be used] text, command line
  local status_want=1
  [ "$1" = -2 ] && { status_want=2; shift; }
  local want=$1
  shift
  local out err status
  before=$(ls -l --time-style=+%s.%N "$C" | md5sum)
  out=$(cd "$C" && "$BIN/pelmo" "$@" 2>"$TT_TMP/err")
  status=$?
  err=$(cat "$TT_TMP/err")
  [ "$status" = "$status_want" ] || tt_fail "pelmo $*: status $status, expected $status_want"
  [ -z "$out" ] || tt_fail "pelmo $*: wrote '$out' on standard output"
  case "$err" in *"$want"*) ;; *) tt_fail "pelmo $*: said '$err', expected '$want'" ;; esac
  [ "$before" = "$(ls -l --time-style=+%s.%N "$C" | md5sum)" ] || tt_fail "pelmo $*: the directory changed"
}
refused "does not contain .DBF" new "$C/NEW.DAT"
refused "already exists" new "$C/OLD.DBF"
refused "memo file $C/TAKEN.DBT already exists" new "$C/TAKEN.DBF"
refused "its own memo name" new "$C/X.DBFT"
refused -2 "no such file" pack "$C/NONE.DBF"
refused -2 "is shorter than a table header" pack "$C/JUNK.DBF"
refused -2 "no such file" clear "$C/NONE.DBF"
refused "already exists" compact "$C/OLD.DBF" "$C/OLD.DBF"
ln -s OLD.DBF "$C/LINK.DBF"
ln -s OLD.DBT "$C/LINK.DBT"
refused -2 "not a regular file of its own name" pack "$C/LINK.DBF"
refused -2 "not a regular file of its own name" clear "$C/LINK.DBF"

exit $((TT_FAILS > 0))
