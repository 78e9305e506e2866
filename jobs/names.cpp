#include "jobs/names.h"

#include <cstring>
#include <string>

#include "db/memo.h"
#include "host/file.h"
#include "host/sjis_lead.h"
#include "jobs/job_codes.h"

namespace {

// The bytes name_upper steps over together with the byte after them: every
// lead byte and also FDh-FFh.  Why wider than sjis_lead_byte: the names'
// upper-casing has always treated FDh-FFh so, and a typed name must keep
// naming the same file; the name checks walk characters by sjis_lead_byte.
bool upper_steps_over_pair(unsigned char b) { return sjis_lead_byte(b) || b >= 0xFD; }

}  // namespace

void name_upper(char* name) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(name); *p != 0; ++p) {
    if (upper_steps_over_pair(*p)) {
      if (p[1] == 0) return;
      ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<unsigned char>(*p - 0x20);
    }
  }
}

int name_has_dbf(const char* name) {
  std::string upper(name);
  name_upper(upper.data());
  const char* s = upper.c_str();
  size_t n = std::strlen(s);
  for (size_t i = 0; i < n;) {
    if (n - i >= 4 && std::memcmp(s + i, ".DBF", 4) == 0) return 1;
    i += sjis_lead_byte(static_cast<unsigned char>(s[i])) ? 2 : 1;
  }
  return 0;
}

int name_is_full_path(const char* name) { return name[0] == '/' ? 1 : 0; }

int job_check_table_name(const char* name, JobNameKind kind) {
  if (!name_has_dbf(name)) return JOB_NO_DBF;
  if (!name_is_full_path(name)) return JOB_NOT_FULL_PATH;
  int exists = host_path_exists(name);
  if (kind == JOB_NAME_EXISTING && !exists) return JOB_NO_SUCH_TABLE;
  if (kind == JOB_NAME_NEW && exists) return JOB_TABLE_EXISTS;
  // Why: a name that ends in "T" (or "t") is its own memo name, and a job
  // that makes the memo file would make it over the table.
  if (name_memo_of(name) == name) return JOB_OWN_MEMO_NAME;
  return JOB_OK;
}

int job_check_memo_free(const char* name) {
  return host_path_exists(name_memo_of(name).c_str()) ? JOB_MEMO_EXISTS : JOB_OK;
}
