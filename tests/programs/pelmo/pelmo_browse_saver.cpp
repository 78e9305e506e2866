// Test-only program: the browser's save without its screen, so that a test
// can stop it at each named step of the write (it carries the step hook) or
// kill it at any moment, and look at the files.
//
//   pelmo_browse_saver TABLE    open the database as the browser does, read
//                               every file record, change its FIELD_A to
//                               "saved value of record N" (blank-filled to
//                               its 30 bytes) and, on every record whose
//                               number is a multiple of 5, its memo text to
//                               "the new text of record N\r\nits second
//                               line\r\n"; then save all the changes at once
//                               as the browser's save key does
//
// Exit status 0 when every change was written, 1 with the reason on
// standard error, 2 on a usage error.
#include <cstdio>
#include <string>

#include "pelmo/browse/data/pending.h"
#include "pelmo/browse/data/save.h"
#include "pelmo/browse/data/source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pelmo_browse_saver TABLE\n");
    return 2;
  }
  BrowseSource source;
  std::string why;
  if (source_open(&source, argv[1], &why) != 0) {
    std::fprintf(stderr, "pelmo_browse_saver: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  PendingEdits pending;
  pending_begin(&pending);
  int changed = 0;
  for (int64_t n = 3; n <= source.last; ++n) {
    BrowseRecord read;
    if (!source_read(&source, n, read)) {
      std::fprintf(stderr, "pelmo_browse_saver: record %lld cannot be read\n", static_cast<long long>(n));
      return 1;
    }
    const auto rec = static_cast<int32_t>(n);
    std::string value = "saved value of record " + std::to_string(rec);
    value.resize(30, ' ');
    pending_set_field(&pending, rec, read, 4, value.c_str());
    if (rec % 5 == 0)
      pending_set_memo(&pending, rec, read,
                       "the new text of record " + std::to_string(rec) + "\r\nits second line\r\n");
    ++changed;
  }
  const SaveOutcome out = browse_save(argv[1], &pending);
  if (!out.failure.empty() || out.written != changed) {
    std::fprintf(stderr, "pelmo_browse_saver: %d of %d records written: %s\n", out.written, changed,
                 out.failure.c_str());
    return 1;
  }
  return 0;
}
