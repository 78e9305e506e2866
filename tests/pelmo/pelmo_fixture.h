// Databases for the pelmo tests: a small sound database with memo texts of
// several sizes, byte patches of its files, and runs of the built program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "tools/sample_db.h"

// Six file records (records 3 to 8), each with its memo text; record 4's
// text is longer than one block, record 6 is marked deleted.
SampleDb small_db();
// Append a file record to db: its fields from FILENAME on (the rest blank),
// its memo text and its deletion flag.
void add_record(SampleDb& db, const std::vector<std::string>& fields, const std::string& memo, char flag = ' ');
// Offsets in a table of the layout: record n's flag, and field f of record n.
int64_t flag_at(int64_t n);
int64_t field_at(int64_t n, int field);
// The memo block that record n of a table file's bytes names.
int32_t block_of(const std::string& table_bytes, int64_t n);
// Point record n of the table at a new memo text (Shift-JIS bytes) at the
// end of its memo file, with its end mark unless without_mark (then it runs
// to the end of the file); the memo file's next block follows it.
void put_memo_text(const std::string& dbf, int64_t n, const std::string& sjis, bool without_mark = false);
// Overwrite bytes of a file in place; append; cut.
void patch(const std::string& path, int64_t offset, const std::string& bytes);
void append(const std::string& path, const std::string& bytes);
void cut(const std::string& path, int64_t size);

// A file's bytes and the times that a write or a rewrite would change.
struct FileState {
  std::string bytes;
  struct timespec mtime, ctime;
};
FileState file_state(const std::string& path);
bool same_state(const FileState& a, const FileState& b);

// An export's text (CSV or JSON Lines) without its stamps: the column
// "stamp" and each row's stamp, for tests that look at the other values.
std::string unstamped(const std::string& text);

// Run the built program of that name in dir with arguments (a shell command
// line, quoted by the caller); standard output into *out, standard error
// into *err when given.  Returns the exit status, or -1 when it did not exit.
int run_program(const std::string& dir, const std::string& command, std::string* out, std::string* err = nullptr);
// run_program with a resource of the program (and of the shell that starts
// it) limited (setrlimit in the child): RLIMIT_AS to address_space bytes,
// so that a program whose memory grows with its input fails where it would
// take more, or RLIMIT_CPU to seconds of processor time, so that one whose
// work grows faster than its input is ended (SIGXCPU, -1).  Returns as
// run_program.
int run_program_limited(const std::string& dir, const std::string& command, int64_t address_space, std::string* out,
                        std::string* err = nullptr);
int run_program_cpu_limited(const std::string& dir, const std::string& command, int cpu_seconds, std::string* out,
                            std::string* err = nullptr);
// True in a build whose address sanitizer reserves more address space than
// any such limit allows (the limited runs are then left out).
bool address_space_is_sanitized();
