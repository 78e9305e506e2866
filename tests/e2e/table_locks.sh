#!/bin/bash
# Two programs on one database.  A lock held from outside on the table (a
# classic POSIX record lock, as Python's fcntl.lockf takes it): while it is
# exclusive every program refuses, while it is shared every writer refuses
# and every reader reads; a refusal writes nothing.  pelmo --wait waits for
# the lock; Pelmaint's delete-all holds its lock across its question; a
# pack and a clear started together never both write.
. "$(dirname "$0")/lib/tmux_term.sh"
tt_setup "${1:-}" Pelmaint PELMOTXT pelmo pelmo-sample
command -v python3 >/dev/null || { echo "FAIL: python3 is needed" >&2; exit 1; }

sample() { "$BIN/pelmo-sample" "$@" >/dev/null || tt_fail "pelmo-sample $*"; }
# What the directory holds, names, sizes, times to the nanosecond and bytes.
snapshot() { (cd "$W" && ls -lA --time-style=+%s.%N && md5sum -- *) | md5sum; }

HOLDER=
# Hold a lock of kind x (exclusive) or s (shared) on a file from another
# process until release.
hold() {
  rm -f "$TT_TMP/held"
  python3 - "$W/$2" "$1" "$TT_TMP/held" <<'PY' &
import fcntl, sys, time
f = open(sys.argv[1], "r+b")
fcntl.lockf(f, fcntl.LOCK_EX if sys.argv[2] == "x" else fcntl.LOCK_SH)
open(sys.argv[3], "w").close()
time.sleep(600)
PY
  HOLDER=$!
  tt_poll 10 test -e "$TT_TMP/held" || tt_fail "the lock on $2 could not be taken from outside"
}
release() {
  [ -n "$HOLDER" ] || return 0
  kill "$HOLDER" 2>/dev/null
  wait "$HOLDER" 2>/dev/null
  HOLDER=
}
trap 'release; tt_stop; rm -rf "$TT_TMP"' EXIT

# pelmo or PELMOTXT in $W: expect status $1 and $2 in its standard error
# ("" for none); nothing in the directory may change when $3 is "unchanged".
run_expect() {
  local want_status=$1 want_err=$2 change=$3
  shift 3
  local before status err
  before=$(snapshot)
  (cd "$W" && "$@" >/dev/null 2>"$TT_TMP/err")
  status=$?
  err=$(cat "$TT_TMP/err")
  [ "$status" = "$want_status" ] || tt_fail "$*: status $status, expected $want_status ($err)"
  if [ -n "$want_err" ]; then
    case "$err" in *"$want_err"*) ;; *) tt_fail "$*: said '$err', expected '$want_err'" ;; esac
  fi
  if [ "$change" = unchanged ] && [ "$before" != "$(snapshot)" ]; then
    tt_fail "$*: the directory changed"
  fi
}
# Every command, search and check included, ends with the status of a table
# in use, 3, apart from "nothing found" and "problems found".
in_use() { run_expect 3 "T.DBF is in use by another process" unchanged "$BIN/pelmo" "$@"; }

# Pelmaint's job $1 on the names that follow: the box of a table that
# cannot be opened, nothing written, exit status 0.
pelmaint_refuses() {
  local job=$1
  shift
  local before
  before=$(snapshot)
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  local i
  for ((i = 1; i < job; i++)); do tt_keys Down; done
  tt_keys Enter
  tt_wait_text "正確に入力して下さい" || tt_fail "job $job: no name field"
  tt_type "$1"
  tt_keys Enter
  tt_wait_text "ファイルがオープンできません" || tt_fail "job $job: the box of a table that cannot be opened not shown"
  tt_keys Space
  local status
  status=$(tt_wait_exit 10)
  [ "$status" = 0 ] || tt_fail "job $job: exit status $status"
  [ "$before" = "$(snapshot)" ] || tt_fail "Pelmaint job $job: the directory changed"
}

sample "$W/T.DBF" --records 40 --mark-every 3 --memo

# Rows to import, exported from another database.
sample "$TT_TMP/R.DBF" --records 5 --memo
"$BIN/pelmo" export "$TT_TMP/R.DBF" --format csv -o "$TT_TMP/rows.csv" || tt_fail "export of the rows to import"

