#!/bin/bash
# pelmo's CSV read by LibreOffice Calc as the manual page says to open it
# (the CSV filter options for UTF-8, formulas not evaluated): every cell
# comes through, with or without the byte order mark; and --spreadsheet-safe
# keeps a formula-like value as text even where formulas are evaluated.
# Runs only where LibreOffice is installed (Debian: libreoffice-calc-nogui).
# Usage: bash libreoffice_csv.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init libreoffice_csv "${1:-}"
bin=$(cd "$bin" && pwd)
if ! command -v soffice >/dev/null; then
  cli_skip "soffice is not installed (apt-get install libreoffice-calc-nogui)"
fi
[ -x "$bin/pelmo" ] || cli_skip "pelmo is not built (no SQLite library)"
export LC_ALL=C.UTF-8 HOME="$tmp/home"
mkdir -p "$HOME"
cd "$tmp" || exit 1

# The options of the manual page (every column text), and the shortest
# UTF-8 ones (formulas evaluated, as LibreOffice does by default).
view_filter='CSV Text - txt - csv (StarCalc):44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2/9/2/10/2/11/2/12/2/13/2,0,true,false,false,false,false,-1,false'
evaluating_filter='CSV Text - txt - csv (StarCalc):44,34,76,1'
# Calc's CSV export in UTF-8 shows what the cells hold.
to_csv() {
  local filter=$1 out=$2
  shift 2
  soffice -env:UserInstallation="file://$tmp/profile" --headless --infilter="$filter" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$out" "$@" >"$tmp/soffice.log" 2>&1 ||
    fail "soffice: $(tail -n 3 "$tmp/soffice.log")"
}

"$bin/pelmo-sample" "$tmp/T.DBF" --records 12 --memo >/dev/null || { fail "pelmo-sample failed"; cli_end; }
# FIELD_A of record 3 and FIELD_B of record 4 hold what a spreadsheet takes
# for formulas.
put() { printf '%-30s' "$3" | dd of="$tmp/T.DBF" bs=1 seek=$((353 + ($1 - 1) * 194 + 1 + $2)) conv=notrunc 2>/dev/null; }
put 3 33 '=1+2'
put 4 63 '@SUM(1;2)'
"$bin/pelmo" export T.DBF --format csv -o plain.csv 2>/dev/null || fail "export"
"$bin/pelmo" export T.DBF --format csv --bom -o bom.csv 2>/dev/null || fail "export --bom"
"$bin/pelmo" export T.DBF --format csv --spreadsheet-safe -o safe.csv 2>/dev/null || fail "export --spreadsheet-safe"
cp plain.csv unsafe.csv

to_csv "$view_filter" view plain.csv bom.csv
to_csv "$evaluating_filter" evaluated safe.csv unsafe.csv

# Cell by cell: every column is text, so a size keeps its leading spaces;
# Calc reads a lone CR (a memo text cut in the middle of a line end) as LF.
python3 - <<'PY' || fail "the cells differ (see above)"
import csv, sys
def rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))
want = rows("plain.csv")
bad = 0
for got_path in ("view/plain.csv", "view/bom.csv"):
    got = rows(got_path)
    if len(got) != len(want):
        print("%s: %d rows, expected %d" % (got_path, len(got), len(want))); bad += 1; continue
    for n, (g, w) in enumerate(zip(got, want)):
        w = [cell.replace("\r", "\n") for cell in w]
        for c, (gc, wc) in enumerate(zip(g, w)):
            if gc != wc:
                print("%s row %d column %d: got %r, expected %r" % (got_path, n, c, gc[:80], wc[:80])); bad += 1
        if len(g) != len(w):
            print("%s row %d: %d cells, expected %d" % (got_path, n, len(g), len(w))); bad += 1
safe = rows("evaluated/safe.csv")
unsafe = rows("evaluated/unsafe.csv")
col = want[0].index
a, b = col("（Ａ）"), col("（Ｂ）")
if safe[1][a] != "'=1+2" or safe[2][b] != "'@SUM(1;2)":
    print("--spreadsheet-safe: the cells read %r and %r" % (safe[1][a], safe[2][b])); bad += 1
if unsafe[1][a] != "3":
    print("the fixture's formula was not evaluated without the guard: %r" % unsafe[1][a]); bad += 1
sys.exit(1 if bad else 0)
PY
cli_end
