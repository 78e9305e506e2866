#!/bin/bash
# Names exactly as given, through every pelmo command that takes a database:
# a name with spaces and kanji, a relative name, and names with characters
# whose Shift-JIS form is another character (¥ 〜 −): the file named is the
# one worked on, or the name is refused with its reason and nothing is
# written, never a file of a neighbouring name.
# Usage: bash pelmo_names.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init pelmo_names "${1:-}"
export LANG=C.UTF-8 LC_ALL=
bin=$(cd "$bin" && pwd)
pelmo=$bin/pelmo
[ -x "$pelmo" ] || { echo "FAIL: $pelmo is not built"; exit 1; }

d=$tmp/d
mkdir -p "$d/my data"
sample() { "$bin/pelmo-sample" "$@" >/dev/null || fail "pelmo-sample $*"; }
snapshot() { (cd "$d" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort) | md5sum; }

# Run pelmo in $d; expect status 0.
ok() {
  (cd "$d" && "$pelmo" "$@" >/dev/null 2>"$tmp/err") || fail "pelmo $*: status $? ($(cat "$tmp/err"))"
}
# Run pelmo in $d; expect status 1, $1 in standard error, nothing changed.
refused() {
  local want=$1 before status
  shift
  before=$(snapshot)
  (cd "$d" && "$pelmo" "$@" >/dev/null 2>"$tmp/err")
  status=$?
  [ "$status" = 1 ] || fail "pelmo $*: status $status, expected 1 ($(cat "$tmp/err"))"
  grep -qF -- "$want" "$tmp/err" || fail "pelmo $*: said '$(cat "$tmp/err")', expected '$want'"
  [ "$before" = "$(snapshot)" ] || fail "pelmo $*: the directory changed"
}
records() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }

# --- spaces and kanji, full and relative ---------------------------------
for name in "$d/my data/目録 2026.DBF" "my data/目録 2026.DBF" "rel.DBF" "./sub dir/../rel2.DBF"; do
  mkdir -p "$d/sub dir"
  case $name in /*) path=$name ;; *) path=$d/$name ;; esac
  memo=${path%?}T
  rm -f "$path" "$memo"
  ok new "$name"
  [ "$(records "$path")" = 2 ] || fail "new $name: no new database at $path"
  [ -f "$memo" ] || fail "new $name: no memo file at $memo"
  rm -f "$path" "$memo"
  sample "$path" --records 30 --mark-every 3 --memo
  ok check "$name"
  ok export "$name" --format csv -o "$tmp/out.csv"
  [ -s "$tmp/out.csv" ] || fail "export $name: nothing written"
  rm -f "$tmp/out.csv"
  ok pack "$name"
  [ "$(records "$path")" = 22 ] || fail "pack $name: $(records "$path") records, expected 22"
  ok compact "$name" "copy of $(basename "$name")"
  [ "$(records "$d/copy of $(basename "$name")")" = 22 ] || fail "compact $name: the copy is not whole"
  rm -f "$d/copy of $(basename "$name")" "$d/copy of $(basename "${name%?}")T"
  ok clear "$name"
  [ "$(records "$path")" = 2 ] || fail "clear $name: $(records "$path") records, expected 2"
done
ls "$d" | grep -qx 'my' && fail "a name was cut at its space"

# --- a character whose Shift-JIS form is another character ---------------
# ¥ (U+00A5) becomes 5Ch, a backslash; 〜 (U+301C) and − (U+2212) come back
# as ～ (U+FF5E) and － (U+FF0D).  The neighbour of each name holds a
# database of its own that must stay as it is.
for pair in 'a¥:a\' 'x〜:x～' 'm−:m－'; do
  given=${pair%%:*}
  other=${pair#*:}
  rm -f "$d/$given".DB? "$d/$other".DB?
  refused "Shift-JIS cannot keep" new "$given.DBF"
  [ -e "$d/$other.DBF" ] && fail "new $given.DBF made $other.DBF"
  sample "$d/$other.DBF" --records 12 --memo
  sample "$d/$given.DBF" --records 12 --mark-every 2 --memo
  for cmd in pack clear "compact $given.DBF C.DBF" "compact $other.DBF $given-2.DBF"; do
    # shellcheck disable=SC2086
    case $cmd in
      compact*) refused "Shift-JIS cannot keep" $cmd ;;
      *) refused "Shift-JIS cannot keep" "$cmd" "$given.DBF" ;;
    esac
  done
  refused "Shift-JIS cannot keep" pack "$d/$given.DBF"
  # The commands that read take the name as it stands.
  ok check "$given.DBF"
  ok show "$given.DBF" 3
done

cli_end
