// Names and English wording of the changes a repair makes, and of the
// pieces it keeps aside.
#include <cinttypes>
#include <cstdio>

#include "db/layout.h"
#include "pelmo/repair/repair_plan.h"

namespace {

// "1 byte", "512 bytes".
std::string bytes_text(int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "; the N bytes are in the kept file" when n > 0.
std::string kept_note(int64_t n, const char* what) {
  // The result goes straight after a finished clause: kept_note(5, "the bytes after them") gives
  // "; the bytes after them (5 bytes) are in the kept file". The verb is fixed as "are", so what
  // has to be a plural phrase. For n of 0 the result is empty and the sentence simply ends.
  return n > 0 ? std::string("; ") + what + " (" + bytes_text(n) + ") are in the kept file" : "";
}

}  // namespace

// REPAIR_HEADER_DATE equals CHECK_KIND_COUNT, one past the last of check's kinds, so it is
// answered here before check_kind_name is asked.
const char* repair_kind_name(int kind) { return kind == REPAIR_HEADER_DATE ? "header-date" : check_kind_name(kind); }

// Each kind reads a, b, c and d in its own way, so a case has to match what the comment on
// RepairChange lays down for it. The strings from kept_note and bytes_text are temporaries that
// last until the snprintf call they stand in has ended. snprintf cuts a sentence that outgrows t,
// so longer wording needs a look at the size of t.
std::string repair_change_text(const RepairChange& c) {
  char t[320];
  const int64_t a = c.a, b = c.b;
  switch (c.kind) {
    case CHECK_HEADER_VERSION:
      std::snprintf(t, sizeof t, "version byte %" PRId64 " is set to 131 (a table with a memo field)", a);
      break;
    case CHECK_HEADER_RECORD_LENGTH:
      std::snprintf(t, sizeof t, "record length %" PRId64 " is set to %d", a, LAYOUT_RECORD_LENGTH);
      break;
    case CHECK_HEADER_LENGTH:
      // An offset can't be negative, so b of -1 is free to say that only the 0Dh is missing. That
      // mark is the last byte of the header, at byte 352 of 353, and a is not printed then.
      if (b < 0) {
        std::snprintf(t, sizeof t, "the 0Dh that ends the field descriptors is written at byte %d",
                      LAYOUT_HEADER_LENGTH - 1);
      } else {
        std::snprintf(t, sizeof t, "header length %" PRId64 " is set to %d; the records are taken from byte %" PRId64,
                      a, LAYOUT_HEADER_LENGTH, b);
      }
      break;
    case CHECK_HEADER_FIELDS: {
      // A field outside 0..9 reads entry 0, which keeps the lookup inside LAYOUT_FIELDS. The
      // number printed counts from 1: field 0 is descriptor 1.
      const FieldSpec& f = LAYOUT_FIELDS[c.field >= 0 && c.field < LAYOUT_FIELD_COUNT ? c.field : 0];
      std::snprintf(t, sizeof t, "field descriptor %d is written anew as %s %c %d", c.field + 1, f.name, f.type,
                    f.length);
      break;
    }
    // b is printed twice, as what the file holds and as the new count: with a 10 and b 8, the
    // header counts 10 records, the file holds 8 and the count becomes 8.
    case CHECK_TABLE_SHORT:
      std::snprintf(t, sizeof t,
                    "the header counts %" PRId64 " records, the file holds %" PRId64
                    " whole ones: the count is set to %" PRId64 "%s",
                    a, b, b, kept_note(c.c, "the bytes after the last whole record").c_str());
      break;
    // Here a is the number of records gained and b the header's old count, the other way round
    // from the case above. With a 3 and b 10 the new count is 13.
    case CHECK_PAST_COUNT:
      std::snprintf(t, sizeof t,
                    "%" PRId64 " whole records after the %" PRId64
                    " the header counts are taken in: the count is set to %" PRId64 "%s",
                    a, b, a + b, kept_note(c.c, "the bytes after them").c_str());
      break;
    case CHECK_END_MARK_MISSING:
      std::snprintf(t, sizeof t, "an end mark (1Ah) is written after the last record");
      break;
    // b counts the replaced byte too, so it is 1 when nothing follows that byte, and the note is
    // still added.
    case CHECK_END_MARK:
      std::snprintf(t, sizeof t, "the byte %02" PRIX64 "h after the last record is replaced by the end mark 1Ah%s", a,
                    kept_note(b, "that byte and those after it").c_str());
      break;
    case CHECK_AFTER_END:
      std::snprintf(t, sizeof t, "the %s after the end mark are taken off the table; they are in the kept file",
                    bytes_text(a).c_str());
      break;
    case CHECK_FLAG: std::snprintf(t, sizeof t, "deletion flag %02" PRIX64 "h is set to a space", a); break;
    case CHECK_CAPTION_MISSING:
      std::snprintf(t, sizeof t, "a caption record with the default captions is added as record 1");
      break;
    case CHECK_CAPTION_DELETED: std::snprintf(t, sizeof t, "the caption record's deletion mark is taken off"); break;
    case CHECK_HELP_MISSING:
      std::snprintf(t, sizeof t, "a help record is added as record 2, its help text at block %" PRId64, a);
      break;
    case CHECK_HELP_DELETED: std::snprintf(t, sizeof t, "the help record's deletion mark is taken off"); break;
    // b is a yes or no here, not a block or a length: it only adds the words about the old text.
    // The old record is named as kept either way.
    case CHECK_HELP_NAME:
      std::snprintf(t, sizeof t,
                    "record 2 is made the help record again, its help text at block %" PRId64
                    "; the record as it was%s is in the kept file",
                    a, b ? " and the text it named" : "");
      break;
    case CHECK_MEMO_BLANK:
      std::snprintf(t, sizeof t, "blank: the record gets an empty memo text of its own at block %" PRId64, b);
      break;
    case CHECK_MEMO_NOT_NUMBER:
      std::snprintf(t, sizeof t, "not a block number: the record gets an empty memo text of its own at block %" PRId64,
                    b);
      break;
    case CHECK_MEMO_ZERO:
      std::snprintf(t, sizeof t, "block 0: the record gets an empty memo text of its own at block %" PRId64, b);
      break;
    case CHECK_MEMO_PAST_NEXT:
      std::snprintf(
          t, sizeof t,
          "block %" PRId64
          " lies past the memo file's last text: the record gets an empty memo text of its own at block %" PRId64,
          a, b);
      break;
    // d is the length of the copy and picks the wording: 0 means there was nothing to copy, so the
    // new text is empty. c is a record number here, not a length.
    case CHECK_MEMO_INSIDE:
      if (c.d > 0) {
        std::snprintf(t, sizeof t,
                      "block %" PRId64 " lies inside the memo text of record %" PRId64
                      ": the record gets a copy of the %s it named, up to an end mark or the next text, as its own at "
                      "block %" PRId64,
                      a, c.c, bytes_text(c.d).c_str(), b);
      } else {
        std::snprintf(t, sizeof t,
                      "block %" PRId64 " lies inside the memo text of record %" PRId64
                      ": the record gets an empty memo text of its own at block %" PRId64,
                      a, c.c, b);
      }
      break;
    case CHECK_MEMO_SHARED:
      std::snprintf(t, sizeof t,
                    "block %" PRId64 " is also named by record %" PRId64
                    ": the record gets a copy of that text (%s) of its own at block %" PRId64,
                    a, c.c, bytes_text(c.d).c_str(), b);
      break;
    // Block 0 is the memo file's header and can't hold a text, so b of 0 is free to mean that the
    // text stays where it is and gets its end mark there, after c bytes. Otherwise b is a new
    // block, and d tells a copy (d above 0) from an empty text.
    case CHECK_MEMO_UNTERMINATED:
      if (b == 0) {
        std::snprintf(t, sizeof t,
                      "the memo text at block %" PRId64
                      " has no end mark: it is ended after its %s, at the end of the memo file's data",
                      a, bytes_text(c.c).c_str());
      } else if (c.d > 0) {
        std::snprintf(t, sizeof t,
                      "the memo text at block %" PRId64
                      " has no end mark: the record gets a copy of its %s up to where the next text begins, as its own "
                      "at block %" PRId64,
                      a, bytes_text(c.d).c_str(), b);
      } else {
        std::snprintf(t, sizeof t,
                      "the memo text at block %" PRId64
                      " is not in the memo file or too long to end: the record gets an empty memo text of its own at "
                      "block %" PRId64,
                      a, b);
      }
      break;
    // c is only a yes or no here: whether the old header block held other bytes that had to be
    // kept.
    case CHECK_MEMO_HEADER:
      std::snprintf(t, sizeof t,
                    "the header's next block %" PRId64 " is set to %" PRId64 ", as the file's size needs%s", a, b,
                    c.c ? "; the header block as it was is in the kept file" : "");
      break;
    case CHECK_SJIS_LONE_LEAD:
      std::snprintf(
          t, sizeof t,
          "byte %" PRId64 " (%02" PRIX64 "h), a Shift-JIS lead byte without its second byte, is set to a space", a, b);
      break;
    // The arguments are not in letter order, since c holds the lead byte and b the one after it.
    // With a 5, b 20h and c 82h the text reads "byte 5 (82h), a Shift-JIS lead byte before 20h".
    case CHECK_SJIS_BAD_SECOND:
      std::snprintf(t, sizeof t,
                    "byte %" PRId64 " (%02" PRIX64 "h), a Shift-JIS lead byte before %02" PRIX64
                    "h, which is no second byte, is set to a space",
                    a, c.c, b);
      break;
    // a is the byte's position and b its value; the doubled backslash prints one, so b of 7 shows
    // as \x07.
    case CHECK_CONTROL:
      std::snprintf(t, sizeof t, "byte %" PRId64 ", the control character \\x%02" PRIX64 ", is set to a space", a, b);
      break;
    case REPAIR_HEADER_DATE: std::snprintf(t, sizeof t, "the header's date of day 0 is set to today's date"); break;
    default: std::snprintf(t, sizeof t, "unknown change"); break;
  }
  return t;
}

std::string repair_kept_text(const RepairKept& k) {
  // Both ends are inclusive, hence the - 1: offset 353 and length 194 give "bytes 353 to 546". The
  // offset counts in the table or in the memo file, depending on the kind, so each case names the
  // file in front of the span.
  const std::string span = "bytes " + std::to_string(k.offset) + " to " + std::to_string(k.offset + k.length - 1);
  switch (k.kind) {
    case REPAIR_KEPT_TABLE_HEADER: return "the table's header as it was (table " + span + ")";
    case REPAIR_KEPT_TABLE_GAP: return "the bytes between the header and record 1 (table " + span + ")";
    case REPAIR_KEPT_RECORD: return "record " + std::to_string(k.record) + " as it was (table " + span + ")";
    case REPAIR_KEPT_TABLE_TAIL: return "what followed the last record (table " + span + ")";
    case REPAIR_KEPT_MEMO_HEADER: return "the memo file's header block as it was (memo file " + span + ")";
    case REPAIR_KEPT_TEXT:
      return "the memo text at block " + std::to_string(k.block) + " that record " + std::to_string(k.record) +
             " named, which no record names now (memo file " + span + ")";
  }
  // A kind that no case names still gets its byte span as a heading.
  return span;
}
