#!/usr/bin/env bash
# Time and peak memory of the commands that print one memo text, over a
# database whose record 3 holds a text of SIZE megabytes (run by hand, not a
# test): pelmo show (as a block and as JSON), pelmo memo (the text alone),
# pelmo search for a word on the text's last line, and, beside them, the
# JSON Lines export, which has always gone through a long text piece by
# piece.  The text is Japanese and ASCII lines (CR LF, a tab, now and then a
# lone CR), written into the memo file directly: pelmo memo --set takes
# 64 MiB at most.  Each should take memory bounded whatever the text's
# length, and time in proportion to it.  The figures of a run are in
# bench/long_memo.md.
#
# Usage: bench/long_memo.sh [bin dir] [work dir] [SIZE]
#   bin dir   the built programs (default: build/bin beside this script)
#   work dir  where the database is made (default /tmp/pelmo-long-memo);
#             about 2 x SIZE megabytes of space is used
#   SIZE      the text's length in megabytes (default 300)
set -eu
BIN=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
WORK=${2:-/tmp/pelmo-long-memo}
SIZE=${3:-300}
mkdir -p "$WORK"
cd "$WORK"

measure() {  # what, command...
  local what=$1
  shift
  /usr/bin/time -f "%e s, %M KB peak  $what" "$@" >/dev/null 2>time.err || true
  tail -n 1 time.err
}

rm -f L.DBF L.DBT
"$BIN/pelmo-sample" "$WORK/L.DBF" --records 3 --seed 3 >/dev/null
python3 - "$WORK/L.DBF" "$WORK/L.DBT" "$SIZE" <<'EOF'
import sys
dbf, dbt, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1000 * 1000
line = '議事録 A:\\DOC\\表示.TXT\t"引用", ソフト 0123456789\r\n'.encode('cp932')
lone = 'lone CR\r then more\r\n'.encode('cp932')
piece = (line * 50 + lone) * 64
with open(dbt, 'r+b') as f:
    end = f.seek(0, 2)
    block = (end + 511) // 512
    f.seek(block * 512)
    written = 0
    while written < size:
        f.write(piece)
        written += len(piece)
    f.write('最後の行 needle\r\n'.encode('cp932') + b'\x1a\x1a')
    end = f.tell()
    f.seek(0)
    f.write(((end + 511) // 512).to_bytes(4, 'little'))
t = bytearray(open(dbf, 'rb').read())
at = 353 + (3 - 1) * 194 + 1 + 183
t[at:at + 10] = str(block).rjust(10).encode()
open(dbf, 'wb').write(t)
EOF
echo "record 3's text: about $SIZE MB, memo file $(stat -c %s L.DBT) bytes"
measure "show L.DBF 3" "$BIN/pelmo" show L.DBF 3
measure "show L.DBF 3 --json" "$BIN/pelmo" show L.DBF 3 --json
measure "memo L.DBF 3" "$BIN/pelmo" memo L.DBF 3
measure "search L.DBF needle" "$BIN/pelmo" search L.DBF needle --memo-only
measure "export --format jsonl" "$BIN/pelmo" export L.DBF --format jsonl -o -
