// The readers of the import's input: CSV as spreadsheets and RFC 4180 write
// it, JSON Lines with every escape, each row's cells by column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelmo/import/import_input.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"
#include "support/temp_dir.h"

namespace {

// A u8 literal is an array of char8_t, which std::string does not take, so the cast reads the same
// UTF-8 bytes as char up to the terminating zero.
std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The rows of a file as "column=value|..." (kinds other than text marked),
// or "!problem" for a row that is not well formed.
std::vector<std::string> rows_of(int format, const std::string& bytes, std::string* error = nullptr) {
  TempDir dir;
  const std::string path = dir.file(format == IMPORT_CSV ? "in.csv" : "in.jsonl");
  write_file_bytes(path, bytes);
  ImportInput in;
  std::vector<std::string> out;
  // A failed open returns before the first pass, so the result is wholly empty, without even the
  // "--" that a readable input yields.
  if (!import_open(&in, format, path, -1)) {
    if (error) *error = in.error;
    return out;
  }
  // One row object serves both passes, so cells or a problem left over from an earlier row would
  // show up in the rows compared.
  ImportRow row;
  // The input is read twice through the same ImportInput, with "--" between the passes: a single
  // row r gives r, "--", r. State that the rewind fails to reset shows up as a difference after
  // the mark.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      EXPECT_TRUE(import_rewind(&in));
      out.push_back("--");
    }
    // A badly formed row also returns 1, with its problem set, and reading goes on: after "q"x,2
    // the row 3,4 still comes out as a=3|b=4.
    while (import_next(&in, &row) == 1) {
      if (!row.problem.empty()) {
        out.push_back("!" + row.problem);
        continue;
      }
      std::string s;
      // The loop is bound by row.count, and each cell finds its name through its column index, not
      // through its place in the row.
      for (int k = 0; k < row.count; ++k) {
        const Cell& c = row.cells[static_cast<size_t>(k)];
        s += (k ? "|" : "") + in.columns[static_cast<size_t>(c.column)] + "=";
        // The marks keep kinds apart that would print alike: the number 12 gives #12, the text
        // "12" plain 12. A CELL_NUMBER shows its text, so -1.5e3 stays ~-1.5e3.
        switch (c.kind) {
          case CELL_TEXT: s += c.text; break;
          case CELL_INTEGER: s += "#" + std::to_string(c.integer); break;
          case CELL_NUMBER: s += "~" + c.text; break;
          case CELL_TRUE: s += "true"; break;
          case CELL_FALSE: s += "false"; break;
          case CELL_NULL: s += "null"; break;
          default: s += "other"; break;
        }
      }
      out.push_back(s);
    }
  }
  if (error) *error = in.error;
  import_close(&in);
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& r : v) s += r + "\n";
  return s;
}

TEST(ImportInput, CsvAsSpreadsheetsWriteIt) {
  const struct {
    std::string bytes;
    std::string rows;  // both passes
  } cases[] = {
      {"a,b\r\n1,2\r\n", "a=1|b=2\n--\na=1|b=2\n"},
      {"\xEF\xBB\xBF"
       "a,b\n1,2",
       "a=1|b=2\n--\na=1|b=2\n"},  // a byte order mark, LF, no last line end
      {"a,b\r\n\"x,\"\"y\"\"\r\nz\",\r\n", "a=x,\"y\"\r\nz|b=\n--\na=x,\"y\"\r\nz|b=\n"},
      {"a,b\r\n\r\n1,2\r\n\r\n", "a=1|b=2\n--\na=1|b=2\n"},  // empty lines are no rows
      {"a,b\r\n1\r\n1,2,3\r\n",
       "!has 1 value, the header names 2 columns\n!has 3 values, the header names 2 columns\n--\n"
       "!has 1 value, the header names 2 columns\n!has 3 values, the header names 2 columns\n"},
      {"a\r\n\"open\r\n",
       "!a quoted value is not closed before the end of the input\n--\n"
       "!a quoted value is not closed before the end of the input\n"},
      {"a,b\r\n\"q\"x,2\r\n3,4\r\n",
       "!value 1 has text after its closing quote\na=3|b=4\n--\n"
       "!value 1 has text after its closing quote\na=3|b=4\n"},
      {"a,b\r\n1,\r\n,\r\n", "a=1|b=\na=|b=\n--\na=1|b=\na=|b=\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.bytes));
    EXPECT_EQ(joined(rows_of(IMPORT_CSV, c.bytes)), c.rows);
  }
  std::string error;
  // Blank lines are skipped in the search for the header too, so none is found and the open itself
  // fails.
  EXPECT_TRUE(rows_of(IMPORT_CSV, "\r\n\r\n", &error).empty());
  EXPECT_EQ(error, "it holds no header row (the column names)");
}

TEST(ImportInput, JsonLinesWithEveryKindAndEscape) {
  const struct {
    std::string line;
    std::string row;
  } cases[] = {
      {"{\"a\":\"x\",\"b\":12,\"c\":-1.5e3,\"d\":true,\"e\":false,\"f\":null,\"g\":[1,{\"h\":2}]}",
       "a=x|b=#12|c=~-1.5e3|d=true|e=false|f=null|g=other"},
      {"{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u8868\\ud83d\\ude00\"}", "a=\"\\/\b\f\n\r\t" + utf8(u8"é表😀")},
      {"  {}  ", ""},
      {"{\"a\":\"x\",\"a\":\"y\"}", "!the name \"a\" stands twice"},
      {"{\"a\":\"\\ud83d\"}", "!a \\u escape of half a surrogate pair"},
      {"{\"a\":\"tab\there\"}", "!a control character stands unescaped in a string"},
      {"[1,2]", "!the line is no JSON object"},
      {"{\"a\":1} x", "!text follows the object on its line"},
      {"{\"a\":01}", "!a value that is no JSON value"},
      {"{\"a\" 1}", "!a ':' is missing after a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The added blank line must yield no row, whereas {} yields one that is an empty string; the
    // count of 3 tells them apart.
    const std::vector<std::string> rows = rows_of(IMPORT_JSONL, c.line + "\n\n");
    // This has to stop the test on failure, since rows[2] is read below.
    ASSERT_EQ(rows.size(), 3u) << joined(rows);
    EXPECT_EQ(rows[0], c.row);
    EXPECT_EQ(rows[2], c.row) << "the second pass";
  }
}

}  // namespace
