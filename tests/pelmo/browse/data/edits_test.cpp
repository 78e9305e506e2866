// Changes made with keys stay changes until a save, undone one action at a
// time; a save writes exactly their bytes through the record edits (the
// header's date aside), new memo texts first; undo before the save, or a
// quit without it, writes nothing; a record that another program changed
// between the browser's read and its save keeps that program's change, is
// not written, and shows both values; a table in use is not written at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "db/journal.h"
#include "host/fault.h"
#include "host/file_lock.h"
#include "host/file.h"
#include "pelmo/browse/browse_fixture.h"
#include "support/show_bytes.h"

namespace {

std::string field_bytes(const std::string& table, int64_t n, int field) {
  return table.substr(static_cast<size_t>(field_at(n, field)), static_cast<size_t>(LAYOUT_FIELD_AT[field].width));
}

std::string padded(const std::string& sjis, int field) {
  std::string s = sjis;
  s.resize(static_cast<size_t>(LAYOUT_FIELD_AT[field].width), ' ');
  return s;
}

// Move the grid's cursor to record rec and the current column to field.
void go(Browser* b, int32_t rec, int field) {
  ASSERT_TRUE(view_find_record(&b->st.view, rec, browse_page(b->st)));
  while (b->st.columns.current > field) b->key(BK_LEFT);
  while (b->st.columns.current < field) b->key(BK_RIGHT);
}

// Edit the current field: clear it, type utf8, Enter.
void edit(Browser* b, const std::string& utf8) {
  b->keys({'e', bk_ctrl('U')});
  b->type(utf8);
  b->key(13);
}

TEST(Edits, ASaveWritesExactlyTheChangesMade) {
  Browser b;
  age_header(b.dbf);
  const std::string before = read_file_bytes(b.dbf);
  go(&b, 4, 4);
  edit(&b, u8s(u8"新しい分類"));
  go(&b, 9, 0);
  edit(&b, u8s(u8"表ソ.TXT"));  // 表 and ソ end in the byte 5Ch
  b.key('d');                   // record 9 marked
  EXPECT_EQ(pending_count(b.st.pending), 2u);
  EXPECT_EQ(read_file_bytes(b.dbf), before) << "nothing is written before the save";
  b.key(bk_ctrl('S'));
  EXPECT_EQ(b.st.message, "2 records saved");
  const std::string after = read_file_bytes(b.dbf);
  EXPECT_TRUE(
      differ_only_in(before, after, {{1, 4}, field_range(4, 4), field_range(9, 0), {flag_at(9), flag_at(9) + 1}}));
  EXPECT_EQ(field_bytes(after, 4, 4), padded("新しい分類", 4));
  EXPECT_EQ(field_bytes(after, 9, 0), padded("表ソ.TXT", 0));
  EXPECT_EQ(after[flag_at(9)], '*');
  EXPECT_EQ(after.substr(1, 3), today_bytes());
  std::string out;
  EXPECT_EQ(run_program(b.dir.path, "pelmo show CAT.DBF 4", &out), 0);
  EXPECT_NE(out.find(u8s(u8"新しい分類")), std::string::npos) << out;
  EXPECT_EQ(run_program(b.dir.path, "pelmo check CAT.DBF", &out), 0) << out;
  EXPECT_EQ(pending_count(b.st.pending), 0u);
}

TEST(Edits, UndoAndAQuitWithoutSavingWriteNothing) {
  Browser b;
  const FileState before = file_state(b.dbf);
  go(&b, 3, 5);
  edit(&b, "X");
  b.key('d');
  edit(&b, "Y");  // the cursor went down to record 4
  EXPECT_EQ(pending_count(b.st.pending), 2u);
  b.key('u');
  EXPECT_EQ(pending_count(b.st.pending), 1u) << "one action undone";
  b.keys({'u', 'u'});
  EXPECT_EQ(pending_count(b.st.pending), 0u);
  b.key('u');
  EXPECT_EQ(b.st.message, "nothing to undo");
  b.key(bk_ctrl('S'));
  EXPECT_EQ(b.st.message, "nothing to save");
  // A change set back by hand to what the field held is no change.
  go(&b, 3, 5);
  edit(&b, u8s(u8"ロック"));
  EXPECT_EQ(pending_count(b.st.pending), 0u);
  edit(&b, "Z");
  EXPECT_EQ(b.key('q'), REQUEST_NONE) << "quit offers the save first";
  EXPECT_EQ(b.st.prompt.kind, PROMPT_QUIT);
  EXPECT_EQ(b.key('n'), REQUEST_QUIT);
  EXPECT_TRUE(same_state(file_state(b.dbf), before)) << "not a byte, not the time";
}

TEST(Edits, AValueThatDoesNotFitOrHasNoShiftJisFormIsRefusedOnTheSpot) {
  Browser b;
  go(&b, 3, 1);  // FILESIZE: 5 bytes
  b.keys({'e', bk_ctrl('U')});
  b.type(u8s(u8"12漢"));
  EXPECT_EQ(b.st.prompt.line.bytes, "12漢");
  b.type(u8s(u8"字"));
  EXPECT_EQ(b.st.prompt.line.bytes, "12漢") << "two more bytes do not fit in five";
  EXPECT_NE(b.st.prompt.refusal.find("holds 5 bytes"), std::string::npos) << b.st.prompt.refusal;
  EXPECT_TRUE(b.st.bell);
  b.key(BK_UNMAPPED);
  EXPECT_NE(b.st.prompt.refusal.find("no Shift-JIS form"), std::string::npos);
  b.key('3');
  EXPECT_EQ(b.st.prompt.line.bytes, "12漢3");
  EXPECT_NE(b.screen().find("5/5"), std::string::npos) << "the room shows in bytes";
  b.key(27);
  EXPECT_EQ(pending_count(b.st.pending), 0u) << "Esc leaves the field as it was";
}

// A size typed stands right-aligned, as pelmo set, add and scan place one;
// a size that reads as the stored one, spaces around aside, keeps the bytes
// it had (an old writer's left-aligned "534  " too) and is no change.
TEST(Edits, ASizeStandsRightAlignedUnlessItReadsAsTheStoredOne) {
  struct Case {
    const char* stored;
    const char* typed;  // as the edit line gives it: the field's width of bytes
    const char* now;
  } cases[] = {
      {"  534", "534  ", "  534"}, {"534  ", "534  ", "534  "}, {"534  ", " 534 ", "534  "},
      {"534  ", "12K  ", "  12K"}, {"  534", "1.2M ", " 1.2M"}, {"  534", "     ", "     "},
      {" 1.2K", "12345", "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " <- " + c.typed);
    unsigned char read[LAYOUT_RECORD_LENGTH];
    std::memset(read, ' ', sizeof read);
    std::memcpy(read + 1 + LAYOUT_FIELD_AT[1].offset, c.stored, 5);
    PendingEdits p;
    pending_begin(&p);
    pending_set_field(&p, 3, read, 1, c.typed);
    const PendingRecord* r = pending_find(p, 3);
    const std::string now = r ? std::string(reinterpret_cast<const char*>(r->now) + 1 + LAYOUT_FIELD_AT[1].offset, 5)
                              : std::string(c.stored);
    EXPECT_EQ(now, c.now);
    EXPECT_EQ(r != nullptr, std::string(c.now) != c.stored) << "a size that reads as it was is no change";
  }
  // Typed with keys and saved: the file holds it right-aligned.
  Browser b;
  go(&b, 3, 1);
  edit(&b, "12K");
  b.key(bk_ctrl('S'));
  EXPECT_EQ(field_bytes(read_file_bytes(b.dbf), 3, 1), "  12K");
}

TEST(Edits, OneFieldSetForEverySelectedRecordIsOneChange) {
  Browser b;
  go(&b, 3, 8);
  b.keys({' ', ' ', BK_DOWN, ' '});  // 3, 4 and 6 selected
  EXPECT_EQ(b.st.selected_count, 3);
  b.key('=');
  b.type(u8s(u8"要確認"));
  b.key(13);
  EXPECT_EQ(pending_count(b.st.pending), 3u);
  for (int32_t rec : {3, 4, 6}) {
    const PendingRecord* r = pending_find(b.st.pending, rec);
    ASSERT_NE(r, nullptr) << rec;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->now) + 1 + LAYOUT_FIELD_AT[8].offset, 30),
              padded("要確認", 8));
  }
  b.key('u');
  EXPECT_EQ(pending_count(b.st.pending), 0u) << "undone whole";
}

