// The work file that carries memo texts from one memo file to another: opened
// once, used through its descriptor, and never anything but a plain file of
// its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "memo_fixture.h"
#include "support/hostile_name.h"

namespace {

TEST_F(MemoFile, WorkOpenAndExportLeaveEveryNameThatIsNoPlainFileAsItWas) {
  const int32_t block = append(text_of(700));
  struct Call {
    const char* name;
    bool export_by_name;
  } calls[] = {{"dbt_work_open", false}, {"dbt_export", true}};
  int n = 0;
  for (const Call& call : calls) {
    for (const HostileCase& c : hostile_cases()) {
      SCOPED_TRACE(std::string(call.name) + ": " + c.what);
      const std::string sub = dir.file("case" + std::to_string(++n));
      ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
      const std::string work = sub + "/PELMO.$WK", victim = sub + "/VICTIM";
      ASSERT_EQ(make_hostile(c.kind, work, victim), "");
      const NameSnapshot work_before = snapshot_name(work), victim_before = snapshot_name(victim);

      int result;
      if (call.export_by_name) {
        int32_t written = -1;
        result = dbt_export(&memo, block, work.c_str(), &written);
        EXPECT_EQ(written, 0);
      } else {
        int fd = 5;
        result = dbt_work_open(work.c_str(), &fd);
        EXPECT_EQ(fd, -1);
        if (fd >= 0) dbt_work_close(fd);
      }
      EXPECT_EQ(result, DB_ERR_OPEN);
      EXPECT_EQ(snapshot_difference(work_before, snapshot_name(work)), "") << "the name";
      EXPECT_EQ(snapshot_difference(victim_before, snapshot_name(victim)), "") << "the file it leads to";
      EXPECT_FALSE(snapshot_name(victim + ".gone").exists) << "a dangling link's target is not made";
    }
  }
}

TEST_F(MemoFile, WorkOpenMakesAMissingNameAndOpensAPlainFileAsItIs) {
  const std::string work = dir.file("PELMO.$WK");
  int fd = -1;
  ASSERT_EQ(dbt_work_open(work.c_str(), &fd), DB_OK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dbt_work_close(fd), DB_OK);
  NameSnapshot made = snapshot_name(work);
  EXPECT_TRUE(S_ISREG(made.mode));
  EXPECT_EQ(made.size, 0);

  write_file_bytes(work, "kept until written over");
  made = snapshot_name(work);
  ASSERT_EQ(dbt_work_open(work.c_str(), &fd), DB_OK);
  EXPECT_EQ(dbt_work_close(fd), DB_OK);
  EXPECT_EQ(snapshot_difference(made, snapshot_name(work)), "") << "opening changes nothing";

  EXPECT_EQ(dbt_work_open(dir.file("no/dir/PELMO.$WK").c_str(), &fd), DB_ERR_OPEN);
  EXPECT_EQ(fd, -1);
  fault_arm(FAULT_OPEN, 1);
  EXPECT_EQ(dbt_work_open(work.c_str(), &fd), DB_ERR_OPEN);
}

// Every text goes out and comes back in through the one descriptor: no open
// after the first, and the file holds the last text at the end.
TEST_F(MemoFile, ExportAndImportThroughTheWorkFileDescriptor) {
  const size_t sizes[] = {100, 0, 511, 512, 1500, 30};
  std::vector<int32_t> blocks;
  for (size_t n : sizes) blocks.push_back(append(text_of(n, static_cast<char>('a' + n % 7))));
  const std::string target_path = dir.file("TARGET.DBT");
  ASSERT_EQ(dbt_create(target_path.c_str()), DB_OK);
  DbMemo target{};
  ASSERT_EQ(dbt_open(target_path.c_str(), &target), DB_OK);
  const std::string work = dir.file("PELMO.$WK");
  write_file_bytes(work, std::string(5000, 'z'));  // older, longer contents
  int fd = -1;
  ASSERT_EQ(dbt_work_open(work.c_str(), &fd), DB_OK);

  fault_reset();
  int32_t expected_block = 1;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("text of " + std::to_string(sizes[i]) + " bytes");
    const std::string text = text_of(sizes[i], static_cast<char>('a' + sizes[i] % 7)) + "\x1A";
    int32_t written = -1, stored_at = -1, size = -1;
    ASSERT_EQ(dbt_export_fd(&memo, blocks[i], fd, &written), DB_OK);
    EXPECT_EQ(written, static_cast<int32_t>(text.size()));
    EXPECT_EQ(read_file_bytes(work), text) << "the work file holds exactly this text";
    ASSERT_EQ(dbt_import_append_fd(&target, &stored_at, fd, &size), DB_OK);
    EXPECT_EQ(stored_at, expected_block);
    EXPECT_EQ(size, static_cast<int32_t>(text.size()));
    int32_t length = 0;
    ASSERT_EQ(dbt_length(&target, stored_at, &length), DB_OK);
    EXPECT_EQ(read_file_bytes(target_path).substr(static_cast<size_t>(stored_at) * DBT_BLOCK, text.size()), text);
    expected_block += static_cast<int32_t>(text.size()) / DBT_BLOCK + 1;
  }
  EXPECT_EQ(fault_calls(FAULT_OPEN), 0) << "no text opens the work file again";
  EXPECT_EQ(fault_calls(FAULT_CLOSE), 0);
  EXPECT_EQ(dbt_work_close(fd), DB_OK);
  EXPECT_EQ(read_file_bytes(work), text_of(30, static_cast<char>('a' + 30 % 7)) + "\x1A") << "the last text stays";
  EXPECT_EQ(dbt_close(&target), DB_OK);
}

