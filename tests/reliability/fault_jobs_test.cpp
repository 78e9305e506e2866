// The four maintenance jobs under every single file fault of a clean run:
// each fault gives what the job's failure table says (its message box, its
// result text, or the record failure rule's exit with status 1), nothing
// crashes, and the files are left as that table says: the source of a copy
// byte for byte, every record a pack was to keep, a create as far as it got,
// a delete-all's old database as it was (the new one replaces it only whole).
//
// Each faulted run happens in a child process (the record failure rule ends
// the process), so these are death tests batched by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "maint/jobs.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace {

// What a run is to end with.
enum Want {
  BOX2,         // message box code 2, result 0
  BOX4,         // message box code 4, result 0
  BOX7,         // message box code 7, result 0
  FILE_ERROR,   // "ファイルエラー\n" on standard output, exit status 1
  DONE,         // result 1 with the job's completion text
  PACK_FAILED,  // result 1 with "レコードの削除が出来ませんでした"
  DONE_AFTER_READ_ERROR,  // "ファイルエラー\n" printed, the job went on to result 1
  LOOP_FAULT,   // a copy fault inside the record loop: box 7, or the rule's exit
                // for a failed source read, or (a read that ends early) result 1
};

const char* want_name(Want w) {
  static const char* const names[] = {"box 2", "box 4", "box 7", "file error exit", "done",
                                      "pack failed", "done after a read error", "copy loop fault"};
  return names[w];
}

// One stretch of calls of one kind and what a fault there leads to.  to = 0
// stands for the last call of the clean run.
struct Phase {
  FaultOp op;
  int from, to;
  Want want;
  int disk;  // the job's own name for the state its files are to be in
  const char* step;
};

struct Sweep {
  const char* name;
  int (*job)();
  KeyList keys;
  std::function<void()> prepare;    // the files before each run
  CallCounts calls;                 // the clean run's counts, as the phases assume
  std::vector<Phase> phases;
  // "" when the files are as `disk` says, else what is wrong.
  std::function<std::string(int disk, const FaultPoint&, const JobOutcome&)> check_disk;
  const char* done_text;            // Shift-JIS completion text
  int done_row;
};

const std::string FILE_ERROR_TEXT = u8s(u8"ファイルエラー\n");

std::string check_outcome(Want want, const Sweep& s, const FaultPoint& f, const JobOutcome& o) {
  auto box = [&](int code) -> std::string {
    if (!o.returned || o.result != 0 || o.boxes != 1 || o.code != code) return "wanted box " + std::to_string(code);
    return "";
  };
  auto row_shows = [&](int row, const char* text) {
    return o.rows[row].compare(2, std::string(text).size(), text) == 0;
  };
  switch (want) {
    case BOX2: return box(2);
    case BOX4: return box(4);
    case BOX7: return box(7);
    case FILE_ERROR:
      if (o.returned || o.exit_status != 1 || o.out != FILE_ERROR_TEXT) return "wanted the file error exit";
      return "";
    case DONE:
    case DONE_AFTER_READ_ERROR:
      if (!o.returned || o.result != 1 || o.boxes != 0) return "wanted result 1 without a box";
      if (!row_shows(s.done_row, s.done_text)) return "the completion text is not shown";
      if (o.out != (want == DONE ? "" : FILE_ERROR_TEXT)) return "unexpected standard output";
      return "";
    case PACK_FAILED:
      if (!o.returned || o.result != 1 || o.boxes != 0) return "wanted result 1 without a box";
      if (!row_shows(15, "レコードの削除が出来ませんでした")) return "the pack failure is not shown";
      return "";
    case LOOP_FAULT: {
      bool read_kind = f.op == FAULT_READ || f.op == FAULT_SEEK;
      if (o.returned && o.result == 0 && o.boxes == 1 && o.code == 7) return "";
      if (read_kind && !o.returned && o.exit_status == 1 && o.out == FILE_ERROR_TEXT) return "";
      if (f.op == FAULT_READ && f.kind == FAULT_SHORT && o.returned && o.result == 1 && row_shows(17, s.done_text))
        return "";
      return "wanted box 7" + std::string(read_kind ? " or the file error exit" : "");
    }
  }
  return "unknown expectation";
}