TEST(Edits, AMemoTextGivenInTheEditorIsStoredFirstAndPointedAt) {
  Browser b;
  std::string old_utf8;
  ASSERT_TRUE(browse_memo_for_editor(&b.st, 3, &old_utf8));
  EXPECT_EQ(old_utf8, u8s(u8"短いメモ。\n"));
  browse_memo_edited(&b.st, 3, old_utf8, u8s(u8"新しいメモ\n二行目\n"));
  const int32_t old_block = block_of(read_file_bytes(b.dbf), 3);
  b.key(bk_ctrl('S'));
  const std::string after = read_file_bytes(b.dbf);
  EXPECT_GT(block_of(after, 3), old_block);
  std::string out;
  EXPECT_EQ(run_program(b.dir.path, "pelmo memo CAT.DBF 3", &out), 0);
  EXPECT_EQ(out, u8s(u8"新しいメモ\n二行目\n"));
  EXPECT_EQ(run_program(b.dir.path, "pelmo check CAT.DBF", &out), 0) << out;
  // A text with a character Shift-JIS cannot hold is refused.
  browse_memo_edited(&b.st, 4, "", u8s(u8"絵文字 😀\n"));
  EXPECT_EQ(pending_count(b.st.pending), 0u);
  EXPECT_NE(b.st.message.find("line 1, column 5"), std::string::npos) << b.st.message;
}

