// The four maintenance jobs under every single file fault a run can meet:
// the nth call of each operation failing (or, for reads and writes, cut
// short) for n = 1, 2, ... until the run no longer reaches it.  Each run is
// judged by how it ended, never by where its fault fell: it ends in one of
// the outcomes the job's failure table allows (its message box, its result
// text, or the record failure rule's exit with status 1), nothing crashes
// or waits for a key, and the files are as the table says for that outcome:
// the source of a copy byte for byte, every record a pack was to keep, a
// create as far as it got, a delete-all's old database as it was (the new
// one replaces it only whole).  Each sweep must also see every outcome its
// job can give.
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
#include "db/settle.h"
#include "db/table.h"
#include "host/file.h"
#include "maint/jobs.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace {

// How a run ended, as far as the job's failure tables tell them apart.
enum Outcome {
  BOX2,                   // message box code 2, result 0
  BOX4,                   // message box code 4, result 0
  BOX7,                   // message box code 7, result 0
  FILE_ERROR,             // "ファイルエラー\n" on standard output, exit status 1
  DONE,                   // result 1 with the job's completion text
  PACK_FAILED,            // result 1 with "レコードの削除が出来ませんでした"
  DONE_AFTER_READ_ERROR,  // "ファイルエラー\n" printed, the job went on to result 1
  OUTCOME_COUNT,
  NO_OUTCOME = OUTCOME_COUNT,  // none of these
};

const char* outcome_name(Outcome w) {
  static const char* const names[] = {"box 2",
                                      "box 4",
                                      "box 7",
                                      "file error exit",
                                      "done",
                                      "pack failed",
                                      "done after a read error",
                                      "none of the job's outcomes"};
  return names[w];
}

struct Sweep {
  const char* name;
  int (*job)();
  KeyList keys;
  std::function<void()> prepare;  // the files before each run
  // What a single file fault may lead to, by the job's failure table; the
  // sweep must see each of them.  A run whose fault does not fire must end
  // DONE.
  std::vector<Outcome> outcomes;
  // "" when the files are as the table says for a run that ended so, else
  // what is wrong.  fired is the fault that fired, or null for a clean run.
  std::function<std::string(Outcome, const FaultPoint* fired, const JobOutcome&)> check_disk;
  const char* done_text;  // Shift-JIS completion text
  int done_row;
};

const std::string FILE_ERROR_TEXT = u8s(u8"ファイルエラー\n");

bool is_read_kind(const FaultPoint* f) { return f && (f->op == FAULT_READ || f->op == FAULT_SEEK); }

Outcome outcome_of(const Sweep& s, const JobOutcome& o) {
  auto row_shows = [&](int row, const char* text) {
    return o.rows[row].compare(2, std::string(text).size(), text) == 0;
  };
  if (!o.returned) return o.exit_status == 1 && o.out == FILE_ERROR_TEXT ? FILE_ERROR : NO_OUTCOME;
  if (o.result == 0 && o.boxes == 1 && o.out.empty()) {
    if (o.code == 2) return BOX2;
    if (o.code == 4) return BOX4;
    if (o.code == 7) return BOX7;
    return NO_OUTCOME;
  }
  if (o.result != 1 || o.boxes != 0) return NO_OUTCOME;
  if (row_shows(s.done_row, s.done_text)) {
    if (o.out.empty()) return DONE;
    if (o.out == FILE_ERROR_TEXT) return DONE_AFTER_READ_ERROR;
    return NO_OUTCOME;
  }
  return row_shows(15, "レコードの削除が出来ませんでした") ? PACK_FAILED : NO_OUTCOME;
}

// What is wrong with a run (its end, then its files), or "".
std::string judge(const Sweep& s, const FaultPoint* fired, const JobOutcome& o, Outcome* ended) {
  *ended = NO_OUTCOME;
  if (o.signal) return "the job crashed or waited for a key it was not given";
  *ended = outcome_of(s, o);
  if (*ended == NO_OUTCOME) return "the run ended in none of the job's outcomes";
  if (!fired && *ended != DONE) return "a run whose armed fault never fired did not complete";
  if (std::find(s.outcomes.begin(), s.outcomes.end(), *ended) == s.outcomes.end())
    return std::string("no file fault of this job may lead to ") + outcome_name(*ended);
  return s.check_disk(*ended, fired, o);
}

