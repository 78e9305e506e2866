#!/usr/bin/env bash
# Time and peak memory of pelmo check, export, show, search and repair over memo
# files that lie (run by hand, not a test):
#   1. a database of 20,000 records whose memo file (about 48 MB of texts
#      here: each padded to 2,400 bytes) has lost every 1Ah;
#   2. a sparse memo file of 2 GiB (a few kilobytes on disk) whose records all
#      name block 1, which has no end mark;
#   3. a sparse memo file of 2 TB whose header claims every block and whose
#      texts have no end marks.
# Each should take time in proportion to the table and the memo file's data,
# and memory bounded whatever the memo file claims.
#
#   bench/hostile_memo.sh [BIN] [WORK]    (defaults: build/bin, /tmp/pelmo-hostile)
set -eu
BIN=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
WORK=${2:-/tmp/pelmo-hostile}
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

# Each command is stopped after LIMIT seconds (default 600).
measure() {  # what, command...
  local what=$1 status=0
  shift
  timeout "${LIMIT:-600}" /usr/bin/time -f "%e s, %M KB peak  $what" "$@" >/dev/null 2>time.err || status=$?
  if [ "$status" = 124 ]; then echo "more than ${LIMIT:-600} s  $what (stopped)"; else tail -n 1 time.err; fi
}

# The four commands over the database NAME.DBF; the export goes to NAME.csv.
measure_commands() {  # NAME
  measure "check" "$BIN/pelmo" check "$1.DBF"
  measure "export csv" "$BIN/pelmo" export "$1.DBF" --format csv -o "$1.csv" --force
  measure "show" "$BIN/pelmo" show "$1.DBF"
  measure "search" "$BIN/pelmo" search "$1.DBF" zzz --memo-only
  measure "repair --dry-run" "$BIN/pelmo" repair "$1.DBF" --dry-run
  rm -f "$1-R.DBF" "$1-R.DBT" "$1-R.DBF.kept"
  measure "repair -o" "$BIN/pelmo" repair "$1.DBF" -o "$WORK/$1-R.DBF"
  rm -f "$1-R.DBF" "$1-R.DBT" "$1-R.DBF.kept"
}

# 1. Texts without their end marks.
"$BIN/pelmo-sample" "$WORK/NOMARK.DBF" --records 20000 --memo --seed 5 >/dev/null
python3 - "$WORK/NOMARK.DBT" <<'EOF'
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
b[512:] = bytes(b[512:]).replace(b'\x1a', b'#')
open(p, 'wb').write(b)
EOF
echo "memo file without 1Ah: $(stat -c %s NOMARK.DBT) bytes, 20,000 records"
measure_commands NOMARK

# 2. Every record names block 1 of a sparse 2 GiB memo file without an end.
"$BIN/pelmo-sample" "$WORK/SPARSE.DBF" --records 10 --memo --seed 6 >/dev/null
python3 - "$WORK/SPARSE.DBF" "$WORK/SPARSE.DBT" <<'EOF'
import sys
dbf, dbt = sys.argv[1], sys.argv[2]
t = bytearray(open(dbf, 'rb').read())
for n in range(3, 13):
    at = 353 + (n - 1) * 194 + 1 + 183
    t[at:at + 10] = b'         1'
open(dbf, 'wb').write(t)
with open(dbt, 'r+b') as f:
    size = f.seek(0, 2)
    f.seek(512)
    f.write(b'x' * (size - 512))  # no 1Ah left after the header
    f.truncate(2 << 30)
    f.seek(0)
    f.write((4194304).to_bytes(4, 'little'))
EOF
echo "sparse memo file: $(stat -c %s SPARSE.DBT) bytes, $(du -k SPARSE.DBT | cut -f1) KB on disk"
measure_commands SPARSE
echo "export csv size: $(stat -c %s SPARSE.csv) bytes"

# 3. A sparse memo file of 2 TB (as far as the file system allows) whose
#    header claims all of it and whose texts have lost their end marks.
"$BIN/pelmo-sample" "$WORK/HUGE.DBF" --records 9 --memo --seed 7 >/dev/null
python3 - "$WORK/HUGE.DBT" <<'EOF'
import sys
with open(sys.argv[1], 'r+b') as f:
    data = bytearray(f.read())
    data[512:] = bytes(data[512:]).replace(b'\x1a', b'#')
    f.seek(0)
    f.write(data)
    size = 2 * 10**12
    try:
        f.truncate(size)
    except OSError:
        size = 20 * 10**9
        f.truncate(size)
    f.seek(0)
    f.write(min(size // 512, 2**32 - 1).to_bytes(4, 'little'))
EOF
echo "sparse memo file: $(stat -c %s HUGE.DBT) bytes"
measure_commands HUGE