# --- an exclusive lock: every program refuses --------------------------------
hold x T.DBF
in_use import T.DBF "$TT_TMP/rows.csv"
in_use import T.DBF "$TT_TMP/rows.csv" --dry-run
# Why 3: check tells a table in use from problems found (1); --json still
# gives its object.
run_expect 3 "T.DBF is in use by another process" unchanged "$BIN/pelmo" check T.DBF
run_expect 3 "T.DBF is in use by another process" unchanged "$BIN/pelmo" check --json T.DBF
(cd "$W" && "$BIN/pelmo" check --json T.DBF 2>/dev/null) | grep -q '"status":"in use","error":"T.DBF is in use by another process"' ||
  tt_fail "check --json of a table in use: no object with the status in use"
in_use export T.DBF --format csv -o out.csv
in_use pack T.DBF
in_use clear T.DBF
in_use compact T.DBF N.DBF
in_use show T.DBF
in_use dups T.DBF
in_use search T.DBF a
in_use mark T.DBF 3
in_use unmark T.DBF 3
in_use memo T.DBF 3
echo text > "$TT_TMP/text"
in_use memo T.DBF 3 --set "$TT_TMP/text"
printf 'FILENAME\nA.TXT\n' > "$TT_TMP/rows.csv"
in_use import T.DBF "$TT_TMP/rows.csv"
in_use import T.DBF "$TT_TMP/rows.csv" --replace
in_use set T.DBF 3 FIELD_A=x
in_use add T.DBF --set FILENAME=NEW.TXT
in_use import T.DBF "$TT_TMP/rows.csv" --dry-run
in_use set T.DBF 3 FIELD_A=x
in_use add T.DBF --set FILENAME=X.TXT
run_expect 1 "ファイル T.DBF がオープンできません" unchanged "$BIN/PELMOTXT" T.DBF OUT.TXT SDF
pelmaint_refuses 2 "$W/T.DBF"
pelmaint_refuses 3 "$W/T.DBF"
pelmaint_refuses 4 "$W/T.DBF"
release

# --- a shared lock: the writers refuse, the readers read ----------------------
hold s T.DBF
in_use pack T.DBF
in_use clear T.DBF
in_use import T.DBF "$TT_TMP/rows.csv"
in_use import T.DBF "$TT_TMP/rows.csv" --replace
in_use set T.DBF 3 FIELD_A=x
in_use add T.DBF --set FILENAME=NEW.TXT
in_use mark T.DBF 3
in_use unmark T.DBF 3
in_use memo T.DBF 3 --set "$TT_TMP/text"
in_use import T.DBF "$TT_TMP/rows.csv"
run_expect 0 "" unchanged "$BIN/pelmo" import T.DBF "$TT_TMP/rows.csv" --dry-run
in_use set T.DBF 3 FIELD_A=x
in_use add T.DBF --set FILENAME=X.TXT
pelmaint_refuses 2 "$W/T.DBF"
pelmaint_refuses 3 "$W/T.DBF"
run_expect 0 "" changed "$BIN/pelmo" check T.DBF
run_expect 0 "" changed "$BIN/pelmo" export T.DBF --format csv -o out.csv
[ -s "$W/out.csv" ] || tt_fail "export under a shared lock wrote no output"
run_expect 0 "" changed "$BIN/PELMOTXT" T.DBF OUT.TXT SDF
[ -s "$W/OUT.TXT" ] || tt_fail "PELMOTXT under a shared lock wrote no output"
run_expect 0 "" changed "$BIN/pelmo" show T.DBF 3
run_expect 0 "" changed "$BIN/pelmo" memo T.DBF 3
run_expect 0 "" changed "$BIN/pelmo" compact T.DBF N.DBF
run_expect 0 "" changed "$BIN/pelmo" check N.DBF
release

# --- --wait: the pack waits until the holder lets go ---------------------------
# 0 while process $1 is pelmo asleep (between its tries for the lock); 2 once
# it has ended.
asleep_in_pelmo() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  case $state in '' | Z* | X*) return 2 ;; esac
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = pelmo ] && [ "${state:0:1}" = S ]
}
# pelmo with the arguments given, started while T.DBF is held: it waits, and
# once the holder lets go it does its work and ends with status 0.
waits_for_lock() {
  hold x T.DBF
  (cd "$W" && exec "$BIN/pelmo" "$@" >/dev/null 2>"$TT_TMP/err") &
  local waiter=$! status
  tt_poll 20 asleep_in_pelmo "$waiter" || tt_fail "pelmo $*: not waiting for the lock ($(cat "$TT_TMP/err"))"
  release
  wait "$waiter"
  status=$?
  [ "$status" = 0 ] || tt_fail "pelmo $*: status $status after the holder let go ($(cat "$TT_TMP/err"))"
}
waits_for_lock pack --wait 60 T.DBF
run_expect 0 "" changed "$BIN/pelmo" check T.DBF
run_expect 2 "--wait takes a whole number" unchanged "$BIN/pelmo" pack --wait soon T.DBF
# ... and so does a change in place.
waits_for_lock set --wait 60 T.DBF 4 FIELD_A=waited