const Phase* phase_of(const Sweep& s, const FaultPoint& f) {
  for (const Phase& p : s.phases) {
    int to = p.to == 0 ? s.calls.n[p.op] : p.to;
    if (p.op == f.op && f.nth >= p.from && f.nth <= to) return &p;
  }
  return nullptr;
}

void run_sweep(const Sweep& s, const std::string& dir) {
  s.prepare();
  fault_reset();
  ASSERT_EQ(run_job_here(s.job, s.keys, dir), 1) << s.name << ": the clean run completes";
  CallCounts clean = current_calls();
  fault_reset();
  for (int op = 0; op < FAULT_OP_COUNT; ++op) {
    ASSERT_EQ(clean.n[op], s.calls.n[op]) << s.name << ": calls of " << op_name(static_cast<FaultOp>(op))
                                          << " in a clean run, as the phase table assumes";
  }
  for (const FaultPoint& f : every_fault(clean)) {
    const Phase* p = phase_of(s, f);
    ASSERT_NE(p, nullptr) << s.name << ": no phase for " << describe(f);
    s.prepare();
    fault_reset();
    fault_arm(f.op, f.nth, f.kind);
    JobOutcome o = run_job_isolated(s.job, s.keys, dir);
    fault_reset();
    std::string wrong;
    if (o.signal) wrong = "the job crashed or waited for a key it was not given";
    if (wrong.empty()) wrong = check_outcome(p->want, s, f, o);
    if (wrong.empty()) wrong = s.check_disk(p->disk, f, o);
    EXPECT_EQ(wrong, "") << s.name << ", " << describe(f) << " (" << p->step << ", expected " << want_name(p->want)
                         << "): " << describe(o);
    tally_fault(wrong.empty());
  }
}

bool is_prefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// Counted records of a table file that are, one by one, the records of want
// (the first `loose` of them compared by any of the alternatives given).
bool counted_prefix_of(const std::string& table_bytes, const std::vector<std::string>& want) {
  std::vector<std::string> have = file_records(table_bytes);
  if (have.size() > want.size()) return false;
  for (size_t i = 0; i < have.size(); ++i)
    if (have[i] != want[i]) return false;
  return true;
}

// The empty table and memo file the engines make today.
struct EmptyFiles {
  std::string table, memo;
};
EmptyFiles empty_files() {
  TempDir d;
  std::string t = d.file("E.DBF");
  db_create(t.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS);
  std::string m = d.file("E.DBT");
  dbt_create(m.c_str());
  return {read_file_bytes(t), read_file_bytes(m)};
}

std::string caption_image(const char* const captions[5]) {
  const char* values[LAYOUT_FIELD_COUNT] = {"", "", "", "", captions[0], captions[1], captions[2], captions[3],
                                            captions[4], ""};
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  return " " + std::string(image, LAYOUT_IMAGE_LENGTH);
}

// ---- create ---------------------------------------------------------------

enum CreateDisk { C_TABLE_PART, C_EMPTY_TABLE, C_BOTH_EMPTY, C_CAPTION_ONLY, C_AS_FAR_AS_WRITTEN, C_COMPLETE };

