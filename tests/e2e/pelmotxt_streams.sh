#!/bin/bash
# Where PELMOTXT's console text goes when its streams are files: a failure
# message and the usage text shown with it on standard error, the echo and
# the report on standard output, neither with a colour escape, a bell or a CR
# (lines end with LF), while the output file keeps CR LF and its 1Ah.  And
# --help / --version of every program, answered without a terminal.
# Usage: bash pelmotxt_streams.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init pelmotxt_streams "${1:-}"
export LC_ALL=C.UTF-8
unset NO_COLOR
has_byte() { od -An -v -tx1 "$2" | grep -qw "$1"; }

"$bin/pelmo-sample" "$tmp/S.DBF" --records 5 >/dev/null || { fail "pelmo-sample failed"; exit 1; }
"$bin/pelmo-sample" "$tmp/TWO.DBF" --records 0 >/dev/null || fail "pelmo-sample failed"
# A table whose record length is not 194.
cp "$tmp/S.DBF" "$tmp/OTHER.DBF"
printf '\x20\x00' | dd of="$tmp/OTHER.DBF" bs=1 seek=10 conv=notrunc 2>/dev/null
printf 'keep' >"$tmp/EXIST.TXT"

# Each failure: a name, the arguments, and a text that standard error must
# show (the message, or the usage text alone).
failures=(
  "A|||書式が間違っています"
  "B|$tmp/S.DBF|$tmp/S.DBF|SDF|入・出力ファイル名称が同名です"
  "C|$tmp/MISSING.DBF|$tmp/C.TXT|SDF|ファイル $tmp/MISSING.DBF がオープンできません"
  "D|$tmp/S.DBF|$tmp/EXIST.TXT|SDF|出力ファイル $tmp/EXIST.TXT がすでに存在します"
  "E|$tmp/S.DBF|$tmp/nodir/E.TXT|SDF|書き出しファイル $tmp/nodir/E.TXT がオープン出来ません"
  "F|$tmp/S.DBF|$tmp/F.TXT|Sdf|【例】"
  "G|$tmp/OTHER.DBF|$tmp/G.TXT|SDF|$tmp/OTHER.DBF のレコード構造が読めません"
  "H|$tmp/TWO.DBF|$tmp/H.TXT|SDF|$tmp/TWO.DBF には　レコードがありません"
)
for c in "${failures[@]}"; do
  IFS='|' read -r letter table out option text <<<"$c"
  if [ "$letter" = A ]; then
    "$bin/PELMOTXT" >"$tmp/$letter.out" 2>"$tmp/$letter.err"
  else
    "$bin/PELMOTXT" "$table" "$out" "$option" >"$tmp/$letter.out" 2>"$tmp/$letter.err"
  fi
  rc=$?
  [ $rc -eq 1 ] || fail "$letter: status $rc, expected 1"
  grep -qF -- "$text" "$tmp/$letter.err" || fail "$letter: standard error does not show [$text]"
  [ ! -s "$tmp/$letter.out" ] || fail "$letter: standard output is not empty: $(head -c 200 "$tmp/$letter.out")"
  case $letter in
    A | B | C | D | E | F) grep -qF '書式： PELMOTXT' "$tmp/$letter.err" || fail "$letter: no usage text on standard error" ;;
    *) if grep -qF '書式： PELMOTXT' "$tmp/$letter.err"; then fail "$letter: usage text shown"; fi ;;
  esac
  for b in 1b 07 0d; do
    if has_byte $b "$tmp/$letter.err"; then fail "$letter: byte $b on redirected standard error"; fi
  done
done
[ "$(cat "$tmp/EXIST.TXT")" = keep ] || fail "D: the existing output was changed"