# --- Pelmaint's delete-all: its lock is held across its question ------------
# What it read before the question (the captions) is what it writes after:
# a writer that comes while the question is asked is refused, nothing of
# it is lost under the new database.
sample "$W/Q.DBF" --records 10 --memo
tt_start_program "$W" "$BIN/Pelmaint"
tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
tt_keys Down Down Enter
tt_wait_text "正確に入力して下さい" || tt_fail "delete-all: no name field"
tt_type "$W/Q.DBF"
tt_keys Enter
tt_wait_text "確認して下さい (Y/N)" || tt_fail "delete-all: question not shown"
run_expect 3 "Q.DBF is in use by another process" unchanged "$BIN/pelmo" set Q.DBF 1 --captions FIELD_A=lost
tt_keys y
tt_wait_text "レコードの全削除作業を終了しました" || tt_fail "delete-all: not done after Yes"
tt_keys Space
tt_wait_exit 10 >/dev/null
(cd "$W" && "$BIN/pelmo" check Q.DBF >/dev/null 2>&1) || tt_fail "delete-all: the new database is not sound"
[ -e "$W/Q.DBF.journal" ] && tt_fail "delete-all: its journal is left"
rm -f "$W"/Q.DB?

# --- Pelmaint's copy: a work file that another copy holds, or another user's ---
pelmaint_copy() {
  tt_start_program "$W" "$BIN/Pelmaint"
  tt_wait_text "ファイルメンテナンス" || tt_fail "menu not shown"
  tt_keys Down Down Down Enter
  tt_wait_text "正確に入力して下さい" || tt_fail "copy: no source field"
  tt_type "$W/T.DBF"
  tt_keys Enter
  tt_wait_text "コピー先の新規データーベース" || tt_fail "copy: no target field"
  tt_type "$W/$1"
  tt_keys Enter
}
printf 'another copy\x1a' > "$W/PELMO.\$WK"
hold x 'PELMO.$WK'
pelmaint_copy C1.DBF
tt_wait_text "確認して下さい (Y/N)" || tt_fail "copy: question not shown"
tt_keys y
tt_wait_text "カレントドライブエラー" || tt_fail "copy: a work file that another copy holds was not refused"
tt_keys Space
tt_wait_exit 10 >/dev/null
release
[ "$(cat "$W/PELMO.\$WK")" = "$(printf 'another copy\x1a')" ] || tt_fail "copy: the work file another copy holds was written"
if [ "$(id -u)" = 0 ]; then
  # Another user's work file in a shared directory: refused before the
  # question, and left as it was.
  chown 65534:65534 "$W/PELMO.\$WK"
  chmod 666 "$W/PELMO.\$WK"
  pelmaint_copy C2.DBF
  tt_wait_text "カレントドライブエラー" || tt_fail "copy: another user's work file was not refused"
  tt_keys Space
  tt_wait_exit 10 >/dev/null
  [ "$(cat "$W/PELMO.\$WK")" = "$(printf 'another copy\x1a')" ] || tt_fail "copy: another user's work file was written"
  [ "$(stat -c %u "$W/PELMO.\$WK")" = 65534 ] || tt_fail "copy: another user's work file changed hands"
  [ -e "$W/C2.DBF" ] && tt_fail "copy: a target was made after another user's work file was refused"
fi
rm -f "$W/PELMO.\$WK"

# --- a pack and a clear started together: never both --------------------------
for run in 1 2 3; do
  sample "$W/BIG.DBF" --force --records 30000 --mark-every 4 --memo
  (cd "$W" && "$BIN/pelmo" pack BIG.DBF 2>"$TT_TMP/pack.err") &
  pack=$!
  (cd "$W" && "$BIN/pelmo" clear BIG.DBF 2>"$TT_TMP/clear.err") &
  clear=$!
  wait "$pack"
  pack_status=$?
  wait "$clear"
  clear_status=$?
  (cd "$W" && "$BIN/pelmo" check BIG.DBF >/dev/null 2>&1) ||
    tt_fail "run $run: pack ($pack_status) and clear ($clear_status) together left a broken database"
  for s in "$pack_status:pack" "$clear_status:clear"; do
    if [ "${s%%:*}" != 0 ] && ! grep -q "in use by another process" "$TT_TMP/${s#*:}.err"; then
      tt_fail "run $run: ${s#*:} failed for another reason: $(cat "$TT_TMP/${s#*:}.err")"
    fi
  done
done

exit $((TT_FAILS > 0))
