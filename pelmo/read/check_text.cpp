// Names and English wording of the problems the check reports.
#include <cinttypes>
#include <cstdio>

#include "db/layout.h"
#include "pelmo/read/check.h"

namespace {

// Gives each problem two forms: a fixed short name for programs and an English sentence for
// people. The names are looked up by the number of the kind, so this table must follow the order
// of CheckKind, and a kind added there needs its name at the same place here and a case in the
// switch below. A name left out at the end would leave a null pointer in the table. The sentence
// is built from the kind, the field index and the two numbers a and b, whose meaning changes from
// kind to kind.
const char* const KIND_NAMES[CHECK_KIND_COUNT] = {
    "header-version",
    "header-record-length",
    "header-length",
    "header-fields",
    "table-short",
    "end-mark-missing",
    "end-mark",
    "after-end",
    "flag",
    "caption-missing",
    "caption-deleted",
    "help-missing",
    "help-deleted",
    "help-name",
    "memo-blank",
    "memo-not-number",
    "memo-zero",
    "memo-past-next",
    "memo-inside",
    "memo-shared",
    "memo-unterminated",
    "memo-header",
    "sjis-lone-lead",
    "sjis-bad-second",
    "past-count",
    "control",
};

}  // namespace

// print_json puts the name between quotes without escaping it, so a name must hold no quote or
// backslash.
const char* check_kind_name(int kind) { return kind >= 0 && kind < CHECK_KIND_COUNT ? KIND_NAMES[kind] : "unknown"; }

// The text names neither the record nor, in most cases, the field; the callers add those. Each
// case fixes what a and b mean, so the code that reports a problem has to fill them in the same
// order.
std::string check_problem_text(const CheckProblem& p) {
  char t[256];
  const int64_t a = p.a, b = p.b;
  switch (static_cast<CheckKind>(p.kind)) {
    case CHECK_HEADER_VERSION:
      std::snprintf(t, sizeof t, "version byte %" PRId64 ", expected 131 (a table with a memo field)", a);
      break;
    case CHECK_HEADER_RECORD_LENGTH:
      std::snprintf(t, sizeof t, "record length %" PRId64 ", expected %d", a, LAYOUT_RECORD_LENGTH);
      break;
    case CHECK_HEADER_LENGTH:
      // A negative b says that no end of the descriptors was found, so there is no second length
      // to compare with.
      if (b < 0) {
        std::snprintf(t, sizeof t, "no 0Dh ends the field descriptors within the header length %" PRId64, a);
      } else {
        std::snprintf(t, sizeof t, "header length %" PRId64 ", but the field descriptors take %" PRId64, a, b);
      }
      break;
    case CHECK_HEADER_FIELDS:
      // Two problems share this kind: without a field the number of descriptors is wrong, and with
      // one that single descriptor differs from the layout.
      if (p.field < 0) {
        std::snprintf(t, sizeof t, "%" PRId64 " field descriptors, expected %d", a, LAYOUT_FIELD_COUNT);
      } else {
        const FieldSpec& f = LAYOUT_FIELDS[p.field];
        // The index counts from 0 and the message from 1: field 0 is descriptor 1.
        std::snprintf(t, sizeof t, "field descriptor %d is not %s %c %d", p.field + 1, f.name, f.type, f.length);
      }
      break;
    case CHECK_TABLE_SHORT:
      std::snprintf(t, sizeof t,
                    "the table is cut short: the header counts %" PRId64 " records, the file holds %" PRId64
                    " whole records",
                    a, b);
      break;
    case CHECK_END_MARK_MISSING: std::snprintf(t, sizeof t, "no end mark (1Ah) after the last record"); break;
    case CHECK_END_MARK:
      // Two hex digits with a leading zero: a value of 13 is printed as 0Dh.
      std::snprintf(t, sizeof t, "the byte after the last record is %02" PRIX64 "h, not the end mark 1Ah", a);
      break;
    case CHECK_AFTER_END: std::snprintf(t, sizeof t, "%" PRId64 " bytes follow the end mark", a); break;
    case CHECK_FLAG: std::snprintf(t, sizeof t, "deletion flag %02" PRIX64 "h is neither a space nor *", a); break;
    case CHECK_CAPTION_MISSING: std::snprintf(t, sizeof t, "no caption record (record 1)"); break;
    case CHECK_CAPTION_DELETED:
      std::snprintf(t, sizeof t, "the caption record is marked as deleted (a pack would remove it)");
      break;
    case CHECK_HELP_MISSING: std::snprintf(t, sizeof t, "no help record (record 2)"); break;
    case CHECK_HELP_DELETED:
      std::snprintf(t, sizeof t, "the help record is marked as deleted (a pack would remove it)");
      break;
    case CHECK_HELP_NAME: std::snprintf(t, sizeof t, "the help record does not carry the help record's name"); break;
    case CHECK_MEMO_BLANK: std::snprintf(t, sizeof t, "blank: the record names no memo text"); break;
    case CHECK_MEMO_NOT_NUMBER: std::snprintf(t, sizeof t, "not a block number"); break;
    case CHECK_MEMO_ZERO: std::snprintf(t, sizeof t, "block 0, the memo file's header"); break;
    case CHECK_MEMO_PAST_NEXT:
      std::snprintf(t, sizeof t,
                    "block %" PRId64 " lies past the memo file's last text (its next block is %" PRId64 ")", a, b);
      break;
    case CHECK_MEMO_INSIDE:
      // Here b is a record number, not a block: the record whose text covers block a.
      std::snprintf(t, sizeof t, "block %" PRId64 " lies inside the memo text of record %" PRId64, a, b);
      break;
    case CHECK_MEMO_SHARED:
      std::snprintf(t, sizeof t, "block %" PRId64 " is also named by record %" PRId64, a, b);
      break;
    case CHECK_MEMO_UNTERMINATED:
      std::snprintf(t, sizeof t,
                    "the memo text at block %" PRId64 " has no end mark (1Ah) before the end of the memo file", a);
      break;
    case CHECK_MEMO_HEADER:
      // The two numbers have different units: a counts blocks, b counts bytes.
      std::snprintf(t, sizeof t,
                    "the header's next block %" PRId64 " does not fit the file's size of %" PRId64 " bytes", a, b);
      break;
    case CHECK_SJIS_LONE_LEAD:
      std::snprintf(t, sizeof t, "byte %" PRId64 " is a Shift-JIS lead byte without its second byte", a);
      break;
    case CHECK_SJIS_BAD_SECOND:
      std::snprintf(t, sizeof t,
                    "byte %" PRId64 " is a Shift-JIS lead byte followed by %02" PRIX64 "h, which is no second byte", a,
                    b);
      break;
    case CHECK_PAST_COUNT:
      // The numbers stand the other way round from the table cut short: a is the surplus and b the
      // header's count. With a 3 and b 40, 3 whole records follow the 40 counted.
      std::snprintf(t, sizeof t,
                    "%" PRId64 " whole records follow the %" PRId64
                    " records the header counts (a pack would drop them; the header's count may be wrong)",
                    a, b);
      break;
    case CHECK_CONTROL:
      // The position is decimal and the character hex: a 5 and b 9 give byte 5 and \x09.
      std::snprintf(t, sizeof t,
                    "byte %" PRId64 " is the control character \\x%02" PRIX64
                    ", which a field never holds (pelmo set gives it a new value)",
                    a, b);
      break;
    case CHECK_KIND_COUNT: std::snprintf(t, sizeof t, "unknown problem"); break;
  }
  // The return type makes a string of its own from the local buffer, so nothing points into t
  // afterwards.
  return t;
}
