// pelmo memo: print a file record's memo text, or give it a new one from a
// file, standard input or the user's editor.  A new text is always added at
// the end of the memo file; the old one stays there, unreferenced, until a
// compacting copy (pelmo compact) leaves it behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "db/read_only.h"
#include "host/editor.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/read_whole.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/record/layout_check.h"
#include "pelmo/record/limits.h"
#include "pelmo/record/memo_span.h"
#include "pelmo/record/memo_text.h"
#include "pelmo/record/read_table.h"
#include "pelmo/cli/options.h"
#include "pelmo/edit/record_edit.h"

namespace {

enum { MEMO_SET, MEMO_EDIT, MEMO_NEC_FORMS, MEMO_WAIT };

const PelmoOption MEMO_OPTIONS[] = {
    {MEMO_SET, "set", 0, PELMO_TEXT, "FILE",
     "the record's new memo text is the UTF-8 text of FILE (- for\n"
     "standard input); LF ends a line (CR LF is kept as it is)",
     nullptr, "missing file for"},
    {MEMO_EDIT, "edit", 0, PELMO_NO_VALUE, nullptr,
     "opens $VISUAL, else $EDITOR, else vi, on a temporary copy of\n"
     "the text; when the editor ends with status 0 and the text was\n"
     "changed, it becomes the record's memo text (unchanged: nothing\n"
     "is written)"},
    pelmo_nec_forms_option(MEMO_NEC_FORMS),
    pelmo_wait_option(MEMO_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_MEMO_USAGE = {
    "usage: pelmo memo [--wait SECONDS] DB.DBF RECORD\n"
    "       pelmo memo [--wait SECONDS] DB.DBF RECORD --set FILE [--nec-forms]\n"
    "       pelmo memo [--wait SECONDS] DB.DBF RECORD --edit [--nec-forms]\n"
    "\n"
    "Without an option, prints the memo text of file record RECORD (3 is the\n"
    "first) in UTF-8, lines ended by LF; a record without a memo text prints\n"
    "nothing.  Both files are opened for reading only.\n"
    "\n",
    MEMO_OPTIONS, 14,
    "\n"
    "A new text is converted to Shift-JIS with CR LF line ends, added at the end\n"
    "of the memo file and forced to the disk; only then is the record's\n"
    "SOURCELIST pointed at it, in one write in place, and the header's date\n"
    "brought up to today, through the database's journal.  A kill or a failure\n"
    "at any moment leaves the record with its old text (the memo file cut back\n"
    "as it was) or with the new one.  The old text stays in the memo file until\n"
    "pelmo compact.  A text with a character that Shift-JIS cannot hold, or with\n"
    "the byte 1Ah, is refused with its line, and nothing is written; an edited\n"
    "text that is refused is kept in its temporary file, whose name is printed.\n"
    "\n"
    "A new text keeps what it leaves alone of the old one: a line that reads as\n"
    "a line of the old text keeps that line's stored bytes, and in the other\n"
    "lines a character with two Shift-JIS codes (an IBM one from FAh up, an NEC\n"
    "one) takes the code the old text first gives it; one the old text lacks\n"
    "takes CP932's code, or with --nec-forms the NEC one (and no IBM code is\n"
    "kept then).  A text that comes out as the stored one is not written.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a\n"
    "database that cannot be opened, 3 the table in use by another process.\n"};

namespace {

constexpr int SOURCELIST_AT = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;

struct MemoArgs {
  const char* path = nullptr;
  int32_t record = 0;
  const char* set_from = nullptr;  // "-" for standard input
  bool edit = false;
  int forms = SJIS_FORMS_CP932;  // of the new text
  double wait = 0;
};

int parse(int argc, char** argv, MemoArgs* a) {
  const char* number = nullptr;
  PelmoArgs args("memo", PELMO_MEMO_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case MEMO_SET: a->set_from = args.value; break;
      case MEMO_EDIT: a->edit = true; break;
      case MEMO_NEC_FORMS: a->forms = SJIS_FORMS_NEC; break;
      case MEMO_WAIT: a->wait = args.seconds; break;
      case PELMO_ARG_OPERAND:
        if (!a->path) {
          a->path = args.value;
        } else if (!number) {
          number = args.value;
        } else {
          return pelmo_usage_error("memo", "one record only", args.value);
        }
        break;
    }
  }
  if (!a->path) return pelmo_usage_error("memo", "no database named", nullptr);
  if (!number) return pelmo_usage_error("memo", "no record named", nullptr);
  if (!edit_parse_number(number, &a->record)) return pelmo_usage_error("memo", "not a record number", number);
  if (a->set_from && a->edit) return pelmo_usage_error("memo", "--set and --edit exclude each other", nullptr);
  if (a->set_from && !*a->set_from) return pelmo_usage_error("memo", "an empty file name for --set", nullptr);
  if (a->forms == SJIS_FORMS_NEC && !a->set_from && !a->edit)
    return pelmo_usage_error("memo", "--nec-forms goes with --set or --edit", nullptr);
  return 0;
}

// The text of record n as stored (Shift-JIS, without the 1Ah): empty for a
// blank SOURCELIST.
int current_text(EditDb* db, int32_t n, const EditRecord record, std::string* text) {
  text->clear();
  int64_t block = 0;
  switch (dbt_parse_pointer(record + SOURCELIST_AT, &block)) {
    case DBT_POINTER_BLANK: return 0;
    case DBT_POINTER_BLOCK: break;
    default: return edit_refuse(db, "record " + std::to_string(n) + ": SOURCELIST does not name a memo block");
  }
  if (block > INT32_MAX)
    return edit_refuse(db, "record " + std::to_string(n) + ": SOURCELIST names a block past the memo file");
  return edit_read_text(db, static_cast<int32_t>(block), text);
}

// Print the text of the record, both files opened for reading only; the
// text is read and converted piece by piece, so that one of any length is
// printed in the memory of a piece.
int print_text(const MemoArgs& a) {
  EditDb names;
  names.command = "memo";
  names.given = a.path;
  // Read under a shared lock, so that no change half written is printed.
  ReadDb db;
  std::string why;
  if (int status = read_table_open(a.path, READ_PELMORA, a.wait, &db, &why)) {
    std::fprintf(stderr, "pelmo memo: %s\n", why.c_str());
    return status;
  }
  const DbReadTable& t = db.table;
  if (a.record < LAYOUT_FIRST_FILE_RECORD || a.record > t.count) {
    std::string what = "record " + std::to_string(a.record) + " is not a file record: the table counts " +
                       std::to_string(t.count) + (t.count == 1 ? " record" : " records");
    what += t.count >= LAYOUT_FIRST_FILE_RECORD ? ", its file records are 3 to " + std::to_string(t.count)
                                                : ", it has no file records";
    return edit_refuse(&names, what);
  }
  if (a.record > t.whole)
    return edit_refuse(
        &names, "record " + std::to_string(a.record) + " lies past the end of the file (the table is cut short)");
  unsigned char record[LAYOUT_RECORD_LENGTH];
  if (db_read_records(&t, a.record, 1, record) != 1) return edit_refuse(&names, "the record cannot be read");
  int64_t block = 0;
  int pointer = dbt_parse_pointer(record + SOURCELIST_AT, &block);
  if (pointer == DBT_POINTER_BLANK) return PELMO_OK;
  if (pointer != DBT_POINTER_BLOCK)
    return edit_refuse(&names, "record " + std::to_string(a.record) + ": SOURCELIST does not name a memo block");
  if (int status = read_memo_open(a.path, &db, &why)) {
    std::fprintf(stderr, "pelmo memo: %s\n", why.c_str());
    return status;
  }
  if (block >= db.memo.next_block) {
    return edit_refuse(&names, "record " + std::to_string(a.record) + ": SOURCELIST names block " +
                                   std::to_string(block) + ", past the memo file's last text");
  }
  // The text ends at its first 1Ah; one of 2 GiB or more counts as one
  // without an end, as a text held whole would.
  MemoSpan text;
  text.judge = false;
  text.offset = block * DBT_BLOCK;
  if (dbt_read_find_mark(&db.memo, text.offset, &text.end) != DB_OK || text.end - text.offset > INT32_MAX)
    return edit_refuse(&names, "record " + std::to_string(a.record) + ": its memo text has no end mark");
  OutBuffer out;
  out_begin(&out, 1, true);
  const int got = memo_span_each(&db.memo, &text, [&](const char* s, size_t n) {
    out.bytes.append(s, n);
    out_maybe_flush(&out);
    return !out.failed;
  });
  if (!out_flush(&out)) {
    std::fprintf(stderr, "pelmo memo: cannot write to standard output\n");
    return PELMO_FAILED;
  }
  if (got != DB_OK)
    return edit_refuse(&names, "record " + std::to_string(a.record) + ": its memo text cannot be read");
  return PELMO_OK;
}

// Point record n (as read into was) at a new text of sjis bytes: the text
// first, forced to the disk, then the record.
int store(EditDb* db, int32_t n, const EditRecord was, const std::string& sjis) {
  std::string_view text(sjis);
  int32_t block = 0;
  if (int status = edit_check_room(db, static_cast<int64_t>((sjis.size() / DBT_BLOCK + 1) * DBT_BLOCK))) return status;
  if (int status = edit_store_texts(db, &text, 1, &block)) return status;
  EditRecord now;
  std::memcpy(now, was, sizeof now);
  edit_point_at_block(now, block);
  return edit_write(db, n, was, now);
}

// Tell the characters of a stored text that Shift-JIS holds only as others.
void say_changed(const MemoArgs& a, const FieldValueChange& change) {
  if (change.count > 0)
    std::fprintf(stderr, "pelmo memo: %s: record %d, memo: %s\n", a.path, static_cast<int>(a.record),
                 field_value_change_sentence(change).c_str());
}

void say_unchanged(const MemoArgs& a) {
  std::fprintf(stderr, "pelmo memo: %s: record %d: the text is unchanged; nothing was written\n", a.path,
               static_cast<int>(a.record));
}

int set_text(const MemoArgs& a) {
  std::string utf8;
  const bool from_stdin = std::strcmp(a.set_from, "-") == 0;
  if (host_read_whole(from_stdin ? nullptr : a.set_from, &utf8, PELMO_VALUE_LIMIT) != 0) {
    const char* shown = from_stdin ? "standard input" : a.set_from;
    if (errno == EFBIG) {
      std::fprintf(stderr, "pelmo memo: %s: %s; nothing was written\n", shown, memo_too_long_words().c_str());
    } else {
      std::fprintf(stderr, "pelmo memo: %s: cannot be read: %s\n", shown, std::strerror(errno));
    }
    return PELMO_FAILED;
  }
  EditDb db;
  if (int status = edit_open(&db, "memo", a.path, true, a.wait)) return status;
  EditRecord was;
  std::string old_sjis;
  if (int status = edit_check_file_record(&db, a.record)) return status;
  if (int status = edit_read(&db, a.record, was)) return status;
  if (int status = current_text(&db, a.record, was, &old_sjis)) return status;
  std::string sjis, why;
  FieldValueChange change;
  if (!memo_from_utf8_edit(utf8, old_sjis, &sjis, &why, a.forms, &change)) {
    std::fprintf(stderr, "pelmo memo: %s: %s; nothing was written\n", from_stdin ? "standard input" : a.set_from,
                 why.c_str());
    return PELMO_FAILED;
  }
  // An empty text over an empty one, or over a blank SOURCELIST (no text,
  // which reads as an empty one), is unchanged too, and so is the old text
  // with a final line end added (memo_edit_added_final_end; the old text
  // in UTF-8 is made only for a text that differs and ends with an LF).
  if (sjis == old_sjis || (!utf8.empty() && utf8.back() == '\n' &&
                           memo_edit_added_final_end(utf8, memo_to_utf8(old_sjis.data(), old_sjis.size())))) {
    say_unchanged(a);
    return edit_close(&db, PELMO_OK);
  }
  const int status = edit_close(&db, store(&db, a.record, was, sjis));
  if (status == PELMO_OK) say_changed(a, change);
  return status;
}

// Record a.record as it is now into was and its text into *old_sjis; the
// files are closed again, so that they are not held while the editor runs.
int read_current(const MemoArgs& a, EditRecord was, std::string* old_sjis) {
  EditDb db;
  if (int status = edit_open(&db, "memo", a.path, true, a.wait)) return status;
  int status = edit_check_file_record(&db, a.record);
  if (status == 0) status = edit_read(&db, a.record, was);
  if (status == 0) status = current_text(&db, a.record, was, old_sjis);
  return status;
}

// Store new_sjis as the text of a.record, provided the record is still
// as it was.  Whatever refuses or fails names temp, where the edited text
// is kept.
int store_unless_changed(const MemoArgs& a, const EditRecord was, const std::string& new_sjis,
                         const std::string& temp) {
  EditDb again;
  if (int status = edit_open(&again, "memo", a.path, true, a.wait)) {
    std::fprintf(stderr, "pelmo memo: the edited text is kept in %s\n", temp.c_str());
    return status;
  }
  EditRecord now;
  int status = edit_check_file_record(&again, a.record);
  if (status == 0) status = edit_read(&again, a.record, now);
  if (status == 0 && std::memcmp(was, now, sizeof now) != 0)
    status = edit_refuse(
        &again, "record " + std::to_string(a.record) + " was changed while the text was edited; nothing was written");
  if (status == 0) status = edit_close(&again, store(&again, a.record, now, new_sjis));
  if (status != PELMO_OK) std::fprintf(stderr, "pelmo memo: the edited text is kept in %s\n", temp.c_str());
  return status;
}

int edit_text(const MemoArgs& a) {
  EditRecord was;
  std::string old_sjis;
  if (int status = read_current(a, was, &old_sjis)) return status;

  const std::string old_utf8 = memo_to_utf8(old_sjis.data(), old_sjis.size());
  std::string temp;
  if (host_temp_text("pelmo-memo-", ".txt", old_utf8, &temp) != 0) {
    std::fprintf(stderr, "pelmo memo: no temporary file could be made for the text: %s\n", std::strerror(errno));
    return PELMO_FAILED;
  }
  int editor = host_run_editor(temp.c_str());
  std::string new_utf8;
  auto drop = [&](int result) {
    host_file_remove(temp.c_str());
    return result;
  };
  if (editor != 0) {
    std::fprintf(stderr, "pelmo memo: the editor (%s) %s; nothing was written\n", host_editor_command().c_str(),
                 editor < 0 ? "could not be started" : ("ended with status " + std::to_string(editor)).c_str());
    return drop(PELMO_FAILED);
  }
  // Read back what stands at the name only when it is the regular file it
  // was: another program may have put a link there (to a file of the
  // user's, which would become the text) or a FIFO (which would never end).
  if (host_read_regular(temp.c_str(), &new_utf8, PELMO_VALUE_LIMIT) != 0) {
    const std::string why = errno == EINVAL  ? "it is no regular file (something else was put at its name)"
                            : errno == EFBIG ? "it " + memo_too_long_words()
                                             : std::strerror(errno);
    std::fprintf(stderr, "pelmo memo: %s: the edited text cannot be read back: %s; nothing was written\n", temp.c_str(),
                 why.c_str());
    return PELMO_FAILED;
  }
  std::string new_sjis, why;
  FieldValueChange change;
  const bool same = new_utf8 == old_utf8 || memo_edit_added_final_end(new_utf8, old_utf8);
  if (!same && !memo_from_utf8_edit(new_utf8, old_sjis, &new_sjis, &why, a.forms, &change)) {
    std::fprintf(stderr, "pelmo memo: the edited text: %s; nothing was written, the text is kept in %s\n", why.c_str(),
                 temp.c_str());
    return PELMO_FAILED;
  }
  if (same || new_sjis == old_sjis) {
    say_unchanged(a);
    return drop(PELMO_OK);
  }
  const int status = store_unless_changed(a, was, new_sjis, temp);
  if (status == PELMO_OK) say_changed(a, change);
  return status == PELMO_OK ? drop(PELMO_OK) : status;
}

}  // namespace

int pelmo_memo(int argc, char** argv) {
  MemoArgs a;
  if (int status = parse(argc, argv, &a)) return status;
  if (a.set_from) return set_text(a);
  if (a.edit) return edit_text(a);
  return print_text(a);
}