void run_sweep(const Sweep& s, const std::string& dir) {
  s.prepare();
  fault_reset();
  ASSERT_EQ(run_job_here(s.job, s.keys, dir), 1) << s.name << ": the clean run completes";
  fault_reset();
  bool seen[OUTCOME_COUNT + 1] = {};
  int fired_runs = 0;
  const bool ended = sweep_every_fault([&](const FaultPoint& f) {
    s.prepare();
    fault_reset();
    fault_arm(f.op, f.nth, f.kind);
    const JobOutcome o = run_job_isolated(s.job, s.keys, dir);
    fault_reset();
    Outcome end = NO_OUTCOME;
    const std::string wrong = judge(s, o.fault_fired ? &f : nullptr, o, &end);
    EXPECT_EQ(wrong, "") << s.name << ", " << describe(f) << (o.fault_fired ? "" : " (never fired)") << ", ended "
                         << outcome_name(end) << ": " << describe(o);
    if (o.fault_fired) {
      seen[end] = true;
      ++fired_runs;
      tally_fault(wrong.empty());
    }
    return o.fault_fired;
  });
  EXPECT_TRUE(ended) << s.name << ": a fault still fired far past any call a run makes";
  for (Outcome w : s.outcomes) EXPECT_TRUE(seen[w]) << s.name << ": no fault led to " << outcome_name(w);
  std::printf("[ faults ] %s: %d single faults fired\n", s.name, fired_runs);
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
  const char* values[LAYOUT_FIELD_COUNT] = {"",          "",          "",          "",          captions[0],
                                            captions[1], captions[2], captions[3], captions[4], ""};
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  return " " + std::string(image, LAYOUT_IMAGE_LENGTH);
}

// ---- create ---------------------------------------------------------------

// The files are written in the order table, memo file, record 1, help text,
// record 2, and a failure leaves what was written so far.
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
  s.outcomes = {BOX2, BOX4, FILE_ERROR, DONE};
  s.done_text = "指定データーベースファイルの作成を完了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_create, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(table), full_memo = read_file_bytes(memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 2u);

  s.check_disk = [&](Outcome end, const FaultPoint*, const JobOutcome&) -> std::string {
    bool has_table = host_path_exists(table.c_str()), has_memo = host_path_exists(memo.c_str());
    std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    switch (end) {
      case BOX2:  // the table not made, or not read back
        if (has_table && !is_prefix(t, empty.table)) return "the table is more than the start of an empty table";
        if (has_memo && t != empty.table) return "a memo file was made beside an unfinished table";
        if (has_memo && !is_prefix(m, empty.memo)) return "the memo file is more than the start of an empty one";
        return "";
      case BOX4:  // the memo file not made or not read back, or the help text not stored
        if (file_records(t) == std::vector<std::string>{full_records[0]}) return "";
        if (t != empty.table) return "the table is neither the empty table nor the caption record alone";
        if (has_memo && !is_prefix(m, empty.memo)) return "the memo file is more than the start of an empty one";
        return "";
      case FILE_ERROR:  // a record not appended
        return counted_prefix_of(t, full_records) ? "" : "the table counts a record that is not the one written";
      case DONE: return t == full_table && m == full_memo ? "" : "the database is not complete";
      default: return "unexpected outcome";
    }
  };
  run_sweep(s, dir.path);
}

// ---- remove marked (pack) ------------------------------------------------------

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
  s.outcomes = {BOX2, BOX4, PACK_FAILED, DONE};
  s.done_text = "レコードの削除作業を終了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_remove_marked, s.keys, dir.path), 1);
  const std::string packed = read_file_bytes(table);
  ASSERT_EQ(file_records(packed), to_keep);

  s.check_disk = [&](Outcome end, const FaultPoint* f, const JobOutcome&) -> std::string {
    std::string t = read_file_bytes(table);
    if (read_file_bytes(memo) != memo_before) return "the memo file changed";
    switch (end) {
      case BOX2:  // the table or its memo file not opened
      case BOX4: return t == table_before ? "" : "the table changed";
      case PACK_FAILED: {
        std::vector<std::string> have = file_records(t);
        int lost = first_missing(to_keep, have);
        if (lost >= 0) return "record to keep no. " + std::to_string(lost + 1) + " is no longer counted";
        // A write that failed outright wrote nothing, so no marked record may
        // have come back behind an active flag.  (One cut short can leave a
        // half-written record; that is what a short write does.)
        if (f->kind == FAULT_ERROR)
          for (const std::string& r : have)
            if (r[0] == ' ' && std::find(marked.begin(), marked.end(), r.substr(1)) != marked.end())
              return "a deletion-marked record counts as active";
        return "";
      }
      case DONE: return t == packed ? "" : "the table is not packed";
      default: return "unexpected outcome";
    }
  };
  run_sweep(s, dir.path);
}