TEST(FaultJobs, CreateUnderEverySingleFault) {
  TempDir dir;
  const std::string table = dir.file("NEW.DBF"), memo = dir.file("NEW.DBT");
  const EmptyFiles empty = empty_files();
  Sweep s;
  s.name = "create";
  s.job = maint_create;
  s.keys = line_keys(table) + byte_keys("yk");
  s.prepare = [&] {
    std::remove(table.c_str());
    std::remove(memo.c_str());
  };
  // Each file is made and kept open through the descriptor it was made
  // with: two opens and the two closes at the end.
  s.calls.n[FAULT_OPEN] = 2, s.calls.n[FAULT_READ] = 4, s.calls.n[FAULT_WRITE] = 26;
  s.calls.n[FAULT_SEEK] = 12, s.calls.n[FAULT_CUT] = 1, s.calls.n[FAULT_CLOSE] = 2;
  s.phases = {
      {FAULT_OPEN, 1, 1, BOX2, C_TABLE_PART, "create the table"},
      {FAULT_SEEK, 1, 1, BOX2, C_TABLE_PART, "create the table"},
      {FAULT_WRITE, 1, 12, BOX2, C_TABLE_PART, "create the table"},
      {FAULT_OPEN, 2, 2, BOX4, C_EMPTY_TABLE, "create the memo file"},
      {FAULT_SEEK, 2, 2, BOX4, C_EMPTY_TABLE, "create the memo file"},
      {FAULT_WRITE, 13, 14, BOX4, C_EMPTY_TABLE, "create the memo file"},
      {FAULT_SEEK, 3, 3, BOX2, C_BOTH_EMPTY, "read the new table's header"},
      {FAULT_READ, 1, 1, BOX2, C_BOTH_EMPTY, "read the new table's header"},
      {FAULT_SEEK, 4, 4, BOX4, C_BOTH_EMPTY, "read the new memo file's header"},
      {FAULT_READ, 2, 2, BOX4, C_BOTH_EMPTY, "read the new memo file's header"},
      {FAULT_SEEK, 5, 7, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the caption record"},
      {FAULT_WRITE, 15, 18, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the caption record"},
      {FAULT_READ, 3, 3, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the caption record"},
      {FAULT_SEEK, 8, 9, BOX4, C_CAPTION_ONLY, "store the help text"},
      {FAULT_WRITE, 19, 22, BOX4, C_CAPTION_ONLY, "store the help text"},
      {FAULT_CUT, 1, 1, BOX4, C_CAPTION_ONLY, "store the help text"},
      {FAULT_SEEK, 10, 12, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the help record"},
      {FAULT_WRITE, 23, 26, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the help record"},
      {FAULT_READ, 4, 4, FILE_ERROR, C_AS_FAR_AS_WRITTEN, "append the help record"},
      {FAULT_CLOSE, 1, 2, DONE, C_COMPLETE, "close both files (results not looked at)"},
  };
  s.done_text = "指定データーベースファイルの作成を完了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_create, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(table), full_memo = read_file_bytes(memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 2u);

  s.check_disk = [&](int disk, const FaultPoint&, const JobOutcome&) -> std::string {
    bool has_table = host_path_exists(table.c_str()), has_memo = host_path_exists(memo.c_str());
    std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    switch (disk) {
      case C_TABLE_PART:
        if (has_memo) return "a memo file was made";
        if (has_table && !is_prefix(t, empty.table)) return "the table is not the start of an empty table";
        return "";
      case C_EMPTY_TABLE:
        if (t != empty.table) return "the table is not the empty table";
        if (has_memo && !is_prefix(m, empty.memo)) return "the memo file is not the start of an empty one";
        return "";
      case C_BOTH_EMPTY:
        return t == empty.table && m == empty.memo ? "" : "the two new files are not both empty";
      case C_CAPTION_ONLY:
        return file_records(t) == std::vector<std::string>{full_records[0]} ? "" : "the table does not hold the caption record alone";
      case C_AS_FAR_AS_WRITTEN:
        return counted_prefix_of(t, full_records) ? "" : "the table counts a record that is not the one written";
      case C_COMPLETE:
        return t == full_table && m == full_memo ? "" : "the database is not complete";
    }
    return "unknown disk state";
  };
  run_sweep(s, dir.path);
}

// ---- remove marked (pack) ------------------------------------------------------

enum RemoveDisk { R_UNCHANGED, R_KEPT, R_PACKED };

TEST(FaultJobs, RemoveMarkedUnderEverySingleFault) {
  TempDir dir;
  const std::string table = dir.file("SRC.DBF"), memo = dir.file("SRC.DBT");
  // 32 records, every fourth file record marked: moves in two batches.
  ASSERT_EQ(sample_build_generated(table.c_str(), 30, 4, SAMPLE_MEMO_MIXED, 5), 0);
  const std::string table_before = read_file_bytes(table), memo_before = read_file_bytes(memo);
  std::vector<std::string> to_keep, marked;
  for (const std::string& r : file_records(table_before)) (r[0] == ' ' ? to_keep : marked).push_back(r.substr(1));
  for (std::string& r : to_keep) r = " " + r;
  ASSERT_LT(to_keep.size(), file_records(table_before).size());

  Sweep s;
  s.name = "remove marked";
  s.job = maint_remove_marked;
  s.keys = line_keys(table) + byte_keys("yk");
  s.prepare = [&] {
    write_file_bytes(table, table_before);
    write_file_bytes(memo, memo_before);
  };
  s.calls.n[FAULT_OPEN] = 2, s.calls.n[FAULT_READ] = 67, s.calls.n[FAULT_WRITE] = 22;
  s.calls.n[FAULT_SEEK] = 58, s.calls.n[FAULT_CUT] = 1, s.calls.n[FAULT_CLOSE] = 2;
  s.phases = {
      {FAULT_OPEN, 1, 1, BOX2, R_UNCHANGED, "open the table"},
      {FAULT_SEEK, 1, 1, BOX2, R_UNCHANGED, "open the table"},
      {FAULT_READ, 1, 1, BOX2, R_UNCHANGED, "open the table"},
      {FAULT_OPEN, 2, 2, BOX4, R_UNCHANGED, "open the memo file"},
      {FAULT_SEEK, 2, 2, BOX4, R_UNCHANGED, "open the memo file"},
      {FAULT_READ, 2, 2, BOX4, R_UNCHANGED, "open the memo file"},
      {FAULT_SEEK, 3, 3, PACK_FAILED, R_UNCHANGED, "learn that the table holds every record it counts"},
      {FAULT_READ, 3, 0, PACK_FAILED, R_KEPT, "pack"},
      {FAULT_SEEK, 4, 0, PACK_FAILED, R_KEPT, "pack"},
      {FAULT_WRITE, 1, 0, PACK_FAILED, R_KEPT, "pack"},
      {FAULT_CUT, 1, 1, PACK_FAILED, R_KEPT, "pack"},
      {FAULT_CLOSE, 1, 2, DONE, R_PACKED, "close both files (results not looked at)"},
  };
  s.done_text = "レコードの削除作業を終了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_remove_marked, s.keys, dir.path), 1);
  const std::string packed = read_file_bytes(table);
  ASSERT_EQ(file_records(packed), to_keep);

  s.check_disk = [&](int disk, const FaultPoint& f, const JobOutcome&) -> std::string {
    std::string t = read_file_bytes(table);
    if (read_file_bytes(memo) != memo_before) return "the memo file changed";
    switch (disk) {
      case R_UNCHANGED: return t == table_before ? "" : "the table changed";
      case R_KEPT: {
        std::vector<std::string> have = file_records(t);
        int lost = first_missing(to_keep, have);
        if (lost >= 0) return "record to keep no. " + std::to_string(lost + 1) + " is no longer counted";
        // A write that failed outright wrote nothing, so no marked record may
        // have come back behind an active flag.  (One cut short can leave a
        // half-written record; that is what a short write does.)
        if (f.kind == FAULT_ERROR)
          for (const std::string& r : have)
            if (r[0] == ' ' && std::find(marked.begin(), marked.end(), r.substr(1)) != marked.end())
              return "a deletion-marked record counts as active";
        return "";
      }
      case R_PACKED: return t == packed ? "" : "the table is not packed";
    }
    return "unknown disk state";
  };
  run_sweep(s, dir.path);
}

// ---- delete all --------------------------------------------------------------

enum DeleteDisk {
  D_UNCHANGED,       // both files as they were
  D_COMPLETE,
  D_BLANK_CAPTIONS,  // complete, but record 1 with blank captions
};

TEST(FaultJobs, DeleteAllUnderEverySingleFault) {
  TempDir dir;
  const std::string table = dir.file("SRC.DBF"), memo = dir.file("SRC.DBT");
  SampleDb db = sample_generate(20, 3, SAMPLE_MEMO_MIXED, 9);
  const char* const captions[5] = {"作者", "Version", "ｼﾞｬﾝﾙ", "", "最後の見出し"};
  for (int i = 0; i < 5; ++i) db.captions[i] = captions[i];
  ASSERT_EQ(sample_build(table.c_str(), db), 0);
  const std::string table_before = read_file_bytes(table), memo_before = read_file_bytes(memo);
  const std::string default_caption_record = caption_image(LAYOUT_CAPTIONS);
  const char* const blank[5] = {"", "", "", "", ""};
  const std::string blank_caption_record = caption_image(blank);

  Sweep s;
  s.name = "delete all";
  s.job = maint_delete_all;
  s.keys = line_keys(table) + byte_keys("yk");
  s.prepare = [&] {
    write_file_bytes(table, table_before);
    write_file_bytes(memo, memo_before);
  };
  // After Yes both new files are made beside the old ones and written
  // through the descriptors they were made with; only when both are whole
  // are they renamed over the old ones.  So every fault after Yes leaves the
  // old database as it was.
  s.calls.n[FAULT_OPEN] = 5, s.calls.n[FAULT_READ] = 8, s.calls.n[FAULT_WRITE] = 27;
  s.calls.n[FAULT_SEEK] = 16, s.calls.n[FAULT_CUT] = 1, s.calls.n[FAULT_CLOSE] = 5;
  s.phases = {
      {FAULT_OPEN, 1, 1, BOX2, D_UNCHANGED, "open the table"},
      {FAULT_SEEK, 1, 1, BOX2, D_UNCHANGED, "open the table"},
      {FAULT_READ, 1, 1, BOX2, D_UNCHANGED, "open the table"},
      {FAULT_OPEN, 2, 2, BOX4, D_UNCHANGED, "open the memo file"},
      {FAULT_SEEK, 2, 2, BOX4, D_UNCHANGED, "open the memo file"},
      {FAULT_READ, 2, 2, BOX4, D_UNCHANGED, "open the memo file"},
      {FAULT_SEEK, 3, 3, DONE_AFTER_READ_ERROR, D_BLANK_CAPTIONS, "keep the captions"},
      {FAULT_READ, 3, 4, DONE_AFTER_READ_ERROR, D_BLANK_CAPTIONS, "keep the captions"},
      {FAULT_CLOSE, 1, 2, DONE, D_COMPLETE, "close before the question (results not looked at)"},
      {FAULT_OPEN, 3, 3, BOX2, D_UNCHANGED, "lock the old table again"},
      {FAULT_OPEN, 4, 4, BOX2, D_UNCHANGED, "make the new table"},
      {FAULT_SEEK, 4, 5, BOX2, D_UNCHANGED, "make the new table"},
      {FAULT_WRITE, 1, 12, BOX2, D_UNCHANGED, "make the new table"},
      {FAULT_READ, 5, 5, BOX2, D_UNCHANGED, "make the new table"},
      {FAULT_OPEN, 5, 5, BOX4, D_UNCHANGED, "make the new memo file"},
      {FAULT_SEEK, 6, 7, BOX4, D_UNCHANGED, "make the new memo file"},
      {FAULT_WRITE, 13, 14, BOX4, D_UNCHANGED, "make the new memo file"},
      {FAULT_READ, 6, 6, BOX4, D_UNCHANGED, "make the new memo file"},
      {FAULT_SEEK, 8, 11, FILE_ERROR, D_UNCHANGED, "append record 1, put the captions back"},
      {FAULT_WRITE, 15, 19, FILE_ERROR, D_UNCHANGED, "append record 1, put the captions back"},
      {FAULT_READ, 7, 7, FILE_ERROR, D_UNCHANGED, "append record 1"},
      {FAULT_SEEK, 12, 13, BOX4, D_UNCHANGED, "store the help text"},
      {FAULT_WRITE, 20, 23, BOX4, D_UNCHANGED, "store the help text"},
      {FAULT_CUT, 1, 1, BOX4, D_UNCHANGED, "store the help text"},
      {FAULT_SEEK, 14, 16, FILE_ERROR, D_UNCHANGED, "append the help record"},
      {FAULT_WRITE, 24, 27, FILE_ERROR, D_UNCHANGED, "append the help record"},
      {FAULT_READ, 8, 8, FILE_ERROR, D_UNCHANGED, "append the help record"},
      {FAULT_CLOSE, 3, 4, DONE, D_COMPLETE, "close both new files (results not looked at)"},
      {FAULT_CLOSE, 5, 5, DONE, D_COMPLETE, "let go of the old table (result not looked at)"},
  };
  s.done_text = "レコードの全削除作業を終了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_delete_all, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(table), full_memo = read_file_bytes(memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 2u);
  ASSERT_NE(full_records[0], default_caption_record) << "the kept captions differ from the default ones";

  s.check_disk = [&](int disk, const FaultPoint&, const JobOutcome&) -> std::string {
    std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file();
    if (entries != 2) return "a file is left beside the table and its memo file";
    switch (disk) {
      case D_UNCHANGED: return t == table_before && m == memo_before ? "" : "the database changed";
      case D_COMPLETE: return t == full_table && m == full_memo ? "" : "the database is not complete";
      case D_BLANK_CAPTIONS:
        return file_records(t) == std::vector<std::string>{blank_caption_record, full_records[1]} && m == full_memo
                   ? ""
                   : "record 1 does not carry blank captions after its failed read";
    }
    return "unknown disk state";
  };
  run_sweep(s, dir.path);
}

// ---- compacting copy ----------------------------------------------------------

enum CopyDisk { K_NO_TARGET_RECORDS, K_AS_FAR_AS_COPIED, K_COMPLETE };

TEST(FaultJobs, CopyCompactUnderEverySingleFault) {
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), source_memo = dir.file("SRC.DBT");
  const std::string target = dir.file("NEW.DBF"), target_memo = dir.file("NEW.DBT");
  const std::string work = dir.file("PELMO.$WK");
  SampleDb db;
  const char flags[] = {' ', '*', ' ', ' ', '*', ' '};
  const size_t sizes[] = {100, 700, 1100, 30, 520, 2000};  // texts of one to four blocks
  for (int i = 0; i < 6; ++i) {
    SampleRecord r;
    r.flag = flags[i];
    r.fields[0] = "F" + std::to_string(i) + ".TXT";
    r.fields[4] = "コメント" + std::to_string(i);
    for (size_t k = 0; k < sizes[i]; ++k) r.memo += static_cast<char>('a' + (k * 7 + i) % 26);
    db.records.push_back(r);
  }
  ASSERT_EQ(sample_build(source.c_str(), db), 0);
  const std::string source_before = read_file_bytes(source), memo_before = read_file_bytes(source_memo);
  const EmptyFiles empty = empty_files();

  Sweep s;
  s.name = "copy";
  s.job = maint_copy_compact;
  s.keys = line_keys(source) + line_keys(target) + byte_keys("yk");
  s.prepare = [&] {
    std::remove(target.c_str());
    std::remove(target_memo.c_str());
    std::remove(work.c_str());
  };
  // The target files are made new and kept open through the descriptors
  // they were made with (no second open by name).
  s.calls.n[FAULT_OPEN] = 7, s.calls.n[FAULT_READ] = 52, s.calls.n[FAULT_WRITE] = 72;
  s.calls.n[FAULT_SEEK] = 64, s.calls.n[FAULT_CUT] = 10, s.calls.n[FAULT_CLOSE] = 7;
  s.phases = {
      {FAULT_OPEN, 1, 1, BOX2, K_NO_TARGET_RECORDS, "test the source table"},
      {FAULT_SEEK, 1, 1, BOX2, K_NO_TARGET_RECORDS, "test the source table"},
      {FAULT_READ, 1, 1, BOX2, K_NO_TARGET_RECORDS, "test the source table"},
      {FAULT_OPEN, 2, 2, BOX4, K_NO_TARGET_RECORDS, "test the source memo file"},
      {FAULT_SEEK, 2, 2, BOX4, K_NO_TARGET_RECORDS, "test the source memo file"},
      {FAULT_READ, 2, 2, BOX4, K_NO_TARGET_RECORDS, "test the source memo file"},
      {FAULT_CLOSE, 1, 2, DONE, K_COMPLETE, "close the tested source (results not looked at)"},
      {FAULT_OPEN, 3, 3, BOX2, K_NO_TARGET_RECORDS, "create the target table"},
      {FAULT_SEEK, 3, 3, BOX2, K_NO_TARGET_RECORDS, "create the target table"},
      {FAULT_WRITE, 1, 12, BOX2, K_NO_TARGET_RECORDS, "create the target table"},
      {FAULT_OPEN, 4, 4, BOX4, K_NO_TARGET_RECORDS, "create the target memo file"},
      {FAULT_SEEK, 4, 4, BOX4, K_NO_TARGET_RECORDS, "create the target memo file"},
      {FAULT_WRITE, 13, 14, BOX4, K_NO_TARGET_RECORDS, "create the target memo file"},
      {FAULT_SEEK, 5, 5, BOX2, K_NO_TARGET_RECORDS, "read the target table's header"},
      {FAULT_READ, 3, 3, BOX2, K_NO_TARGET_RECORDS, "read the target table's header"},
      {FAULT_SEEK, 6, 6, BOX4, K_NO_TARGET_RECORDS, "read the target memo file's header"},
      {FAULT_READ, 4, 4, BOX4, K_NO_TARGET_RECORDS, "read the target memo file's header"},
      {FAULT_OPEN, 5, 5, BOX2, K_NO_TARGET_RECORDS, "open the source table"},
      {FAULT_SEEK, 7, 7, BOX2, K_NO_TARGET_RECORDS, "open the source table"},
      {FAULT_READ, 5, 5, BOX2, K_NO_TARGET_RECORDS, "open the source table"},
      {FAULT_OPEN, 6, 6, BOX4, K_NO_TARGET_RECORDS, "open the source memo file"},
      {FAULT_SEEK, 8, 8, BOX4, K_NO_TARGET_RECORDS, "open the source memo file"},
      {FAULT_READ, 6, 6, BOX4, K_NO_TARGET_RECORDS, "open the source memo file"},
      {FAULT_OPEN, 7, 7, BOX7, K_NO_TARGET_RECORDS, "open the work file"},
      {FAULT_SEEK, 9, 0, LOOP_FAULT, K_AS_FAR_AS_COPIED, "record loop"},
      {FAULT_READ, 7, 0, LOOP_FAULT, K_AS_FAR_AS_COPIED, "record loop"},
      {FAULT_WRITE, 15, 0, LOOP_FAULT, K_AS_FAR_AS_COPIED, "record loop"},
      {FAULT_CUT, 1, 0, LOOP_FAULT, K_AS_FAR_AS_COPIED, "record loop"},
      {FAULT_CLOSE, 3, 3, BOX7, K_COMPLETE, "close the work file"},
      {FAULT_CLOSE, 4, 7, DONE, K_COMPLETE, "close the four files (results not looked at)"},
  };
  s.done_text = "レコードの全コピー作業を終了しました";
  s.done_row = 17;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_copy_compact, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(target), full_memo = read_file_bytes(target_memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 6u) << "caption, help and the four unmarked file records";
  const LayoutField& list = LAYOUT_FIELD_AT[LAYOUT_FIELD_COUNT - 1];
  auto block_of = [&](const std::string& record) { return dbt_field_block(record.substr(1 + list.offset, list.width).c_str()); };
  auto text_at = [](const std::string& memo_bytes, int32_t block) {
    size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    if (block < 1 || at >= memo_bytes.size()) return std::string();
    size_t end = memo_bytes.find('\x1A', at);
    return memo_bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };

  s.check_disk = [&](int disk, const FaultPoint& f, const JobOutcome& o) -> std::string {
    if (read_file_bytes(source) != source_before) return "the source table changed";
    if (read_file_bytes(source_memo) != memo_before) return "the source memo file changed";
    std::string t = read_file_bytes(target), m = read_file_bytes(target_memo);
    if (disk == K_NO_TARGET_RECORDS) {
      if (!is_prefix(t, empty.table)) return "the target table is more than an empty table";
      return is_prefix(m, empty.memo) ? "" : "the target memo file is more than an empty one";
    }
    if (disk == K_COMPLETE) return t == full_table && m == full_memo ? "" : "the copy is not complete";
    // As far as copied: each record counted is the one the copy makes there,
    // and names a text of the target that is the source's text, or (after a
    // read that ended early) its beginning.
    std::vector<std::string> have = file_records(t);
    if (have.size() > full_records.size()) return "the target counts too many records";
    bool early_end_allowed = f.op == FAULT_READ && f.kind == FAULT_SHORT;
    for (size_t i = 0; i < have.size(); ++i) {
      size_t fixed = 1 + static_cast<size_t>(list.offset);
      if (have[i].compare(0, fixed, full_records[i], 0, fixed) != 0) return "record " + std::to_string(i + 1) + " differs";
      if (i == 0) continue;
      std::string got = text_at(m, block_of(have[i])), want = text_at(full_memo, block_of(full_records[i]));
      if (early_end_allowed ? !is_prefix(got, want) : got != want)
        return "record " + std::to_string(i + 1) + " names a text the target memo file does not hold";
    }
    if (o.returned && o.result == 1 && have.size() != full_records.size()) return "result 1 for an incomplete copy";
    return "";
  };
  run_sweep(s, dir.path);
}

}  // namespace
