// pelmo add: new file records after the last one, from the status of files
// (name, size, modification time) and from values given.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "host/file_status.h"
#include "host/read_whole.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/visible.h"
#include "pelmo/edit/field_assign.h"
#include "pelmo/edit/file_record.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/limits.h"
#include "pelmo/record/memo_text.h"
#include "pelmo/cli/options.h"
#include "pelmo/edit/record_edit.h"

namespace {

enum { ADD_SET, ADD_MEMO_FROM, ADD_NEC_FORMS, ADD_WAIT };

const PelmoOption ADD_OPTIONS[] = {
    {ADD_SET, "set", 0, PELMO_TEXT, "FIELD=VALUE",
     "a value for every new record (UTF-8), FILENAME and the\n"
     "file's fields included; FIELD as for pelmo set (a\n"
     "FILESIZE stands right-aligned)"},
    {ADD_MEMO_FROM, "memo-from", 0, PELMO_TEXT, "FILE",
     "each new record's memo text: the UTF-8 text of FILE\n"
     "(- for standard input)"},
    pelmo_nec_forms_option(ADD_NEC_FORMS),
    pelmo_wait_option(ADD_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_ADD_USAGE = {
    "usage: pelmo add [--wait SECONDS] DB.DBF PATH... [--set FIELD=VALUE]...\n"
    "                 [--memo-from FILE] [--nec-forms]\n"
    "       pelmo add [--wait SECONDS] DB.DBF --set FILENAME=NAME\n"
    "                 [--set FIELD=VALUE]... [--memo-from FILE] [--nec-forms]\n"
    "\n"
    "Adds one file record after the last record for each PATH, from the file's\n"
    "status: FILENAME its base name, FILESIZE its size in bytes when it fits the\n"
    "five bytes (up to 99999), else in K (1,024 bytes) or M (1,048,576 bytes)\n"
    "rounded up (1234K, 954M; G beyond 9999M), right-aligned as a number stands,\n"
    "FILEDATE YY-MM-DD and FILETIME HH:MM:SS of its modification time in local\n"
    "time.  The free fields are blank and the memo text empty unless given.\n"
    "Without a PATH one record is added from the values alone.  Prints the\n"
    "number and FILENAME of each new record.\n"
    "\n",
    ADD_OPTIONS, 21,
    "\n"
    "Every PATH is checked before anything is written: a file that does not\n"
    "exist or is not a regular file, and a name that is longer than the 12 bytes\n"
    "of FILENAME in Shift-JIS or has no Shift-JIS form (unless --set FILENAME=\n"
    "gives one), are refused, each with its reason, and nothing is added.\n"
    "\n"
    "The free space is counted first.  The memo texts are added to the memo\n"
    "file and forced to the disk; then the records, in one write after the last\n"
    "record; then the header's count and date, through the database's journal.\n"
    "A kill or a failure leaves every new record or none, and both files as\n"
    "they were when none (the memo file cut back).\n"
    "\n"
    "Exit status: 0 added, 1 refused or failed, 2 a bad command line or a\n"
    "database that cannot be opened, 3 the table in use by another process.\n"};

namespace {

struct AddArgs {
  const char* path = nullptr;
  std::vector<const char*> files;
  std::vector<const char*> values;
  const char* memo_from = nullptr;
  int forms = SJIS_FORMS_CP932;
  double wait = 0;
};

int parse(int argc, char** argv, AddArgs* a) {
  PelmoArgs args("add", PELMO_ADD_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case ADD_SET: a->values.push_back(args.value); break;
      case ADD_MEMO_FROM: a->memo_from = args.value; break;
      case ADD_NEC_FORMS: a->forms = SJIS_FORMS_NEC; break;
      case ADD_WAIT: a->wait = args.seconds; break;
      case PELMO_ARG_OPERAND:
        if (!a->path) {
          a->path = args.value;
        } else {
          a->files.push_back(args.value);
        }
        break;
    }
  }
  if (!a->path) return pelmo_usage_error("add", "no database named", nullptr);
  if (a->memo_from && !*a->memo_from) return pelmo_usage_error("add", "an empty file name for --memo-from", nullptr);
  return 0;
}

// The record image of one file from its status.  Returns false with *why
// when its name cannot be FILENAME (unless the name is given).
bool image_of_file(const char* file, const HostFileStatus& st, bool name_given, int forms, unsigned char* image,
                   std::string* why) {
  std::memset(image, ' ', LAYOUT_IMAGE_LENGTH);
  FieldValueError error;
  const std::string name = file_base_name(file);
  if (!name_given && !file_record_put_name(name.data(), name.size(), image, &error, forms)) {
    *why = file_record_name_words(name, error) + (error.result == FIELD_VALUE_BAD_UTF8
                                                       ? " (give a name with --set FILENAME=NAME)"
                                                       : " (give one with --set FILENAME=NAME)");
    return false;
  }
  std::string stored;
  if (!name_given && !file_record_name_comes_back(name, image, &stored)) {
    *why = file_record_stored_as_words(stored) + " (give a name with --set FILENAME=NAME)";
    return false;
  }
  file_record_put_status(st, image);
  return true;
}

// The memo text of every new record, from --memo-from (empty without it).
// Returns 0, or PELMO_FAILED with the reason on standard error.
int read_memo_from(const char* memo_from, int forms, std::string* memo_sjis, FieldValueChange* change) {
  if (!memo_from) return 0;
  const bool from_stdin = std::strcmp(memo_from, "-") == 0;
  const char* shown = from_stdin ? "standard input" : memo_from;
  std::string utf8, why;
  if (host_read_whole(from_stdin ? nullptr : memo_from, &utf8, PELMO_VALUE_LIMIT) != 0) {
    if (errno == EFBIG) {
      std::fprintf(stderr, "pelmo add: %s: %s; nothing was added\n", shown, memo_too_long_words().c_str());
    } else {
      std::fprintf(stderr, "pelmo add: %s: cannot be read: %s\n", shown, std::strerror(errno));
    }
    return PELMO_FAILED;
  }
  if (!memo_from_utf8(utf8, memo_sjis, &why, forms, change)) {
    std::fprintf(stderr, "pelmo add: %s: %s; nothing was added\n", shown, why.c_str());
    return PELMO_FAILED;
  }
  return 0;
}

// The record images of the files, each after its deletion flag in
// records, from their status.  Every file is looked at, and each one that
// cannot be a record is named with its reason on standard error; returns 0
// when all can, else PELMO_FAILED.
int images_of_files(const std::vector<const char*>& files, bool name_given, int forms,
                    std::vector<unsigned char>* records) {
  int status = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const char* file = files[k];
    HostFileStatus st{};
    std::string why;
    if (host_file_status(file, &st) != 0) {
      why = errno == ENOENT ? "no such file" : std::string("cannot be looked at: ") + std::strerror(errno);
    } else if (!st.regular) {
      why = st.directory ? "a directory, not a file" : "not a regular file";
    } else {
      image_of_file(file, st, name_given, forms, &(*records)[k * LAYOUT_RECORD_LENGTH + 1], &why);
    }
    if (!why.empty()) {
      // The name as a person can read it: a name from the disk may hold
      // an escape that a terminal would act on.
      std::string shown;
      visible_append(file, std::strlen(file), false, &shown);
      std::fprintf(stderr, "pelmo add: %s: %s\n", shown.c_str(), why.c_str());
      status = PELMO_FAILED;
    }
  }
  return status;
}

// Point the SOURCELIST of record k at blocks[k], for each record.
void point_at_texts(const std::vector<int32_t>& blocks, std::vector<unsigned char>* records) {
  for (size_t k = 0; k < blocks.size(); ++k) {
    char field[11];
    layout_format_block(field, blocks[k]);
    std::memcpy(&(*records)[k * LAYOUT_RECORD_LENGTH + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset], field, 10);
  }
}

// One line a new record on standard output: its number and FILENAME.
void print_added(const std::vector<unsigned char>& records, int32_t first) {
  std::string out;
  const size_t count = records.size() / LAYOUT_RECORD_LENGTH;
  for (size_t k = 0; k < count; ++k) {
    const char* name = reinterpret_cast<const char*>(&records[k * LAYOUT_RECORD_LENGTH + 1]);
    int width = layout_trimmed_width(name, LAYOUT_FIELD_AT[0].width);
    out +=
        std::to_string(first + static_cast<int32_t>(k)) + "\t" + sjis_to_utf8(name, static_cast<size_t>(width)) + "\n";
  }
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int pelmo_add(int argc, char** argv) {
  AddArgs a;
  if (int status = parse(argc, argv, &a)) return status;

  // The memo text first: a text that cannot be stored refuses the whole.
  std::string memo_sjis;
  FieldValueChange memo_change;
  if (int status = read_memo_from(a.memo_from, a.forms, &memo_sjis, &memo_change)) return status;

  EditDb db;
  if (int status = edit_open(&db, "add", a.path, true, a.wait)) return status;
  int status = edit_check_appendable(&db);
  if (status) return status;
  const FieldNames names = assign_names_of(&db);
  std::vector<FieldAssign> values;
  if ((status = assign_parse(&db, names, a.values, ASSIGN_TEXT_FIELDS, &values, a.forms))) return status;
  bool name_given = false;
  for (const FieldAssign& v : values) name_given = name_given || v.field == 0;
  if (a.files.empty() && !name_given)
    return pelmo_usage_error("add", "no PATH given, and no --set FILENAME=NAME for a record from values alone",
                             nullptr);

  // Every record built and every file checked before anything is written.
  const size_t count = a.files.empty() ? 1 : a.files.size();
  std::vector<unsigned char> records(count * LAYOUT_RECORD_LENGTH, ' ');
  if ((status = images_of_files(a.files, name_given, a.forms, &records))) {
    std::fprintf(stderr, "pelmo add: %s: nothing was added\n", a.path);
    return status;
  }
  for (size_t k = 0; k < count; ++k) assign_apply(values, &records[k * LAYOUT_RECORD_LENGTH + 1]);

  // Why counted first: a disk that fills on the way takes everything back,
  // but need not be filled at all.
  const int64_t text_bytes = static_cast<int64_t>((memo_sjis.size() / DBT_BLOCK + 1) * DBT_BLOCK);
  if ((status = edit_check_room(&db, static_cast<int64_t>(count) * (LAYOUT_RECORD_LENGTH + text_bytes))))
    return edit_close(&db, status);
  std::vector<std::string_view> texts(count, std::string_view(memo_sjis));
  std::vector<int32_t> blocks(count, 0);
  if ((status = edit_store_texts(&db, texts.data(), static_cast<int>(count), blocks.data()))) return status;
  point_at_texts(blocks, &records);
  const int32_t first = db.table.record_count + 1;
  if ((status = edit_append(&db, records.data(), static_cast<int32_t>(count)))) return status;
  // Why closed here: the new records are told only when the header counts them.
  status = edit_close(&db, PELMO_OK);
  if (status != PELMO_OK) return status;
  if (memo_change.count > 0)
    std::fprintf(stderr, "pelmo add: %s: memo: %s\n", a.path, field_value_change_sentence(memo_change).c_str());
  print_added(records, first);
  return PELMO_OK;
}