// ---- delete all --------------------------------------------------------------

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
    for (const char* left : {"SRC.DBF.journal", "SRC.DBF.replacing", "SRC.DBT.replacing"})
      std::filesystem::remove(dir.file(left));
  };
  // After Yes both new files are made beside the old ones and written
  // through the descriptors they were made with; only when both are whole
  // are they renamed over the old ones, through the database's journal.  So
  // every fault after Yes leaves the old database as it was, but for the
  // memo file's rename failing after the table's: that leaves the journal,
  // which the next program that opens the database settles.
  s.outcomes = {BOX2, BOX4, FILE_ERROR, DONE, DONE_AFTER_READ_ERROR};
  s.done_text = "レコードの全削除作業を終了しました";
  s.done_row = 15;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_delete_all, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(table), full_memo = read_file_bytes(memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 2u);
  ASSERT_NE(full_records[0], default_caption_record) << "the kept captions differ from the default ones";

  s.check_disk = [&](Outcome end, const FaultPoint* f, const JobOutcome&) -> std::string {
    std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    auto entries = [&] {
      size_t n = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.path)) n += e.is_regular_file();
      return n;
    };
    if (end == BOX4 && f && f->op == FAULT_RENAME && t == full_table && m == memo_before) {
      // The memo file's rename failed after the table's: the job says that
      // the memo file was not replaced, and leaves its journal and the new
      // memo file, so that the next program puts it beside the new table.
      if (entries() != 4) return "the journal and the new memo file are not left for the next program";
      if (db_settle(table.c_str(), 0, nullptr) != DB_SETTLE_DONE) return "the journal left is not settled";
      return read_file_bytes(table) == full_table && read_file_bytes(memo) == full_memo && entries() == 2
                 ? ""
                 : "the journal settled leaves no whole new database";
    }
    if (entries() != 2) return "a file is left beside the table and its memo file";
    switch (end) {
      case BOX4: return t == table_before && m == memo_before ? "" : "the database changed";
      case BOX2:
      case FILE_ERROR: return t == table_before && m == memo_before ? "" : "the database changed";
      case DONE: return t == full_table && m == full_memo ? "" : "the database is not complete";
      case DONE_AFTER_READ_ERROR:  // record 1 of the old table not read: its captions are not kept
        if (!is_read_kind(f)) return "a read error reported after a fault that was no read";
        return file_records(t) == std::vector<std::string>{blank_caption_record, full_records[1]} && m == full_memo
                   ? ""
                   : "record 1 does not carry blank captions after its failed read";
      default: return "unexpected outcome";
    }
  };
  run_sweep(s, dir.path);
}

// ---- compacting copy ----------------------------------------------------------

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
  // A source record that cannot be read ends the program (the file error
  // exit); any other failure of the copy's work shows box 7.
  s.outcomes = {BOX2, BOX4, BOX7, FILE_ERROR, DONE};
  s.done_text = "レコードの全コピー作業を終了しました";
  s.done_row = 17;

  s.prepare();
  ASSERT_EQ(run_job_here(maint_copy_compact, s.keys, dir.path), 1);
  const std::string full_table = read_file_bytes(target), full_memo = read_file_bytes(target_memo);
  const std::vector<std::string> full_records = file_records(full_table);
  ASSERT_EQ(full_records.size(), 6u) << "caption, help and the four unmarked file records";
  const LayoutField& list = LAYOUT_FIELD_AT[LAYOUT_FIELD_COUNT - 1];
  auto block_of = [&](const std::string& record) {
    return dbt_field_block(record.substr(1 + list.offset, list.width).c_str());
  };
  auto text_at = [](const std::string& memo_bytes, int32_t block) {
    size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    if (block < 1 || at >= memo_bytes.size()) return std::string();
    size_t end = memo_bytes.find('\x1A', at);
    return memo_bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };

  // Each record the target counts is the one the copy makes there, and
  // names a text of the target that is the source's text, or (after a read
  // that ended early) its beginning.
  auto as_far_as_copied = [&](const std::string& t, const std::string& m, bool early_end_allowed) -> std::string {
    std::vector<std::string> have = file_records(t);
    if (have.size() > full_records.size()) return "the target counts too many records";
    for (size_t i = 0; i < have.size(); ++i) {
      size_t fixed = 1 + static_cast<size_t>(list.offset);
      if (have[i].compare(0, fixed, full_records[i], 0, fixed) != 0)
        return "record " + std::to_string(i + 1) + " differs";
      if (i == 0) continue;
      std::string got = text_at(m, block_of(have[i])), want = text_at(full_memo, block_of(full_records[i]));
      if (early_end_allowed ? !is_prefix(got, want) : got != want)
        return "record " + std::to_string(i + 1) + " names a text the target memo file does not hold";
    }
    return "";
  };
  s.check_disk = [&](Outcome end, const FaultPoint* f, const JobOutcome&) -> std::string {
    if (read_file_bytes(source) != source_before) return "the source table changed";
    if (read_file_bytes(source_memo) != memo_before) return "the source memo file changed";
    std::string t = read_file_bytes(target), m = read_file_bytes(target_memo);
    const bool early_end_allowed = f && f->op == FAULT_READ && f->kind == FAULT_SHORT;
    switch (end) {
      case BOX2:  // a table or memo file not opened, or the target not made
      case BOX4:
        if (!is_prefix(t, empty.table)) return "the target table is more than an empty table";
        return is_prefix(m, empty.memo) ? "" : "the target memo file is more than an empty one";
      case FILE_ERROR:
        if (!is_read_kind(f)) return "the file error exit after a fault that was no read";
        return as_far_as_copied(t, m, early_end_allowed);
      case BOX7: return as_far_as_copied(t, m, early_end_allowed);
      case DONE:
        if (early_end_allowed) {
          // A text read that ends early ends that text; the copy goes on.
          if (file_records(t).size() != full_records.size()) return "result 1 for an incomplete copy";
          return as_far_as_copied(t, m, true);
        }
        return t == full_table && m == full_memo ? "" : "the copy is not complete";
      default: return "unexpected outcome";
    }
  };
  run_sweep(s, dir.path);
}

}  // namespace
