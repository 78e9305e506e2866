#!/bin/bash
# The spreadsheet round trip of the README and the manual page, in
# LibreOffice Calc itself (headless, driven through its UNO bridge as a
# person's clicks would be): the export opened through the documented
# filter, which takes every column as text, three cells edited, the sheet
# saved as CSV, and pelmo import --update: exactly those three values
# change, and every other byte of both files stays.
# Runs only where LibreOffice and its Python bridge are installed (Debian:
# libreoffice-calc-nogui, python3-uno); elsewhere it reports skipped.
# Usage: bash libreoffice_update.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init libreoffice_update "${1:-}"
bin=$(cd "$bin" && pwd)
command -v soffice >/dev/null || cli_skip "soffice is not installed (apt-get install libreoffice-calc-nogui)"
/usr/bin/python3 -c 'import uno' 2>/dev/null || cli_skip "LibreOffice's Python bridge is not installed (apt-get install python3-uno)"
[ -x "$bin/pelmo" ] || cli_skip "pelmo is not built (no SQLite library)"
man_page=$(cd "$(dirname "$0")/../../man" && pwd)/pelmo.1
export LC_ALL=C.UTF-8 HOME="$tmp/home"
mkdir -p "$HOME"
cd "$tmp" || exit 1

"$bin/pelmo-sample" T.DBF --records 300 --mark-every 7 --memo >/dev/null || { fail "pelmo-sample failed"; cli_end; }
"$bin/pelmo" export T.DBF --format csv --deleted -o list.csv 2>/dev/null || fail "export"
cp T.DBF before.DBF
cp T.DBT before.DBT

# The filter of the manual page: comma, double quote, UTF-8, from line 1,
# each of the 13 columns as text (format 2), quoted values as text, no
# special numbers, formulas not evaluated.
columns=""
for c in $(seq 1 13); do columns="$columns${columns:+/}$c/2"; done
filter="44,34,76,1,$columns,0,true,false,false,false,false,-1,false"
sed 's/\\-/-/g' "$man_page" | grep -qF -- "$filter" || fail "the manual page does not give the filter $filter"

"$bin/pelmo" export T.DBF --format csv --deleted -o - 2>/dev/null | head -1 | tr ',' '\n' | wc -l | grep -qx 13 ||
  fail "the export no longer has 13 columns: the filter's column list must follow it"

pipe="pelmo_update_$$"
soffice -env:UserInstallation="file://$tmp/profile" --headless --invisible --norestore --nologo \
  --accept="pipe,name=$pipe;urp;" >"$tmp/soffice.log" 2>&1 &
office=$!
/usr/bin/python3 - "$pipe" "$filter" "$tmp/list.csv" "$tmp/edited.csv" <<'PY' || fail "LibreOffice could not edit the sheet"
import sys, time, uno
from com.sun.star.beans import PropertyValue

pipe, filter_options, source, target = sys.argv[1:]

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
    "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
# LibreOffice takes its time to start: the bridge answers when it is up.
context = None
for _ in range(600):
    try:
        context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except Exception:
        time.sleep(0.1)
if context is None:
    sys.exit("LibreOffice did not answer on its pipe")
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
csv = "Text - txt - csv (StarCalc)"
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                   (prop("FilterName", csv), prop("FilterOptions", filter_options), prop("Hidden", True)))
sheet = doc.Sheets.getByIndex(0)
header = [sheet.getCellByPosition(c, 0).getString() for c in range(13)]
def edit(record, column, text):
    for row in range(1, 400):
        if sheet.getCellByPosition(0, row).getString() == str(record):
            sheet.getCellByPosition(header.index(column), row).setString(text)
            return
    sys.exit("record %d is not in the sheet" % record)
edit(10, "（Ａ）", "新しい値")
edit(20, "FILESIZE", "00123")
edit(30, "memo", "一行目\n二行目")
doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", csv), prop("FilterOptions", "44,34,76,1")))
doc.close(True)
# Why no terminate and a hard exit: the bridge's teardown at the end of the
# interpreter has crashed now and then after the work was done; the office
# is ended from the shell below.
sys.stdout.flush()
import os
os._exit(0)
PY
kill "$office" 2>/dev/null
wait "$office" 2>/dev/null

if [ -f edited.csv ]; then
  "$bin/pelmo" import T.DBF edited.csv --update --dry-run >dry.txt 2>err.txt || fail "dry run: $(cat err.txt)"
  [ "$(grep -c '^record ' dry.txt)" = 3 ] || fail "the dry run shows other than the three changes: $(cat dry.txt)"
  grep -q '^record 10, （Ａ）: .* → "新しい値"$' dry.txt || fail "no change of record 10's （Ａ）: $(cat dry.txt)"
  grep -q '^record 20, FILESIZE: .* → "00123"$' dry.txt || fail "no change of record 20's FILESIZE: $(cat dry.txt)"
  grep -q '^record 30, memo: .* → "一行目\\n二行目"$' dry.txt || fail "no change of record 30's memo: $(cat dry.txt)"
  "$bin/pelmo" import T.DBF edited.csv --update >out.txt 2>err.txt || fail "update: $(cat err.txt)"
  /usr/bin/python3 - <<'PY' || fail "other bytes changed (see above)"
import sys
old, new = open("before.DBF", "rb").read(), open("T.DBF", "rb").read()
head, length = 353, 194
def field(n, offset, width):
    at = head + (n - 1) * length + 1 + offset
    return range(at, at + width)
allowed = set(range(1, 4))  # the header's date
allowed |= set(field(10, 33, 30)) | set(field(20, 12, 5)) | set(field(30, 183, 10))
bad = [i for i in range(max(len(old), len(new))) if i not in allowed and (i >= len(old) or i >= len(new) or old[i] != new[i])]
if bad:
    print("the table differs at %d bytes, first at %d (record %d)" % (len(bad), bad[0], (bad[0] - head) // length + 1))
    sys.exit(1)
memo_old, memo_new = open("before.DBT", "rb").read(), open("T.DBT", "rb").read()
if memo_new[4:len(memo_old)] != memo_old[4:] and memo_new[4:len(memo_old) - 1] != memo_old[4:-1]:
    print("the old memo texts changed")
    sys.exit(1)
PY
  "$bin/pelmo" memo T.DBF 30 >memo.txt 2>/dev/null && [ "$(cat memo.txt)" = "$(printf '一行目\n二行目')" ] ||
    fail "record 30's memo text is $(head -c 200 memo.txt)"
  "$bin/pelmo" check T.DBF >/dev/null || fail "the database is not sound after the update"
fi
cli_end