// The editor's text keeps the codes of what it leaves alone: 髙 as NEC's
// EEE0h and ≒ as NEC row 13's 8790h stay, in the text as read and in a
// change not saved yet, where the conversion would write FBFCh and 81E0h.
TEST(Edits, AMemoTextFromTheEditorKeepsTheCodesItLeavesAlone) {
  Browser b;
  const std::string memo_file = b.dir.file("CAT.DBT");
  std::string memo_bytes = read_file_bytes(memo_file);
  const size_t at = memo_bytes.find("\x92\x5A\x82\xA2\x83\x81\x83\x82");  // 短いメモ
  ASSERT_NE(at, std::string::npos);
  patch(memo_file, static_cast<int64_t>(at), "\xEE\xE0\x87\x90");  // 髙≒
  std::string old_utf8;
  ASSERT_TRUE(browse_memo_for_editor(&b.st, 3, &old_utf8));
  ASSERT_EQ(old_utf8, u8s(u8"髙≒メモ。\n"));
  const std::string kept = "\xEE\xE0\x87\x90\x83\x81\x83\x82\x81\x42\r\n";
  browse_memo_edited(&b.st, 3, old_utf8, old_utf8 + "abc\n");
  const PendingRecord* change = pending_find(b.st.pending, 3);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(show(change->memo), show(kept + "abc\r\n"));
  // Edited again before a save: the change is the old text.
  ASSERT_TRUE(browse_memo_for_editor(&b.st, 3, &old_utf8));
  browse_memo_edited(&b.st, 3, old_utf8, u8s(u8"髙≒メモ。\nabd 髙\n"));
  EXPECT_EQ(show(pending_find(b.st.pending, 3)->memo), show(kept + "abd \xEE\xE0\r\n"));
}

