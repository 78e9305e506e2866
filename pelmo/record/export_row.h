// One file record as the export gives it: the deletion mark, the nine text
// fields cut and trimmed as the converter's separated layouts trim them
// (trailing spaces cut, leading ones kept) and the memo text, all in UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/layout.h"
#include "pelmo/record/record_stamp.h"

constexpr int EXPORT_TEXT_FIELDS = LAYOUT_SOURCELIST_FIELD;  // FILENAME .. FIELD_E
constexpr int EXPORT_SIZE_FIELD = 1;                         // FILESIZE
constexpr size_t EXPORT_UTF8_GROWTH = 7;                     // room per Shift-JIS byte

// A buffer that grows to the largest size asked of it and is reused; its
// destructor gives the memory back.
struct GrowBuffer {
  char* data = nullptr;
  size_t room = 0;
  GrowBuffer() = default;
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer();
};
// The buffer with room for n bytes (its bytes kept); the program ends when
// there is no memory for them.
char* grow_to(GrowBuffer* b, size_t n);

struct ExportRow {
  int64_t record;
  // The record's stamp (pelmo/record/record_stamp.h), written beside its
  // number: set by whoever takes the memo text, which it covers.
  char stamp[RECORD_STAMP_LENGTH];
  bool deleted;
  // The record's fields cut (Shift-JIS) and the nine text fields' widths
  // without their trailing spaces.
  char cut[LAYOUT_IMAGE_LENGTH];
  int width[EXPORT_TEXT_FIELDS];
  // Value i is text[start[i], start[i + 1]).
  char text[LAYOUT_IMAGE_LENGTH * EXPORT_UTF8_GROWTH];
  int start[EXPORT_TEXT_FIELDS + 1];
  bool plain;  // no value holds a comma, a double quote, CR or LF
  // Set by the conversion: every value converts back to exactly its bytes
  // (when false, one of them may not).
  bool exact;
  // A plain row's values joined for CSV: each with a comma before it, in
  // UTF-8, text[0, joined_length) (then start holds nothing useful).
  size_t joined_length;
  // FILESIZE read as a number: its value when the field is decimal digits
  // right-aligned without leading zeros (as an import writes a number back),
  // else size_is_number false.
  bool size_is_number;
  int64_t size;
  GrowBuffer memo;  // the memo text, UTF-8, CR LF as LF
  size_t memo_length;
  size_t memo_exact;  // how far the memo text's bytes come back exactly
};

// Cut the row's fields from a record (flag byte and the 193-byte image).
void export_cut_fields(ExportRow* row, int64_t n, const unsigned char* record);
// Then convert them to UTF-8 (text, start, size, exact).
void export_convert_fields(ExportRow* row);
// Or, for a plain row written as CSV, convert them joined (text,
// joined_length, exact).
void export_join_fields(ExportRow* row);
// Both.
void export_fill_fields(ExportRow* row, int64_t n, const unsigned char* record);
// Set the memo text from its Shift-JIS bytes (without the 1Ah), and
// memo_exact.
void export_set_memo(ExportRow* row, const char* sjis, size_t n);

// Why an import of what the export writes for this record, as a new record
// or with the value edited (unedited, --update and --replace keep the
// stored bytes), would not give
// back its bytes exactly, in words, or "" when it would: a deletion flag
// that is neither a space nor *, a zero byte or a double-byte character cut
// by a field boundary (the export shows such a byte as a space), a byte or
// character whose UTF-8 form converts back to other bytes.  Pre: the row's
// fields are cut from record and converted (either way).
std::string export_inexact_fields(const ExportRow& row, const unsigned char* record);
// The same for a memo text's Shift-JIS bytes; also an LF without a CR
// before it and a CR before a CR LF (the export gives CR LF as LF, and the
// import stores a bare LF as CR LF; a lone CR comes back as it is).  Pre:
// export_set_memo of the same bytes.
std::string export_inexact_memo(const ExportRow& row, const char* sjis, size_t n);
// Why an import would refuse the value that the export writes for this
// record, in words, or "" when it would take it: a control character
// (00h to 1Fh, 7Fh) in a field ("FIELD_C holds the control character
// \x0A"), or in a memo text one other than its line ends and tabs.  Pre: as
// for export_inexact_fields.
std::string export_refused_fields(const ExportRow& row);
std::string export_refused_memo(const char* sjis, size_t n);
// The first control character of the n Shift-JIS bytes (with keep_lines,
// CR, LF and tab are not counted), or -1; and one in the words of the
// messages ("the control character \x1B").
int export_first_control(const char* sjis, size_t n, bool keep_lines);
std::string export_control_named(int b);

inline const char* row_value(const ExportRow& r, int i) { return r.text + r.start[i]; }
inline size_t row_length(const ExportRow& r, int i) { return static_cast<size_t>(r.start[i + 1] - r.start[i]); }

// The names of the columns, in order: "deleted", the four file fields, the
// five captions of record 1 (trimmed; a blank caption, or one that repeats
// an earlier name or a reserved one, falls back to FIELD_A .. FIELD_E) and
// "memo" when with_memo.  caption_image is record 1's image, or null.
constexpr int EXPORT_COLUMNS = 1 + EXPORT_TEXT_FIELDS + 1;
void export_column_names(const unsigned char* caption_image, std::string names[EXPORT_COLUMNS]);
