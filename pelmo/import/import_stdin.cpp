/*
 * Passes the spool's descriptor on to the caller, or words its failure by errno, with a full disk
 * told apart.
 */
#include "pelmo/import/import_stdin.h"

#include <cerrno>

#include "host/spool.h"

int import_spool_stdin(std::string* why) {
  std::string dir;
  const int fd = host_spool_stdin(&dir);
  // Success leaves *why untouched; on failure, a call added before the test below could overwrite
  // errno.
  if (fd >= 0) return fd;
  *why = errno == ENOSPC ? "is longer than the free space in " + dir +
                               " takes (it is kept in a temporary file there, to be read twice); save it to a file and "
                               "import that, or give TMPDIR a folder with more room"
                         : "cannot be read and kept in a temporary file";
  return -1;
}
