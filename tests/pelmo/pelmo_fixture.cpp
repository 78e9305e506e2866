/*
 * Builds sample databases in memory, edits table and memo files on disk, and runs the built
 * program on them. The edits read a whole file, change the bytes in memory and write the file
 * back, at offsets that flag_at and field_at derive from the layout. Program runs go through a
 * shell that sends output to two hidden files in the working directory, which are read back and
 * then removed so that a later listing of the directory does not show them. State snapshots taken
 * before and after a run tell whether it touched a file.
 */
#include "pelmo/pelmo_fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "db/layout.h"
#include "db/memo.h"

// fields may hold no more values than a record has, since the index is not checked.
void add_record(SampleDb& db, const std::vector<std::string>& fields, const std::string& memo, char flag) {
  SampleRecord r;
  for (size_t i = 0; i < fields.size(); ++i) r.fields[i] = fields[i];
  r.memo = memo;
  r.flag = flag;
  db.records.push_back(r);
}

SampleDb small_db() {
  SampleDb db;
  const char* names[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"};
  for (int i = 0; i < 6; ++i) {
    SampleRecord r;
    r.fields[0] = names[i];
    r.fields[1] = std::to_string(100 * (i + 1));
    r.fields[2] = "26-12-20";
    r.fields[3] = "11:30:00";
    r.fields[4] = "free text " + std::to_string(i);
    // Index i is file record i + 3, so the long text (705 bytes) belongs to record 4 and the mark
    // below to record 6.
    r.memo = i == 1 ? std::string(700, 'm') + "\r\nend" : "memo of record " + std::to_string(i + 3) + "\r\n";
    if (i == 3) r.flag = '*';
    db.records.push_back(r);
  }
  return db;
}

// Records count from 1. With a header of 353 bytes and records of 194, record 3 starts at 353 + 2
// * 194 = 741.
int64_t flag_at(int64_t n) { return LAYOUT_HEADER_LENGTH + (n - 1) * LAYOUT_RECORD_LENGTH; }
// The 1 steps over the flag byte, which the field offsets do not count.
int64_t field_at(int64_t n, int field) { return flag_at(n) + 1 + LAYOUT_FIELD_AT[field].offset; }

int32_t block_of(const std::string& table_bytes, int64_t n) {
  return dbt_field_block(table_bytes.c_str() + field_at(n, LAYOUT_FIELD_COUNT - 1));
}

void put_memo_text(const std::string& dbf, int64_t n, const std::string& sjis, bool without_mark) {
  const std::string dbt = dbf.substr(0, dbf.size() - 1) + (dbf.back() == 'f' ? "t" : "T");
  std::string memo = read_file_bytes(dbt);
  // The new text must start on a block boundary. With blocks of 512 bytes, a file of 1025 bytes is
  // padded to 1536 and the text becomes block 3.
  memo.resize((memo.size() + DBT_BLOCK - 1) / DBT_BLOCK * DBT_BLOCK, '\0');
  const std::string block = std::to_string(memo.size() / DBT_BLOCK);
  memo += without_mark ? sjis : sjis + "\x1A\x1A";
  const uint32_t next = static_cast<uint32_t>((memo.size() + DBT_BLOCK - 1) / DBT_BLOCK);
  // The next free block's number goes into the file's first four bytes, lowest byte first.
  for (int i = 0; i < 4; ++i) memo[static_cast<size_t>(i)] = static_cast<char>(next >> (8 * i));
  write_file_bytes(dbt, memo);
  // The pointer is right-aligned in its ten bytes, so the record keeps its length.
  patch(dbf, field_at(n, LAYOUT_SOURCELIST_FIELD), std::string(10 - block.size(), ' ') + block);
}

// Bytes that run past the end lengthen the file; an offset beyond the end throws.
void patch(const std::string& path, int64_t offset, const std::string& bytes) {
  std::string all = read_file_bytes(path);
  all.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  write_file_bytes(path, all);
}

void append(const std::string& path, const std::string& bytes) {
  write_file_bytes(path, read_file_bytes(path) + bytes);
}

void cut(const std::string& path, int64_t size) {
  write_file_bytes(path, read_file_bytes(path).substr(0, static_cast<size_t>(size)));
}

FileState file_state(const std::string& path) {
  FileState s{read_file_bytes(path), {}, {}};
  struct stat st {};
  stat(path.c_str(), &st);
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// The ctime also betrays a rewrite that put back the same bytes and set the old mtime again.
bool same_state(const FileState& a, const FileState& b) {
  return a.bytes == b.bytes && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
         a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

int run_with_limit(const std::string& dir, const std::string& command, int resource, int64_t value, std::string* out,
                   std::string* err) {
  const std::string out_file = dir + "/.run.out", err_file = dir + "/.run.err";
  const std::string line =
      "cd '" + dir + "' && exec " PELMO_BIN_DIR "/" + command + " >'" + out_file + "' 2>'" + err_file + "'";
  // The shell line uses exec, so a signal that ends the program reaches waitpid as a signal and
  // gives -1, not a shell's exit status.
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit {};
    // The hard limit is lowered too, so an unprivileged program cannot raise its soft limit again.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
    // _exit keeps the child from flushing the stdio buffers and running the exit handlers it
    // copied from the test process.
    if (setrlimit(resource, &limit) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (out) *out = slurp(out_file);
  if (err) *err = slurp(err_file);
  unlink(out_file.c_str());
  unlink(err_file.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_program_limited(const std::string& dir, const std::string& command, int64_t address_space, std::string* out,
                        std::string* err) {
  return run_with_limit(dir, command, RLIMIT_AS, address_space, out, err);
}

int run_program_cpu_limited(const std::string& dir, const std::string& command, int cpu_seconds, std::string* out,
                            std::string* err) {
  return run_with_limit(dir, command, RLIMIT_CPU, cpu_seconds, out, err);
}

bool address_space_is_sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

int run_program(const std::string& dir, const std::string& command, std::string* out, std::string* err) {
  const std::string out_file = dir + "/.run.out", err_file = dir + "/.run.err";
  const std::string line =
      "cd '" + dir + "' && " PELMO_BIN_DIR "/" + command + " >'" + out_file + "' 2>'" + err_file + "'";
  int status = std::system(line.c_str());
  if (out) *out = slurp(out_file);
  if (err) *err = slurp(err_file);
  unlink(out_file.c_str());
  unlink(err_file.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string unstamped(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    const size_t json = line.find(",\"stamp\":\"");
    if (line.rfind("record,stamp,", 0) == 0) {
      // Drops ",stamp" from the header row, leaving "record," and the other columns.
      line.erase(6, 6);
    } else if (json != std::string::npos && json + 19 < line.size() && line[json + 18] == '"') {
      // The 19 bytes are the 10 of the key with its opening quote, the eight letters and the
      // closing quote.
      line.erase(json, 19);
    } else {
      // A CSV row: its number, a comma, the stamp's eight letters, a comma.
      const size_t comma = line.find(',');
      // "3,bcdfghjk,A.TXT" becomes "3,A.TXT"; a line that fits no case, such as a later line of a
      // quoted value, passes unchanged.
      if (comma != std::string::npos && comma > 0 && line.find_first_not_of("0123456789") == comma &&
          line.size() > comma + 9 && line[comma + 9] == ',' &&
          line.find_first_not_of("bcdfghjkmnpqrstv", comma + 1) == comma + 9)
        line.erase(comma + 1, 9);
    }
    out += line;
  }
  return out;
}
