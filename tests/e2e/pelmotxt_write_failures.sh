#!/bin/bash
# PELMOTXT when a write fails: a reader of the echo that goes away stops the
# echo but not the export (status 0, the file complete); a file size limit
# (ulimit -f) is a failed write of the output file, reported as failure L
# instead of ending the program by SIGXFSZ, and the export stops there.
# Usage: bash pelmotxt_write_failures.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init pelmotxt_write_failures "${1:-}"
export LC_ALL=C.UTF-8

records=4000
line=185  # an SDF line in the file, CR LF included
"$bin/pelmo-sample" "$tmp/T.DBF" --records $records >/dev/null || { fail "pelmo-sample failed"; exit 1; }
"$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/REF.TXT" SDF >/dev/null || fail "reference export failed"
[ "$(stat -c %s "$tmp/REF.TXT")" -eq $((records * line + 1)) ] || fail "reference export has the wrong size"

# Readers of standard output that stop early or cannot take anything.
readers=(
  "head -c 10"
  "head -n 1"
  "true"
)
for reader in "${readers[@]}"; do
  rm -f "$tmp/P.TXT"
  "$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/P.TXT" SDF 2>"$tmp/p.err" | $reader >/dev/null
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || fail "| $reader: status $rc, expected 0"
  cmp -s "$tmp/P.TXT" "$tmp/REF.TXT" || fail "| $reader: the output file is not the complete export"
  [ ! -s "$tmp/p.err" ] || fail "| $reader: standard error: $(head -c 200 "$tmp/p.err")"
done
rm -f "$tmp/P.TXT"
"$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/P.TXT" SDF >/dev/full 2>/dev/null
rc=$?
[ $rc -eq 0 ] && cmp -s "$tmp/P.TXT" "$tmp/REF.TXT" || fail "> /dev/full: status $rc or the output file is not complete"

# A file size limit of 64 KiB: the output reaches the limit, the next write
# fails, and the export ends with failure L.  The echo (counted through a
# pipe, which the limit does not touch) stops within one stream buffer
# (256 KiB) of what the file took.
limit_kib=64
( ulimit -f $limit_kib; exec "$bin/PELMOTXT" "$tmp/T.DBF" "$tmp/U.TXT" SDF 2>"$tmp/u.err" ) | cat >"$tmp/u.echo"
rc=${PIPESTATUS[0]}
[ $rc -eq 1 ] || fail "ulimit -f $limit_kib: status $rc, expected 1 (153 is death by SIGXFSZ)"
grep -qF 'ファイル書き込みエラー' "$tmp/u.err" || fail "ulimit -f: no failure L on standard error: $(head -c 200 "$tmp/u.err")"
grep -qF '書式： PELMOTXT' "$tmp/u.err" || fail "ulimit -f: no usage text after failure L"
size=$(stat -c %s "$tmp/U.TXT")
[ "$size" -le $((limit_kib * 1024)) ] && cmp -s -n "$size" "$tmp/U.TXT" "$tmp/REF.TXT" ||
  fail "ulimit -f: the output ($size bytes) is not a leading part of the export within the limit"
lines=$(wc -l <"$tmp/u.echo")
[ "$lines" -le $(((limit_kib * 1024 + 262144) / line)) ] ||
  fail "ulimit -f: $lines lines echoed after the file took $size bytes (the export went on past the failed write)"
if grep -qF '変換しました' "$tmp/u.echo"; then fail "ulimit -f: success reported"; fi

cli_end