// An editor that ends the last line on save gives a text without a final
// line end back with one: the text is unchanged, and no change is made.
// Where the old text ends with a line end, one more is a change.
TEST(Edits, AFinalLineEndTheEditorAddedIsNoChange) {
  Browser b;
  // Record 3's text without its final CR LF (the 1Ah ends it there).
  const std::string memo_file = b.dir.file("CAT.DBT");
  const std::string memo_bytes = read_file_bytes(memo_file);
  const size_t at = memo_bytes.find("\x81\x42\r\n\x1A");  // 。 CR LF
  ASSERT_NE(at, std::string::npos);
  patch(memo_file, static_cast<int64_t>(at + 2), "\x1A\x1A");
  struct Case {
    int32_t rec;
    std::string added;
    bool changes;
  } cases[] = {
      {3, "\n", false}, {3, "\r\n", false}, {5, "\n", false}, {3, "\n\n", true}, {4, "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rec) + " " + show(c.added));
    std::string old_utf8;
    ASSERT_TRUE(browse_memo_for_editor(&b.st, c.rec, &old_utf8));
    if (c.rec == 3) {
      ASSERT_EQ(old_utf8, u8s(u8"短いメモ。"));
    }
    browse_memo_edited(&b.st, c.rec, old_utf8, old_utf8 + c.added);
    const PendingRecord* change = pending_find(b.st.pending, c.rec);
    EXPECT_EQ(change != nullptr, c.changes);
    if (!c.changes) {
      EXPECT_EQ(b.st.message, "record " + std::to_string(c.rec) + ": the memo text is unchanged") << b.st.message;
    }
    if (change) pending_undo(&b.st.pending);
  }
}

// A save is one change: when it cannot be made (here its journal cannot be
// forced to the disk), no record is written and every change stays to be
// saved again.
TEST(Edits, ASaveThatFailsWritesNoRecordAndKeepsEveryChange) {
  Browser b;
  const std::string before = read_file_bytes(b.dbf), memo_before = read_file_bytes(b.dir.file("CAT.DBT"));
  go(&b, 4, 4);
  edit(&b, "first");
  go(&b, 9, 4);
  edit(&b, "second");
  browse_memo_edited(&b.st, 5, "", "a new text\n");
  const size_t pending = pending_count(b.st.pending);
  ASSERT_EQ(pending, 3u);
  fault_reset();
  // The syncs before the commit's pass: the memo text's, then the memo
  // file's; the journal's fails.
  fault_arm(FAULT_SYNC, 3);
  b.key(bk_ctrl('S'));
  fault_reset();
  EXPECT_EQ(read_file_bytes(b.dbf), before) << "a record was written";
  EXPECT_EQ(read_file_bytes(b.dir.file("CAT.DBT")), memo_before) << "the memo file was not cut back";
  EXPECT_EQ(pending_count(b.st.pending), pending) << "a change counts as saved";
  EXPECT_FALSE(host_path_exists((b.dbf + DB_JOURNAL_SUFFIX).c_str()));
  b.key(bk_ctrl('S'));
  EXPECT_NE(read_file_bytes(b.dbf), before) << "the changes kept are saved the next time";
  EXPECT_EQ(pending_count(b.st.pending), 0u);
}

TEST(Edits, AnotherWritersChangeIsKeptAndShownWithBothValues) {
  Browser b;
  go(&b, 4, 4);
  edit(&b, u8s(u8"私の値"));
  go(&b, 5, 4);
  edit(&b, "mine too");
  // Another program changes record 4 between the browser's read and its save.
  std::string out, err;
  ASSERT_EQ(run_program(b.dir.path, "pelmo set CAT.DBF 4 FIELD_A=" + u8s(u8"他の値"), &out, &err), 0) << err;
  const std::string theirs = read_file_bytes(b.dbf);
  b.key(bk_ctrl('S'));
  const std::string after = read_file_bytes(b.dbf);
  EXPECT_EQ(field_bytes(after, 4, 4), padded("他の値", 4)) << "the other program's change is kept";
  EXPECT_EQ(field_bytes(after, 5, 4), padded("mine too", 4)) << "the record nobody else changed is written";
  EXPECT_TRUE(differ_only_in(theirs, after, {{1, 4}, field_range(5, 4)}));
  EXPECT_EQ(b.st.screen, ON_CONFLICTS);
  EXPECT_EQ(b.st.message, "1 record saved, 1 not: another program changed it meanwhile");
  const std::string screen = b.screen();
  EXPECT_NE(screen.find(u8s(u8"私の値")), std::string::npos) << screen;
  EXPECT_NE(screen.find(u8s(u8"他の値")), std::string::npos) << screen;
  // Keep mine: the next save writes it over the other program's value.
  b.key('o');
  b.key(bk_ctrl('S'));
  EXPECT_EQ(field_bytes(read_file_bytes(b.dbf), 4, 4), padded("私の値", 4));
  EXPECT_EQ(pending_count(b.st.pending), 0u);
}

TEST(Edits, TakingTheirsKeepsTheOtherFieldsOfBoth) {
  Browser b;
  go(&b, 4, 4);
  edit(&b, u8s(u8"私の値"));
  std::string out, err;
  ASSERT_EQ(run_program(b.dir.path, "pelmo set CAT.DBF 4 FIELD_B=" + u8s(u8"他の値"), &out, &err), 0) << err;
  b.key(bk_ctrl('S'));
  ASSERT_EQ(pending_conflicts(b.st.pending), 1u);
  b.key('o');  // mine in FIELD_A, theirs in FIELD_B: both stay
  b.key(bk_ctrl('S'));
  const std::string after = read_file_bytes(b.dbf);
  EXPECT_EQ(field_bytes(after, 4, 4), padded("私の値", 4));
  EXPECT_EQ(field_bytes(after, 4, 5), padded("他の値", 5));
  // And taking theirs drops the change.
  go(&b, 3, 4);
  edit(&b, "dropped");
  ASSERT_EQ(run_program(b.dir.path, "pelmo set CAT.DBF 3 FIELD_A=kept", &out, &err), 0) << err;
  b.key(bk_ctrl('S'));
  b.key('t');
  EXPECT_EQ(pending_count(b.st.pending), 0u);
  EXPECT_EQ(field_bytes(read_file_bytes(b.dbf), 3, 4), padded("kept", 4));
}

TEST(Edits, ATableInUseIsNotWrittenAndTheChangesStay) {
  Browser b;
  go(&b, 3, 4);
  edit(&b, "waiting");
  const FileState before = file_state(b.dbf);
  HostLockResult r = HOST_LOCK_FAILED;
  const int held = host_open_locked(b.dbf.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
  ASSERT_GE(held, 0);
  b.key(bk_ctrl('S'));
  EXPECT_NE(b.st.message.find("in use"), std::string::npos) << b.st.message;
  EXPECT_TRUE(same_state(file_state(b.dbf), before));
  EXPECT_EQ(pending_count(b.st.pending), 1u);
  host_file_close(held);
  b.key(bk_ctrl('S'));
  EXPECT_EQ(b.st.message, "1 record saved");
}

TEST(Edits, ReadOnlyRefusesEveryKeyThatWouldChangeARecord) {
  Browser b(80, 24, true);
  const FileState before = file_state(b.dbf);
  for (int key : std::vector<int>{'d', 'e', '=', 'm', bk_ctrl('S')}) {
    b.key(key);
    EXPECT_EQ(b.st.prompt.kind, PROMPT_NONE) << key;
    EXPECT_NE(b.st.message.find("--read-only"), std::string::npos) << key << ": " << b.st.message;
  }
  EXPECT_EQ(pending_count(b.st.pending), 0u);
  b.keys({'/', 'R', 13, 'F'});
  EXPECT_EQ(b.st.screen, ON_COUNTS) << "looking still works";
  EXPECT_TRUE(same_state(file_state(b.dbf), before));
}

// Why a child of another user under root: root may write a file of mode
// 0444, so the browser would rightly offer its edits.
TEST(Edits, ATableTheUserMayOnlyReadIsReadOnlyByItself) {
  Browser b;
  ASSERT_EQ(chmod(b.dbf.c_str(), 0444), 0);
  ASSERT_EQ(chmod(b.dir.path.c_str(), 0755), 0);
  // 0 when the browser opened the table read-only by itself and refused an
  // edit with its reason, else the number of the check that failed.
  auto opened_read_only = [&]() -> int {
    BrowseState st;
    std::string why;
    if (browse_open(&st, b.dbf.c_str(), false, false, &why) != 0) return 1;
    if (!st.read_only) return 2;
    browse_resize(&st, 80, 24);
    while (browse_work(&st, 1 << 20)) {
    }
    browse_handle_key(&st, 'e');
    if (st.prompt.kind != PROMPT_NONE) return 3;
    return st.message.find("may not write") != std::string::npos ? 0 : 4;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(opened_read_only(), 0);
    return;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(opened_read_only());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the child could not become another user";
}

}  // namespace

namespace {

// Every single write, sync, rename and lock fault during a save of three
// records (a memo text among them): the save says it stopped, the changes
// all stay, and once the next program settles the database every record is
// old, or (a fault after the edit was made) every one new.
TEST(Edits, ASaveThatMeetsAFaultWritesAllOrNothingAndKeepsTheChanges) {
  int faults = 0;
  for (FaultOp op : {FAULT_WRITE, FAULT_SYNC, FAULT_RENAME, FAULT_LOCK, FAULT_CUT}) {
    for (int nth = 1;; ++nth) {
      Browser b;
      go(&b, 3, 4);
      edit(&b, "first");
      go(&b, 5, 5);
      edit(&b, "second");
      browse_memo_edited(&b.st, 8, "ten\n", "a new text\n");
      const std::string table = read_file_bytes(b.dbf), memo = read_file_bytes(b.dir.file("CAT.DBT"));
      fault_reset();
      fault_arm(op, nth);
      b.key(bk_ctrl('S'));
      const bool fired = fault_fired();
      fault_reset();
      BrowseSource settled;
      std::string why;
      ASSERT_EQ(source_open(&settled, b.dbf.c_str(), &why), 0) << why;
      const std::string now = read_file_bytes(b.dbf);
      SCOPED_TRACE(std::string(fault_op_name(op)) + " " + std::to_string(nth) + ": " + b.st.message);
      if (!fired) {
        EXPECT_EQ(b.st.message, "3 records saved");
        break;
      }
      ++faults;
      const bool saved = pending_count(b.st.pending) == 0;
      if (!saved) {
        EXPECT_EQ(pending_count(b.st.pending), 3u) << "every change stays";
        EXPECT_EQ(now.substr(LAYOUT_HEADER_LENGTH), table.substr(LAYOUT_HEADER_LENGTH)) << "no record was written";
        EXPECT_EQ(b.st.message.rfind("not saved, the changes stay: ", 0), 0u);
      } else {
        EXPECT_EQ(b.st.message.rfind("3 records saved", 0), 0u);
        EXPECT_EQ(field_bytes(now, 3, 4), padded("first", 4));
        EXPECT_EQ(field_bytes(now, 5, 5), padded("second", 5));
      }
      std::string out;
      EXPECT_EQ(run_program(b.dir.path, "pelmo check CAT.DBF", &out), 0) << out;
    }
  }
  EXPECT_GT(faults, 5);
}

}  // namespace
