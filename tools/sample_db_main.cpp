// pelmo-sample: write a sample Pelmora database (table and memo file) of any
// size, for demonstrations and benchmarks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/memo.h"
#include "host/file.h"
#include "host/program_info.h"
#include "host/std_fds.h"
#include "tools/sample_db.h"

namespace {

const char USAGE[] =
    "usage: pelmo-sample OUT.DBF --records N [--mark-every K] [--memo] [--seed S] [--force]\n"
    "\n"
    "Writes a sample Pelmora database: OUT.DBF and its memo file (the same name\n"
    "ending in T, or t after a lower-case letter).  Record 1 is the caption\n"
    "record, record 2 the help record, and N generated file records follow,\n"
    "each with its memo text.\n"
    "A name that exists already (either of the two) is refused and left as it\n"
    "is, unless --force is given.\n"
    "\n"
    "  --records N     number of file records (0 or more)\n"
    "  --mark-every K  mark every K-th file record as deleted (default 0: none)\n"
    "  --memo          memo texts of mixed sizes (most under 2 KB, some up to\n"
    "                  64 KB); without it each text is one short line\n"
    "  --seed S        seed of the generated contents (default 1)\n"
    "  --force         replace OUT.DBF and its memo file when they exist\n"
    "  --help          show this text;  --version  show the version\n";

// A whole decimal number from 0 to max, or false.
bool parse_number(const char* text, long max, long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 0 || v > max) return false;
  *value = v;
  return true;
}

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "pelmo-sample: %s%s%s\n\n%s", what, arg ? ": " : "", arg ? arg : "", USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  host_open_missing_std_fds();
  const char* out = nullptr;
  long records = -1, mark_every = 0, seed = 1;
  bool memo = false;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      host_print_version("pelmo-sample");
      return 0;
    }
    if (std::strcmp(a, "--memo") == 0) {
      memo = true;
    } else if (std::strcmp(a, "--force") == 0) {
      force = true;
    } else if (std::strcmp(a, "--records") == 0 || std::strcmp(a, "--mark-every") == 0 ||
               std::strcmp(a, "--seed") == 0) {
      if (i + 1 >= argc) return usage_error("missing value for", a);
      long* target = a[2] == 'r' ? &records : a[2] == 'm' ? &mark_every : &seed;
      long max = a[2] == 's' ? 4294967295L : 1073741820L;
      if (!parse_number(argv[++i], max, target)) return usage_error("bad value for", a);
    } else if (a[0] == '-' && a[1] != '\0') {
      return usage_error("unknown option", a);
    } else if (out) {
      return usage_error("more than one output name", a);
    } else {
      out = a;
    }
  }
  if (!out) return usage_error("no output name", nullptr);
  if (records < 0) return usage_error("--records N is required", nullptr);
  if (!force) {
    // Either file of the pair may be there on its own; a symbolic link counts
    // too, even one to nowhere.
    const std::string memo_path = name_memo_of(out);
    for (const char* name : {out, memo_path.c_str()}) {
      if (host_path_exists(name)) {
        std::fprintf(stderr, "pelmo-sample: %s exists already; give --force to replace it\n", name);
        return 1;
      }
    }
  }

  int result = sample_build_generated(out, static_cast<int32_t>(records), static_cast<int>(mark_every),
                                      memo ? SAMPLE_MEMO_MIXED : SAMPLE_MEMO_SHORT, static_cast<uint32_t>(seed));
  if (result != 0) {
    std::fprintf(stderr, "pelmo-sample: cannot write %s (result %d)\n", out, result);
    return 1;
  }
  std::printf("%s: %ld file records written (%ld records in all)\n", out, records, records + 2);
  return 0;
}
