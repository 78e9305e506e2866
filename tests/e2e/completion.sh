#!/bin/bash
# The bash completion of pelmo: the words it offers at each place of a
# command line, that its table of options is the one the built pelmo prints
# from its commands' tables (`pelmo help --options`), and that it offers
# exactly the options each built command's --help shows.
# Usage: bash completion.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init completion "${1:-}"
script=$(cd "$(dirname "$0")/../.." && pwd)/completion/pelmo
[ -x "$bin/pelmo" ] || cli_skip "pelmo is not built (no SQLite library)"

# The words offered for a command line whose last word is being typed, in
# the scratch directory, sorted, on one line.
offered() {
  (cd "$tmp" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _pelmo
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ "$script" "$@")
}
expect() {  # the words expected, then the command line
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [ "$got" = "$want" ] || fail "[$*]: offered [$got], expected [$want]"
}

mkdir "$tmp/sub dir"
touch "$tmp/A.DBF" "$tmp/A.DBT" "$tmp/b.dbf" "$tmp/list.csv"
fields="FIELD_A FIELD_B FIELD_C FIELD_D FIELD_E FILEDATE FILENAME FILESIZE FILETIME"
expect "--help --version add browse check clear compact dups export help import mark memo new pack repair scan search set show unmark " pelmo ""
expect "scan search set show " pelmo s
expect "scan search set show " pelmo help s
expect "--field --fold-width " pelmo search A.DBF word --f
expect "$fields memo " pelmo search A.DBF word --field ""
expect "" pelmo search A.DBF -- --f
expect "csv jsonl sqlite " pelmo export A.DBF --format ""
expect "A.DBF b.dbf sub dir/ " pelmo show ""
expect "A.DBF b.dbf sub dir/ " pelmo compact A.DBF ""
expect "A.DBF A.DBT b.dbf list.csv sub dir " pelmo import A.DBF ""
expect "FIELD_A= FIELD_B= FIELD_C= FIELD_D= FIELD_E= " pelmo set A.DBF 3 FIELD_
expect "FILEDATE= FILENAME= FILESIZE= FILETIME= " pelmo add A.DBF --set FIL
expect "name name,size name,size,date path " pelmo dups A.DBF --by ""
expect "short skip " pelmo scan A.DBF --long-names ""
expect "sub dir/ " pelmo scan A.DBF ""
expect "sub dir/ " pelmo scan A.DBF --recursive "sub dir/" ""
expect "" pelmo mark A.DBF ""
expect "" pelmo pack --wait ""
expect "A.DBF b.dbf sub dir/ " pelmo pack --wait 5 ""
expect "--dry-run " pelmo repair A.DBF --d
expect "A.DBF b.dbf sub dir/ " pelmo repair A.DBF -o ""
expect "-- --help --json --wait " pelmo check A.DBF -
expect "A.DBF A.DBT b.dbf list.csv sub dir " pelmo export A.DBF -o ""
expect "" pelmo mark -- A.DBF -

# The script's table is the programs'.
table=$(bash --norc --noprofile -c 'source "$1"; printf "%s" "$_pelmo_option_table"' _ "$script" | sed '/^$/d')
[ "$table" = "$("$bin/pelmo" help --options)" ] ||
  fail "_pelmo_option_table in completion/pelmo is not what pelmo help --options prints; put that output in its place"

# Each built command: the options of its --help (those of its usage lines
# and those that begin a line of the option list) and the completion's agree.
commands=$("$bin/pelmo" help | awk '/^commands:/ {on = 1; next} on && /^  [a-z]/ {print $1}' | grep -v '^help$')
[ -n "$commands" ] || fail "pelmo help lists no commands"
for c in $commands; do
  from_help=$("$bin/pelmo" "$c" --help | awk '
      /^usage:/ {usage = 1} /^$/ {usage = 0}
      usage {while (match($0, /(^|[ [|])--?[a-z][a-z-]*/)) {w = substr($0, RSTART, RLENGTH); sub(/^[ [|]/, "", w); print w; $0 = substr($0, RSTART + RLENGTH)}}
      !usage && /^  --?[a-z]/ {print $1}' | grep -vx -- '--help' | LC_ALL=C sort -u | tr '\n' ' ')
  from_completion=$(offered pelmo "$c" A.DBF - | tr ' ' '\n' | grep -vx -e '--help' -e '--' -e '' | LC_ALL=C sort -u | tr '\n' ' ')
  [ "$from_help" = "$from_completion" ] ||
    fail "pelmo $c: --help shows [$from_help], the completion offers [$from_completion]"
done
cli_end
