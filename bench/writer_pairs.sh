#!/usr/bin/env bash
# Two writers on one database, run by hand (not by CI, nor by make test):
# each pair started together ROUNDS times (default 1000), both with --wait,
# on a fresh database each round; after each round pelmo check must call the
# database sound, and what each writer reported done must be there, as one
# of the orders in which the two could have run leaves it:
#   add+clear                  the cleared database, or it with the added record and its text
#   import+clear               the cleared database, or it with every imported row and its text
#   captions+clear             the caption set is the one clear kept
#   replace+memo               the imported rows, record 3 with its row's text or the text set
#   delete-all+import          (Pelmaint in tmux, the import started while its
#                              question is asked) the cleared database with
#                              every imported row
# Prints for each pair the rounds, the refusals (a writer that did not get
# the lock in its wait, or refused), the lost or torn results (the goal is
# 0) and the seconds the rounds took.
#
# Usage: bench/writer_pairs.sh [bin dir] [work dir]   (default: build/bin, a
# temporary folder); ROUNDS=N, PAIRS="add+clear import+clear ..." to run some.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:-$here/build/bin}" && pwd)
WORK=${2:-$(mktemp -d)}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
ROUNDS=${ROUNDS:-1000}
PAIRS=${PAIRS:-"add+clear import+clear captions+clear replace+memo delete-all+import"}
P="$BIN/pelmo"
cd "$WORK"
echo "programs: $BIN"
echo "work directory: $WORK"
echo "rounds: $ROUNDS"
echo

# The input files, once: rows to import (another database's export), a memo
# text, a file to add.
"$BIN/pelmo-sample" R.DBF --records 50 --memo >/dev/null
"$P" export R.DBF --format csv --deleted -o rows.csv
"$P" export R.DBF --format jsonl --deleted -o rows.jsonl
rm -f R.DBF R.DBT
printf 'the text of the writer that came second\n' > text.txt
printf 'a file to catalogue\n' > NEW.TXT

fresh() {
  rm -f D.DB? D.DBF.* D.DBT.*
  "$BIN/pelmo-sample" D.DBF --records 20 --memo >/dev/null
}

# The file records of D.DBF as JSON lines, without their record numbers and
# stamps, one a line, sorted; and the same of the rows.
records() { "$P" export D.DBF --format jsonl --deleted -o - 2>/dev/null | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    for k in ("record", "stamp"):
        r.pop(k, None)
    print(json.dumps(r, sort_keys=True, ensure_ascii=False))' | sort; }
ROWS=$(python3 -c '
import json, sys
for line in open("rows.jsonl"):
    r = json.loads(line)
    for k in ("record", "stamp"):
        r.pop(k, None)
    print(json.dumps(r, sort_keys=True, ensure_ascii=False))' | sort)
text_of() { "$P" memo D.DBF "$1" 2>/dev/null; }

# One round of a pair: both writers started together; sets A and B to their
# exit statuses.
together() {
  eval "$1" >/dev/null 2>&1 &
  local a=$!
  eval "$2" >/dev/null 2>&1 &
  local b=$!
  wait "$a"; A=$?
  wait "$b"; B=$?
}

# Whether the round's result is one the pair may leave; prints why not.
judge() {
  local pair=$1 recs n
  "$P" check D.DBF >/dev/null 2>&1 || { echo "check does not call it sound"; return 1; }
  for left in D.DBF.journal D.DBF.replacing D.DBT.replacing; do
    [ -e "$left" ] && { echo "$left is left"; return 1; }
  done
  recs=$(records)
  n=$( [ -n "$recs" ] && wc -l <<<"$recs" || echo 0)
  case $pair in
    add+clear)
      [ "$B" = 0 ] || return 0
      if [ "$n" = 0 ]; then return 0; fi
      [ "$n" = 1 ] && [ "$A" = 0 ] && grep -q '"NEW.TXT' <<<"$recs" && [ "$(text_of 3)" = "$(cat text.txt)" ] ||
        { echo "$n records after add ($A) and clear ($B), or the added text is not whole"; return 1; } ;;
    import+clear)
      [ "$B" = 0 ] || return 0
      [ "$n" = 0 ] || { [ "$A" = 0 ] && [ "$recs" = "$ROWS" ]; } ||
        { echo "$n records after import ($A) and clear ($B), not the rows"; return 1; } ;;
    captions+clear)
      [ "$A" = 0 ] || return 0
      "$P" export D.DBF --format csv -o - 2>/dev/null | head -1 | grep -q "round$ROUND" ||
        { echo "the caption set (round$ROUND) is lost"; return 1; } ;;
    replace+memo)
      [ "$A" = 0 ] || return 0
      [ "$n" = "$(wc -l <<<"$ROWS")" ] || { echo "$n records after the replace"; return 1; }
      local t
      t=$(text_of 3)
      [ "$t" = "$(cat text.txt)" ] || [ "$t" = "$(python3 -c '
import json
print(json.loads(open("rows.jsonl").readline()).get("memo") or "", end="")')" ] ||
        { echo "record 3 holds neither its row's text nor the text set"; return 1; } ;;
    delete-all+import)
      [ "$A" = 0 ] && [ "$B" = 0 ] || return 0
      [ "$recs" = "$ROWS" ] || { echo "$n records after delete-all and import ($A), not the rows"; return 1; } ;;
  esac
}