// A name swapped for a link to another file between an export and its import
// (anyone who may write the directory can do that) changes nothing: the
// import reads what the export wrote, and the next export writes nothing
// through the link.
TEST_F(MemoFile, ANameSwappedForALinkBetweenExportAndImportChangesNothing) {
  const std::string first = text_of(700), second = text_of(40, 'K');
  const int32_t b1 = append(first), b2 = append(second);
  const std::string target_path = dir.file("TARGET.DBT");
  ASSERT_EQ(dbt_create(target_path.c_str()), DB_OK);
  DbMemo target{};
  ASSERT_EQ(dbt_open(target_path.c_str(), &target), DB_OK);
  const std::string work = dir.file("PELMO.$WK"), victim = dir.file("VICTIM"), link = dir.file("LINK");
  int fd = -1;
  ASSERT_EQ(dbt_work_open(work.c_str(), &fd), DB_OK);

  int32_t n = 0, at = 0;
  ASSERT_EQ(dbt_export_fd(&memo, b1, fd, &n), DB_OK);
  ASSERT_EQ(make_hostile(HOSTILE_SYMLINK, link, victim), "");
  ASSERT_EQ(std::rename(link.c_str(), work.c_str()), 0);
  const NameSnapshot victim_before = snapshot_name(victim), link_before = snapshot_name(work);
  ASSERT_EQ(dbt_import_append_fd(&target, &at, fd, &n), DB_OK);
  ASSERT_EQ(dbt_export_fd(&memo, b2, fd, &n), DB_OK);
  ASSERT_EQ(dbt_import_append_fd(&target, &at, fd, &n), DB_OK);
  EXPECT_EQ(dbt_work_close(fd), DB_OK);

  EXPECT_EQ(snapshot_difference(victim_before, snapshot_name(victim)), "") << "the other file";
  EXPECT_EQ(snapshot_difference(link_before, snapshot_name(work)), "") << "the link";
  const std::string stored = read_file_bytes(target_path);
  EXPECT_EQ(stored.substr(DBT_BLOCK, first.size() + 1), first + "\x1A");
  EXPECT_EQ(stored.substr(static_cast<size_t>(at) * DBT_BLOCK), second + "\x1A\x1A");
  EXPECT_EQ(dbt_close(&target), DB_OK);
}

TEST_F(MemoFile, WorkFileCallsRefuseANegativeDescriptorAndReportAFailingClose) {
  const int32_t block = append(text_of(10));
  int32_t n = -1, at = -1;
  EXPECT_EQ(dbt_export_fd(&memo, block, -1, &n), DB_ERR_OPEN);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dbt_import_append_fd(&memo, &at, -1, &n), DB_ERR_OPEN);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dbt_work_close(-1), DB_ERR_OPEN);
  EXPECT_EQ(dbt_export_fd(&memo, 0, 0, &n), DB_ERR_BLOCK) << "the block is tested first";

  int fd = -1;
  ASSERT_EQ(dbt_work_open(dir.file("PELMO.$WK").c_str(), &fd), DB_OK);
  fault_arm(FAULT_CLOSE, 1);
  EXPECT_EQ(dbt_work_close(fd), DB_ERR_IO);
  fault_reset();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is released all the same";
}

}  // namespace
