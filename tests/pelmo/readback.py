"""Reads pelmo's exports back with Python's csv and json modules and the
sqlite3 shell, and compares them field by field and memo by memo with what
dbfread reads from the same database.  A blank value is an empty cell in
the CSV and null in JSON Lines and SQLite, the memo text too.

usage: readback.py DB.DBF OUT.csv OUT.jsonl OUT.sqlite [--deleted]
Prints every difference; exit status 0 when there is none.
"""
import csv
import json
import subprocess
import sys

import dbfread

TEXT_FIELDS = ["FILENAME", "FILESIZE", "FILEDATE", "FILETIME",
               "FIELD_A", "FIELD_B", "FIELD_C", "FIELD_D", "FIELD_E"]


def expected_rows(dbf_path, with_deleted):
    """The file records as dbfread reads them: (deleted, [nine values], memo)."""
    table = dbfread.DBF(dbf_path, encoding="cp932", load=True,
                        ignore_missing_memofile=False)
    rows = []
    for deleted, records in ((False, table.records), (True, table.deleted)):
        if deleted and not with_deleted:
            continue
        for r in records:
            rows.append((deleted, r))
    # dbfread keeps active and deleted records apart; put them back in
    # record order by the position dbfread keeps of neither, so match on the
    # file name and the memo, which the fixture makes unique.
    everything = []
    for deleted, r in rows:
        memo = r["SOURCELIST"] or ""
        values = [r[name] for name in TEXT_FIELDS]
        everything.append((deleted, values, memo.replace("\r\n", "\n")))
    return everything


def main():
    dbf_path, csv_path, jsonl_path, sqlite_path = sys.argv[1:5]
    with_deleted = "--deleted" in sys.argv[5:]
    problems = []
    # Records 1 (captions) and 2 (help) are not exported; the fixture keeps
    # them active, so they are dbfread's first two active records.
    all_rows = expected_rows(dbf_path, with_deleted)
    active = [row for row in all_rows if not row[0]]
    expected = active[2:] + [row for row in all_rows if row[0]]
    key = lambda row: (row[1][0], row[2])
    expected.sort(key=key)

    numbers = []
    with open(csv_path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader)
        if header[:2] != ["record", "stamp"]:
            problems.append("the csv's first columns are %r, not record and stamp" % header[:2])
        got_csv = []
        stamps = []
        for row in reader:
            got_csv.append((row[2] == "*", row[3:12], row[12]))
            numbers.append(int(row[0]))
            stamps.append(row[1])
    if any(len(s) != 8 or not s.isalpha() for s in stamps):
        problems.append("the csv's stamps are not eight letters each: %r" % stamps)
    if numbers != sorted(numbers) or len(set(numbers)) != len(numbers) or (numbers and numbers[0] < 3):
        problems.append("the csv's record numbers are not rising from 3: %r" % numbers)
    got_csv.sort(key=key)
    if got_csv != expected:
        problems.append("csv differs:\n  got      %r\n  expected %r" % (got_csv, expected))

    # JSON Lines and SQLite: every blank value null.
    expected_typed = [(d, [v if v != "" else None for v in values], memo if memo != "" else None)
                      for d, values, memo in expected]
    typed_key = lambda row: (row[1][0], row[2] or "")
    expected_typed.sort(key=typed_key)

    got_json = []
    with open(jsonl_path, encoding="utf-8") as f:
        for line in f:
            obj = json.loads(line)
            names = list(obj.keys())
            if names != header:
                problems.append("jsonl keys %r differ from the csv header %r" % (names, header))
            values = [obj[n] for n in names[3:12]]
            if obj["record"] != numbers[len(got_json)] or obj["stamp"] != stamps[len(got_json)]:
                problems.append("jsonl record %r (stamp %r) where the csv has %r (%r)" %
                                (obj["record"], obj["stamp"], numbers[len(got_json)], stamps[len(got_json)]))
            if isinstance(values[1], int):
                values[1] = str(values[1])
            got_json.append((obj["deleted"], values, obj["memo"]))
    got_json.sort(key=typed_key)
    if got_json != expected_typed:
        problems.append("jsonl differs:\n  got      %r\n  expected %r" % (got_json, expected_typed))

    out = subprocess.run(["sqlite3", "-json", sqlite_path, "SELECT * FROM records ORDER BY rowid"],
                         capture_output=True, text=True, check=True).stdout
    got_sql = []
    for obj in json.loads(out or "[]"):
        values = [obj[n] for n in header[3:12]]
        if obj["record"] != numbers[len(got_sql)] or obj["stamp"] != stamps[len(got_sql)]:
            problems.append("sqlite record %r (stamp %r) where the csv has %r (%r)" %
                            (obj["record"], obj["stamp"], numbers[len(got_sql)], stamps[len(got_sql)]))
        if isinstance(values[1], int):
            values[1] = str(values[1])
        got_sql.append((obj["deleted"] == 1, values, obj["memo"]))
    got_sql.sort(key=typed_key)
    if got_sql != expected_typed:
        problems.append("sqlite differs:\n  got      %r\n  expected %r" % (got_sql, expected_typed))

    for p in problems:
        print(p)
    print("header: " + ",".join(header))
    print("rows: %d" % len(expected))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
