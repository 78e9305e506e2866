// The converter's main flow.  Each failure ends the run at once with status
// 1; the letters in the comments name the failures in the order the flow
// meets them.
#include "convert/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/export_line.h"
#include "convert/out_stream.h"
#include "db/failure_text.h"
#include "db/layout.h"
#include "db/settle.h"
#include "db/table.h"
#include "host/charset.h"
#include "host/console_out.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/program_info.h"

namespace {

// Records read at once: about 200 KB.
constexpr int32_t CVT_READ_BATCH = 1024;
static_assert(LAYOUT_IMAGE_LENGTH > CVT_SDF_LINE, "an image holds the bytes the formatter looks at");

struct Run {
  const char* table_name;
  const char* out_name;
  const char* option;
  DbTable table;
  // The table was opened for reading only (its file refused write access):
  // it is closed without a header rewrite.
  bool read_only;
  OutStream out;
  // The records of one read, whole (flag byte and image).
  unsigned char batch[CVT_READ_BATCH * LAYOUT_RECORD_LENGTH];
  // The bytes of out.buf from here on are queued but not yet echoed.
  size_t echo_from;
  // A line with a line-feed byte, and room for the CR LF of its echo.
  char line[CVT_LINE_MAX + 3];
};

// An argument as shown inside a Shift-JIS message: converted from the
// locale's codeset, or the bytes as given when that is impossible.
std::string shown(const char* arg) {
  std::string sjis;
  if (locale_to_sjis(arg, std::strlen(arg), &sjis)) return sjis;
  return arg;
}

// printf into a string of whatever length the arguments need.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

void write_text(const std::string& s) { host_console_write(s.data(), s.size()); }

// End the run with status: whatever is still open is closed as an ordinary
// program exit would (the output flushed, the table's file closed without a
// header rewrite), and the console is flushed and set to standard output
// again.
int finish(Run* r, int status) {
  if (db_is_open(&r->table)) {
    host_file_close(db_fd(&r->table));
    r->table = DbTable{};
  }
  if (r->out.fd >= 0) out_close(&r->out);
  host_console_to_error(false);
  host_console_flush();
  return status;
}

// A failure is reported on standard error, so that it is seen when standard
// output goes to a file.
void begin_failure() { host_console_to_error(true); }

// The output file made by this run, into which nothing was written, is
// removed: by the identity of its descriptor, so a file that another process
// put at that name meanwhile stays.
void remove_empty_output(Run* r) {
  if (r->out.fd >= 0) host_remove_own(r->out_name, r->out.fd);
}

// Open the table for reading and writing as the engine does, under a shared
// lock for as long as it is open (a table that another program is writing,
// which holds the exclusive lock, is not read and fails like a table that
// cannot be opened); when the file refuses write access (a read-only file or
// file system), for reading only.  Nothing is written to a table opened so:
// a header of day 0 stays as it is.  A journal that a stopped job left beside
// it is settled first (db/settle.h), as every program of the suite does; one
// that this program cannot settle fails like a table that cannot be opened.
int open_table(Run* r) {
  DbLockOutcome lock;
  int fd = db_lock_table(r->table_name, HOST_OPEN_WRITING, HOST_LOCK_SHARED, 0, &lock);
  if (fd < 0 && lock.lock == HOST_LOCK_FAILED && !lock.unsettled &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = db_lock_table(r->table_name, HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &lock);
    r->read_only = fd >= 0;
  }
  if (fd < 0) return DB_ERR_OPEN;
  const int result = db_open_fd(fd, &r->table);
  if (result != DB_OK) {
    host_file_close(fd);
    r->read_only = false;
  }
  return result;
}

// Step 13: close the table; one opened for reading only is closed as it is.
int close_table(Run* r) {
  if (!r->read_only) return db_close(&r->table);
  const int closed = host_file_close(db_fd(&r->table));
  r->table = DbTable{};
  return closed == 0 ? DB_OK : DB_ERR_IO;
}

int fail_with_usage(Run* r, const std::string& message) {
  begin_failure();
  cvt_color(12);
  write_text(message);
  cvt_usage();
  return finish(r, 1);
}

// The output did not reach the file whole: report it and end.  No command
// processor is started here: there is nothing useful it could run.
int fail_write(Run* r) {
  begin_failure();
  cvt_color(12);
  cvt_puts("ファイル書き込みエラー\r\n");
  if (r->out.fd >= 0) out_close(&r->out);
  cvt_usage();
  return finish(r, 1);
}

enum ExportEnd { EXPORT_DONE, EXPORT_READ_FAILED, EXPORT_WRITE_FAILED };

// Hand the lines queued in the output buffer since the last echo to the
// console, as one write.  Why the file's bytes serve as the echo: a line
// without a line-feed byte reaches the file as it is followed by CR LF,
// which is what the console is given for it.
void echo_queued(Run* r) {
  if (r->out.used > r->echo_from) host_console_write(r->out.buf + r->echo_from, r->out.used - r->echo_from);
  r->echo_from = r->out.used;
}

// Room a line needs in the output buffer: every byte a line feed that
// becomes CR LF, the CR LF after it and the zero byte the formatter adds.
constexpr size_t LINE_ROOM = 2 * CVT_LINE_MAX + 3;

// Queue the line of one record image (its first CVT_SDF_LINE + 1 bytes are
// looked at) for the file and for its echo.  When the buffer has no room
// for it, the lines queued so far are echoed and written first; false when
// that write fails (the line is then neither queued nor echoed).
bool put_record(Run* r, int mode, const char* image) {
  OutStream* s = &r->out;
  if (out_room(s) < LINE_ROOM) {
    echo_queued(r);
    r->echo_from = 0;
    if (out_flush(s) != 0 || out_error(s)) return false;
  }
  char* at = out_tail(s);
  const bool plain = cvt_plain_image(image);
  const int len = plain ? cvt_format_plain(image, mode, at) : cvt_format_record(image, mode, at);
  if (plain || std::memchr(at, '\n', static_cast<size_t>(len)) == nullptr) {
    at[len] = '\r';
    at[len + 1] = '\n';
    out_took(s, static_cast<size_t>(len) + 2);
    return true;
  }
  // A line-feed byte inside the line: the file takes it as CR LF, the echo
  // as it stands, so this line is echoed by itself.
  echo_queued(r);
  std::memcpy(r->line, at, static_cast<size_t>(len));
  out_write(s, r->line, static_cast<size_t>(len));
  out_putc(s, '\n');
  r->line[len] = '\r';
  r->line[len + 1] = '\n';
  host_console_write(r->line, static_cast<size_t>(len) + 2);
  r->echo_from = s->used;
  return true;
}

// Write records 3 to the count to the output and the console, the records
// read a batch at a time.  Stops at a failed read (reported here) and at the
// first write of the output file that fails (reported by the caller): no
// later line is written or echoed.  A read that ends early (the file's data
// ends before the count) gives the records it holds whole first.  Why no
// record failure (J): every record asked for lies within the count.
ExportEnd export_records(Run* r, int mode, int32_t count) {
  r->echo_from = r->out.used;
  const size_t length = static_cast<size_t>(LAYOUT_RECORD_LENGTH);
  // Why 64 bits: a count of 2^31 - 1 ends the loop instead of wrapping.
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= count;) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(CVT_READ_BATCH, count - first + 1));
    const int32_t got = db_read_images(&r->table, static_cast<int32_t>(first), r->batch, want);
    for (int32_t k = 0; k < got; ++k) {
      // The image follows the record's flag byte.
      if (!put_record(r, mode, reinterpret_cast<const char*>(r->batch) + static_cast<size_t>(k) * length + 1)) {
        return EXPORT_WRITE_FAILED;
      }
    }
    if (got != want) {
      echo_queued(r);
      begin_failure();
      cvt_puts(DB_FILE_ERROR_WORDS "\r\n");  // I
      return EXPORT_READ_FAILED;
    }
    first += got;
  }
  echo_queued(r);
  return EXPORT_DONE;
}