# A complete export: echo and report on standard output with LF line ends,
# nothing on standard error; the file has CR LF and 1Ah.
"$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/S.TXT" SDF >"$tmp/ok.out" 2>"$tmp/ok.err"
rc=$?
[ $rc -eq 0 ] || fail "export: status $rc"
[ ! -s "$tmp/ok.err" ] || fail "export: standard error is not empty"
for b in 1b 07 0d; do
  if has_byte $b "$tmp/ok.out"; then fail "export: byte $b on redirected standard output"; fi
done
[ "$(wc -l <"$tmp/ok.out")" -eq 6 ] || fail "export: $(wc -l <"$tmp/ok.out") lines on standard output, expected 5 and the report"
tail -n 1 "$tmp/ok.out" | grep -qxF "$tmp/S.DBF から $tmp/S.TXT へ SDF 形式でデーター変換しました" || fail "export: the report is not the last line"
{ head -n 5 "$tmp/ok.out" | iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; printf '\032'; } >"$tmp/echo.file"
cmp -s "$tmp/echo.file" "$tmp/S.TXT" || fail "export: the file is not the echoed lines with CR LF and 1Ah"

# Both streams into one file keep program order: the echo, then the failure.
"$bin/pelmo-sample" "$tmp/K.DBF" --records 2 >/dev/null
truncate -s $((353 + 3 * 194 + 10)) "$tmp/K.DBF"  # record 4 cut short: failure I
"$bin/PELMOTXT" "$tmp/K.DBF" "$tmp/K.TXT" BLANK >"$tmp/k.both" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "read failure: status $rc"
[ "$(wc -l <"$tmp/k.both")" -eq 2 ] && tail -n 1 "$tmp/k.both" | grep -qxF 'ファイルエラー' ||
  fail "read failure: expected the echoed line, then the message: $(cat "$tmp/k.both")"

# --help and --version of every program: standard output, status 0, no
# terminal needed (standard input is not one here).
version_re='^[0-9]+\.[0-9]+\.[0-9]+$'
versions=()
for p in PELMOTXT Pelmaint pelmo-sample; do
  "$bin/$p" --version </dev/null >"$tmp/v.out" 2>"$tmp/v.err"
  rc=$?
  [ $rc -eq 0 ] || fail "$p --version: status $rc"
  [ ! -s "$tmp/v.err" ] || fail "$p --version: standard error: $(cat "$tmp/v.err")"
  read -r name version rest <"$tmp/v.out"
  [ "$name" = "$p" ] && [[ $version =~ $version_re ]] && [ -z "$rest" ] && [ "$(wc -l <"$tmp/v.out")" -eq 1 ] ||
    fail "$p --version printed [$(cat "$tmp/v.out")]"
  versions+=("$version")
  "$bin/$p" --help </dev/null >"$tmp/h.out" 2>"$tmp/h.err"
  rc=$?
  [ $rc -eq 0 ] || fail "$p --help: status $rc"
  [ ! -s "$tmp/h.err" ] || fail "$p --help: standard error: $(cat "$tmp/h.err")"
  for b in 1b 07 0d; do
    if has_byte $b "$tmp/h.out"; then fail "$p --help: byte $b in the help text"; fi
  done
done
[ "${versions[0]}" = "${versions[1]}" ] && [ "${versions[1]}" = "${versions[2]}" ] || fail "the programs show different versions: ${versions[*]}"
"$bin/PELMOTXT" --help >"$tmp/h.out"
grep -qF '書式： PELMOTXT  変換元.DBF  出力ファイル名称　　オプション' "$tmp/h.out" || fail "PELMOTXT --help: no usage text"
"$bin/Pelmaint" --help </dev/null | grep -q '^Usage: Pelmaint' || fail "Pelmaint --help: no usage line"
# Any other argument is ignored by Pelmaint: without a terminal it refuses to start.
"$bin/Pelmaint" --helpx </dev/null >/dev/null 2>"$tmp/pm.err"
rc=$?
[ $rc -eq 1 ] && grep -q terminal "$tmp/pm.err" || fail "Pelmaint --helpx without a terminal: status $rc, $(cat "$tmp/pm.err")"

cli_end
