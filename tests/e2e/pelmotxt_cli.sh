#!/bin/bash
# PELMOTXT run as a program: usage text, a real export checked byte by byte,
# an existing output left alone, and no bell byte or colour escape in
# redirected output.
# Usage: bash pelmotxt_cli.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init pelmotxt_cli "${1:-}"
export LC_ALL=C.UTF-8

# No arguments: the message and the usage text, readable UTF-8, status 1.
"$bin/PELMOTXT" >"$tmp/usage.out" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "no arguments: status $rc, expected 1"
iconv -f UTF-8 -t UTF-8 "$tmp/usage.out" >/dev/null 2>&1 || fail "usage text is not valid UTF-8"
grep -qF '書式が間違っています' "$tmp/usage.out" || fail "usage: message missing"
grep -qF '書式： PELMOTXT  変換元.DBF  出力ファイル名称　　オプション' "$tmp/usage.out" || fail "usage: first line missing"
grep -qF '           DELIMITED ･･･ 項目データー間を[,]で句切る形式' "$tmp/usage.out" || fail "usage: DELIMITED line missing"
if od -An -tx1 "$tmp/usage.out" | grep -qw 07; then fail "BEL written to redirected output"; fi
if od -An -tx1 "$tmp/usage.out" | grep -qw 1b; then fail "colour escape written to redirected output"; fi

# A sample database of 5 file records, exported in SDF.
"$bin/pelmo-sample" "$tmp/S.DBF" --records 5 >/dev/null || { fail "pelmo-sample failed"; exit 1; }
cp "$tmp/S.DBF" "$tmp/S.DBF.before"
"$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/S.TXT" SDF >"$tmp/sdf.out"
rc=$?
[ $rc -eq 0 ] || fail "SDF export: status $rc"
size=$(stat -c %s "$tmp/S.TXT")
[ "$size" -eq $((5 * 185 + 1)) ] || fail "SDF export: size $size, expected $((5 * 185 + 1))"
for k in 1 2 3 4 5; do
  end=$(head -c $((185 * k)) "$tmp/S.TXT" | tail -c 2 | od -An -tx1 | tr -d ' ')
  [ "$end" = 0d0a ] || fail "SDF line $k does not end in CR LF at byte $((185 * k)): $end"
done
[ "$(tail -c 1 "$tmp/S.TXT" | od -An -tx1 | tr -d ' ')" = 1a ] || fail "SDF export: no final 1Ah"
# Exactly 5 line feeds, each after a CR.
lfs=$(tr -cd '\n' <"$tmp/S.TXT" | wc -c)
crlfs=$(od -An -v -tx1 "$tmp/S.TXT" | tr -d ' \n' | grep -o '0d0a' | wc -l)
[ "$lfs" -eq 5 ] && [ "$crlfs" -eq 5 ] || fail "SDF export: $lfs line feeds, $crlfs CR LF pairs, expected 5 each"
cmp -s "$tmp/S.DBF" "$tmp/S.DBF.before" || fail "the table changed during an export"
grep -qF "から $tmp/S.TXT へ SDF 形式でデーター変換しました" "$tmp/sdf.out" || fail "SDF export: final message missing"

# BLANK on a table of exactly 3 records: one line; the file equals the echo.
"$bin/pelmo-sample" "$tmp/T.DBF" --records 1 >/dev/null || fail "pelmo-sample failed"
"$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/T.TXT" blank >"$tmp/blank.out"
rc=$?
[ $rc -eq 0 ] || fail "BLANK export: status $rc"
iconv -f UTF-8 -t CP932 "$tmp/blank.out" >"$tmp/blank.sj" || fail "echo does not convert back to CP932"
# The echo: the line ended by LF, then the message; the file has the line
# with CR LF and the end-of-file byte.
{ head -n 1 "$tmp/blank.sj" | tr -d '\n'; printf '\r\n\032'; } >"$tmp/echo.line"
cmp "$tmp/echo.line" "$tmp/T.TXT" || fail "BLANK export: file differs from the echoed line"
grep -qF " へ blank 形式" "$tmp/blank.out" || fail "BLANK export: option not echoed as typed"

# An existing output file is refused and left byte for byte.
printf 'keep\r\nme\032' >"$tmp/EXIST.TXT"
cp "$tmp/EXIST.TXT" "$tmp/EXIST.copy"
"$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/EXIST.TXT" DELIMITED >"$tmp/exist.out" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "existing output: status $rc, expected 1"
cmp -s "$tmp/EXIST.TXT" "$tmp/EXIST.copy" || fail "existing output was changed"
grep -qF "出力ファイル $tmp/EXIST.TXT がすでに存在します" "$tmp/exist.out" || fail "existing output: message missing"

# Unknown option: usage only, and the empty output it made is gone, so the
# corrected command runs.
"$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/F.TXT" Sdf >"$tmp/f.out" 2>&1
rc=$?
[ $rc -eq 1 ] && [ ! -e "$tmp/F.TXT" ] || fail "unknown option: status $rc or an output left behind"
"$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/F.TXT" SDF >"$tmp/f.out" 2>&1 || fail "the corrected command failed"

# A FIFO as the table or as the output: refused at once, nothing waits.
mkfifo "$tmp/P.DBF" "$tmp/P.TXT"
timeout 10 "$bin/PELMOTXT" "$tmp/P.DBF" "$tmp/Q.TXT" SDF >"$tmp/p.out" 2>&1
rc=$?
[ $rc -eq 1 ] && [ ! -e "$tmp/Q.TXT" ] || fail "FIFO table: status $rc, expected 1 at once"
timeout 10 "$bin/PELMOTXT" "$tmp/S.DBF" "$tmp/P.TXT" SDF >"$tmp/p.out" 2>&1
rc=$?
[ $rc -eq 1 ] && [ -p "$tmp/P.TXT" ] || fail "FIFO output: status $rc, expected 1 at once"

cli_end