void show_version_or_help(int info) {
  if (info == PROGRAM_INFO_VERSION) {
    host_print_version("PELMOTXT");
  } else {
    cvt_usage_text();
    host_console_flush();
  }
}

}  // namespace

int cvt_run(int argc, char** argv) {
  static Run run;
  Run* r = &run;
  r->table = DbTable{};
  r->read_only = false;
  r->out.fd = -1;
  r->out.error = 0;
  r->out.used = 0;

  const int info = host_program_info(argc, argv);
  if (info != PROGRAM_INFO_NONE) {
    show_version_or_help(info);
    return 0;
  }
  cvt_color(7);
  if (argc != 4) return fail_with_usage(r, "書式が間違っています\r\n");  // A
  r->table_name = argv[1];
  r->out_name = argv[2];
  r->option = argv[3];
  if (std::strcmp(r->table_name, r->out_name) == 0)
    return fail_with_usage(r, "入・出力ファイル名称が同名です\r\n");  // B
  if (open_table(r) != DB_OK) {
    r->table = DbTable{};
    return fail_with_usage(r, format("ファイル %s がオープンできません\r\n", shown(r->table_name).c_str()));  // C
  }
  // Why no open: opening a FIFO or a device could wait or act; a name that
  // holds anything at all is taken to exist.
  if (host_path_exists(r->out_name)) {
    return fail_with_usage(r, format("出力ファイル %s がすでに存在します\r\n", shown(r->out_name).c_str()));  // D
  }
  // The create is exclusive: a file that appeared since the probe stays
  // untouched and gives this failure too.
  if (out_create_new(&r->out, r->out_name) != 0) {
    return fail_with_usage(r, format("書き出しファイル %s がオープン出来ません\r\n", shown(r->out_name).c_str()));  // E
  }
  int mode = cvt_select_mode(r->option);
  if (mode == CVT_MODE_NONE) {  // F
    remove_empty_output(r);
    begin_failure();
    cvt_usage();
    return finish(r, 1);
  }
  if (db_reclen(&r->table) != LAYOUT_RECORD_LENGTH) {  // G
    remove_empty_output(r);
    begin_failure();
    write_text(format("%s のレコード構造が読めません\r\n", shown(r->table_name).c_str()));
    return finish(r, 1);
  }
  int32_t count = db_reccount(&r->table);
  if (count < LAYOUT_FIRST_FILE_RECORD) {  // H
    remove_empty_output(r);
    begin_failure();
    write_text(format("%s には　レコードがありません\r\n", shown(r->table_name).c_str()));
    return finish(r, 1);
  }
  cvt_color(15);
  const ExportEnd end = export_records(r, mode, count);
  if (end == EXPORT_READ_FAILED) return finish(r, 1);    // I, J
  if (end == EXPORT_WRITE_FAILED) return fail_write(r);  // L, at once
  if (close_table(r) != DB_OK) {                         // K
    begin_failure();
    write_text(format("%s をクローズ出来ません\r\n", shown(r->table_name).c_str()));
    return finish(r, 1);
  }
  out_putc(&r->out, static_cast<char>(EOF_MARK));
  // L: every byte must be in the file before success is reported, so the
  // stream is flushed and closed here and a failing close counts as well.
  if (out_flush(&r->out) != 0 || out_error(&r->out)) return fail_write(r);
  if (out_close(&r->out) != 0) return fail_write(r);
  cvt_color(7);
  write_text(format("%s から %s へ %s 形式でデーター変換しました\r\n", shown(r->table_name).c_str(),
                    shown(r->out_name).c_str(), shown(r->option).c_str()));
  return finish(r, 0);
}
