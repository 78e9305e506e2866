#!/usr/bin/env bash
# pelmo scan against find over the same generated tree, in one run (by hand,
# not by CI): 100,000 files in 1,000 folders three levels deep (names long
# and short, Japanese and spaced, a link and a FIFO in every tenth folder),
#   find DIR -printf '%s %T@ %p\n' > /dev/null     the walk of the same tree;
#   scan, first   a catalogue made from nothing: 100,000 records and texts;
#   scan, again   a rescan that finds nothing changed (it writes nothing);
#   scan, 1 %     a rescan after 1,000 files changed, 100 removed, 100 new;
#   scan, all     a rescan of a catalogue whose every FILETIME is out of date
#                 (100,000 records updated in one change, as after the files
#                 were copied anew).
# Each runs RUNS times (default 5), alternately, after its untimed
# preparation; each figure is the median wall-clock time.  The targets:
# each scan within 2 x find.  The peak memory (maximum resident set) of the
# first scan and of the rescan is measured once, and that of a scan of a
# tree 1,000 folders deep with few files, to show that memory follows the
# records, not the depth.  The figures of a run are in bench/scan.md.
#
# Usage: bench/scan.sh [bin dir] [work dir]
#   bin dir   the built programs (default: build-perf/bin beside this script;
#             build it with cmake -DCMAKE_BUILD_TYPE=Release -B build-perf)
#   work dir  where the tree and the catalogues are made (default
#             /tmp/pelmo-scan-bench); about 600 MB of space is used
set -euo pipefail

source "$(dirname "$0")/lib.sh"
bench_start /tmp/pelmo-scan-bench "$@"

# ---- the tree -----------------------------------------------------------------
rm -rf tree deep
python3 - <<'PY'
import os
root = "tree"
n = 0
for a in range(10):
    for b in range(10):
        for c in range(10):
            d = f"{root}/disk{a}/{'箱' if b % 2 else 'box'} {b}/f{c:02}"
            os.makedirs(d)
            for k in range(100):
                kind = (n + k) % 4
                name = (f"F{k:03}.DAT", f"資料{k:03}.TXT", f"a long name {n + k}.txt", f"ﾃｽﾄ {k}.doc")[kind]
                with open(f"{d}/{name}", "wb") as f:
                    f.write(b"x" * ((n + k) % 500))
            if c == 0:
                os.symlink(f"F000.DAT", f"{d}/link")
                os.mkfifo(f"{d}/fifo")
            n += 100
# A tree 1,000 folders deep with one file in each of its folders.
d = "deep"
for depth in range(1000):
    os.makedirs(d, exist_ok=True)
    open(f"{d}/f", "w").close()
    d += "/d"
PY
echo "tree: $(find tree -type f | wc -l) files, $(find tree -type d | wc -l) folders; deep: $(find deep -type f | wc -l) files"
echo

# ---- the catalogues -----------------------------------------------------------
# BASE: the catalogue of the tree as it is; CHANGED: the tree after the 1 %
# change is made by change_tree, undone by undo_tree.
rm -f BASE.DBF BASE.DBT
"$BIN/pelmo" new BASE.DBF
"$BIN/pelmo" scan BASE.DBF tree --recursive --long-names short --quiet 2>/dev/null
change_tree() {
  python3 - <<'PY'
import os
files = sorted(os.path.join(d, f) for d, _, fs in os.walk("tree") for f in fs if f[0] != "l" and f != "fifo")
for p in files[0:100000:100]:
    with open(p, "ab") as f:
        f.write(b"more")
for p in files[50:100000:1000]:
    os.rename(p, p + ".moved")
PY
}
# The files renamed by change_tree get their names back (the appended bytes
# stay: those files differ from BASE's records at every run alike).
undo_tree() {
  python3 - <<'PY'
import os
for d, _, fs in os.walk("tree"):
    for f in fs:
        if f.endswith(".moved"):
            os.rename(os.path.join(d, f), os.path.join(d, f[:-len(".moved")]))
PY
}
# STALE: BASE with every record's FILETIME set to 00:00:00.
cp BASE.DBF STALE.DBF && cp BASE.DBT STALE.DBT
python3 - <<'PY'
import struct
with open("STALE.DBF", "r+b") as f:
    head = f.read(12)
    count, header_length = struct.unpack("<IH", head[4:10])
    for n in range(3, count + 1):
        f.seek(header_length + (n - 1) * 194 + 1 + 25)
        f.write(b"00:00:00")
PY
ls -l BASE.DBF BASE.DBT | awk '{print "  " $5 " bytes  " $9}'
echo

# ---- the commands -------------------------------------------------------------
fresh() { rm -f "$1.DBF" "$1.DBT" && "$BIN/pelmo" new "$1.DBF"; }
add find ":" "find tree -printf '%s %T@ %p\n' >/dev/null"
add scan_first "fresh FIRST" "'$BIN/pelmo' scan FIRST.DBF tree --recursive --long-names short --quiet 2>/dev/null"
add scan_again ":" "'$BIN/pelmo' scan BASE.DBF tree --recursive --long-names short --quiet 2>/dev/null"
add scan_1pct "undo_tree && cp BASE.DBF C.DBF && cp BASE.DBT C.DBT && change_tree" \
  "'$BIN/pelmo' scan C.DBF tree --recursive --long-names short --mark-missing --quiet 2>/dev/null"
add scan_all "cp STALE.DBF S.DBF && cp STALE.DBT S.DBT" \
  "'$BIN/pelmo' scan S.DBF tree --recursive --long-names short --quiet 2>/dev/null"
run_commands

echo "ratios:"
row "scan, first (100,000 new records) / find" "$(ratio "${med[scan_first]}" "${med[find]}")" 2
row "scan, again (nothing changed) / find" "$(ratio "${med[scan_again]}" "${med[find]}")" 2
row "scan, 1 % changed / find" "$(ratio "${med[scan_1pct]}" "${med[find]}")" 2
row "scan, all 100,000 records updated / find" "$(ratio "${med[scan_all]}" "${med[find]}")" 2
echo

undo_tree
echo "peak memory:"
fresh FIRST
/usr/bin/time -f "  %M KB  scan, first (100,000 files)" "$BIN/pelmo" scan FIRST.DBF tree --recursive --long-names short --quiet 2>&1 >/dev/null | tail -n 1
/usr/bin/time -f "  %M KB  scan, again (100,000 records)" "$BIN/pelmo" scan FIRST.DBF tree --recursive --long-names short --quiet 2>&1 >/dev/null | tail -n 1
/usr/bin/time -f "  %M KB  find (100,000 files)" find tree -printf '%s %T@ %p\n' 2>&1 >/dev/null | tail -n 1
fresh DEEP
/usr/bin/time -f "  %M KB  scan, first (1,000 files, 1,000 folders deep)" "$BIN/pelmo" scan DEEP.DBF deep --recursive --quiet 2>&1 >/dev/null | tail -n 1
/usr/bin/time -f "  %M KB  find (1,000 folders deep)" find deep -printf '%s %T@ %p\n' 2>&1 >/dev/null | tail -n 1
"$BIN/pelmo" check FIRST.DBF | tail -n 1