# Pelmaint's delete-all of D.DBF in a tmux pane, with import started while
# its question is on the screen.
SOCK="pairs-bench-$$"
t() { LANG=C.UTF-8 tmux -u -L "$SOCK" -f /dev/null "$@"; }
trap 't kill-server >/dev/null 2>&1 || true' EXIT
wait_screen() {
  local i
  for ((i = 0; i < 400; i++)); do
    t capture-pane -p -t b 2>/dev/null | grep -qF "$1" && return 0
    sleep 0.025
  done
  return 1
}
delete_all_with_import() {
  rm -f "$WORK/.pelmaint-done"
  t new-session -d -s b -x 80 -y 25 "cd '$WORK'; env LANG=C.UTF-8 '$BIN/Pelmaint'; touch '$WORK/.pelmaint-done'"
  t set-option -t b escape-time 0 >/dev/null
  wait_screen "ファイルメンテナンス" || return 1
  t send-keys -t b Down Down Enter
  wait_screen "正確に入力して下さい" || return 1
  t send-keys -t b -l "$WORK/D.DBF"
  t send-keys -t b Enter
  wait_screen "(Y/N)" || return 1
  "$P" import --wait 30 --add-new D.DBF rows.csv >/dev/null 2>&1 &
  local a=$!
  t send-keys -t b y
  wait_screen "どれかキーを押して下さい" || return 1
  # Done, or refused with a message box.
  B=0
  t capture-pane -p -t b | grep -qF "全削除作業を終了しました" || B=1
  t send-keys -t b Space
  while [ ! -e "$WORK/.pelmaint-done" ]; do sleep 0.01; done
  wait "$a"; A=$?
  t kill-server >/dev/null 2>&1 || true
}

printf '%-20s %8s %9s %12s %9s\n' pair rounds refused "lost/torn" seconds
for pair in $PAIRS; do
  refused=0 lost=0
  start=$(date +%s.%N)
  for ((ROUND = 1; ROUND <= ROUNDS; ROUND++)); do
    fresh
    A=0 B=0
    case $pair in
      add+clear) together "'$P' add --wait 30 D.DBF NEW.TXT --memo-from text.txt" "'$P' clear --wait 30 D.DBF" ;;
      import+clear) together "'$P' import --wait 30 --add-new D.DBF rows.csv" "'$P' clear --wait 30 D.DBF" ;;
      captions+clear)
        together "'$P' set --wait 30 D.DBF 1 --captions FIELD_A=round$ROUND" "'$P' clear --wait 30 D.DBF" ;;
      replace+memo) together "'$P' import --replace --wait 30 D.DBF rows.csv" "'$P' memo --wait 30 D.DBF 3 --set text.txt" ;;
      delete-all+import) delete_all_with_import || { echo "  round $ROUND: Pelmaint did not get through"; A=1; } ;;
      *) echo "no such pair: $pair" >&2; exit 2 ;;
    esac
    [ "$A" = 0 ] && [ "$B" = 0 ] || refused=$((refused + 1))
    if ! why=$(judge "$pair"); then
      lost=$((lost + 1))
      echo "  $pair round $ROUND: $why (statuses $A, $B)"
    fi
  done
  end=$(date +%s.%N)
  printf '%-20s %8d %9d %12d %9.1f\n' "$pair" "$ROUNDS" "$refused" "$lost" "$(echo "$end - $start" | bc -l)"
done
