// The bounds of what pelmo takes in and holds at once, so that no input,
// however made, takes memory without end.  man pelmo names each in its
// LIMITS section.
#pragma once
#include <cstddef>

// One value of an import's input (a CSV value, a JSON string, an SQLite
// text, as UTF-8 after its quotes or escapes are undone), and one memo text
// read from a file or standard input: bytes.  The SQLite export holds a
// text of up to this many bytes of UTF-8 (CSV and JSON Lines give any text
// whole, piece by piece).
constexpr size_t PELMO_VALUE_LIMIT = size_t{64} << 20;

// One line of an import's input: a CSV record (all its lines, quotes
// included) or a JSON line as read, or an SQLite row: bytes.
constexpr size_t PELMO_LINE_LIMIT = size_t{128} << 20;
// One column name (a name of a CSV header, a JSON key, an SQLite column):
// bytes.  No field has a name half as long.
constexpr size_t PELMO_KEY_LIMIT = 1024;
// The names of columns an input may have: a CSV header's, the different
// keys of all the lines of JSON Lines, an SQLite table's.
constexpr size_t PELMO_COLUMN_LIMIT = 1000;
