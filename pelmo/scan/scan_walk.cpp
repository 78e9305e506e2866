/*
 * Walks folder trees with a stack of paths instead of recursion, and sorts what it meets into
 * files to take, reports, folders of unknown content and counts. Folders are read through the
 * function in ScanSource, so the walk does not depend on where the entries come from. The device
 * and inode of the folders read are remembered across all roots, which keeps one folder from being
 * gone through twice. The functions after the walk turn paths and reports into text, with control
 * characters escaped.
 */
#include "pelmo/scan/scan_walk.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/charset.h"
#include "pelmo/cli/progress.h"

ScanSource scan_host_source() { return {host_folder_read}; }

namespace {

// The bytes are taken as unsigned: as signed values, those of a UTF-8 character would be negative
// and pass for control characters. C1 controls are not caught here, since their bytes are 0x80 and
// above.
bool has_control(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The root already ends with a slash, so "/" and "a" give "/a" and not "//a".
std::string joined(const std::string& folder, const std::string& name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

// Both numbers are needed, as an inode number is unique only within its device.
struct FolderKey {
  uint64_t device, inode;
  bool operator==(const FolderKey& o) const { return device == o.device && inode == o.inode; }
};
struct FolderKeyHash {
  size_t operator()(const FolderKey& k) const {
    // The multiplication spreads the inode before the device is mixed in. A plain XOR would give 0
    // for both 5 on device 5 and 6 on device 6.
    return std::hash<uint64_t>()(k.inode * 0x9E3779B97F4A7C15ull ^ k.device);
  }
};

ScanReport report(std::string path, ScanProblem problem) {
  ScanReport r;
  r.path = std::move(path);
  r.problem = problem;
  return r;
}

// Goes by identity and not by path, so another hard link to such a file is passed by too.
bool passed_by(const HostEntry& e, const std::vector<ScanFileId>& ids) {
  for (const ScanFileId& id : ids)
    if (id.device == e.device && id.inode == e.inode) return true;
  return false;
}

// The very moment of the start counts as after it: for a start at 100 s and 500 ns, 100 s and 500
// ns is true, 100 s and 499 ns false.
bool after(int64_t s, int32_t ns, int64_t started_s, int32_t started_ns) {
  return s > started_s || (s == started_s && ns >= started_ns);
}

}  // namespace

// Appends to *out and clears nothing in it. The order is depth first: a folder's own files are
// added before a folder under it is read.
void scan_walk(const ScanSource& source, const ScanWalkAsk& ask, ScanWalk* out) {
  // Reversed because the stack gives back its last element first: for roots /a and /b it holds /b,
  // /a, and /a is read first.
  std::vector<std::string> stack(ask.roots.rbegin(), ask.roots.rend());
  std::unordered_map<FolderKey, std::string, FolderKeyHash> read;
  HostFolder folder;
  std::vector<uint32_t> order;
  std::vector<std::string> inner;
  while (!stack.empty()) {
    const std::string path = std::move(stack.back());
    stack.pop_back();
    if (source.read_folder(path.c_str(), &folder) != 0) {
      ScanReport r = report(path, SCAN_UNREADABLE);
      r.error = errno;
      out->reports.push_back(std::move(r));
      out->unknown.push_back(path);
      continue;
    }
    // The test can come only after the read, which supplies the device and inode. try_emplace
    // leaves an existing entry alone, so at->second is the path of the first read. With recursive
    // and the roots /data and /data/sub, the second root is reported here, its files having been
    // taken under the first.
    const auto [at, fresh] = read.try_emplace(FolderKey{folder.device, folder.inode}, path);
    if (!fresh) {
      ScanReport r = report(path, SCAN_SEEN_FOLDER);
      r.other = at->second;
      out->reports.push_back(std::move(r));
      out->unknown.push_back(path);
      continue;
    }
    ++out->folders;
    order.resize(folder.entries.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorts indices, so the entries themselves stay in place. std::string compares bytes as
    // unsigned values, whatever the locale.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return folder.entries[a].name < folder.entries[b].name; });
    inner.clear();
    for (uint32_t k : order) {
      const HostEntry& e = folder.entries[k];
      std::string full = joined(path, e.name);
      // Tested before the kind, so a folder with such a name is not entered, and a link with one
      // is reported instead of counted.
      if (has_control(e.name)) {
        ScanReport r = report(std::move(full), SCAN_CONTROL_NAME);
        r.kind = e.kind;
        out->reports.push_back(std::move(r));
        continue;
      }
      switch (e.kind) {
        case HOST_ENTRY_FILE: {
          if (passed_by(e, ask.pass_by)) break;
          if (after(e.mtime_seconds, e.mtime_nanoseconds, ask.started_seconds, ask.started_nanoseconds))
            out->reports.push_back(report(full, SCAN_CHANGING));
          // Must be worked out before full is moved from: "/data/a.txt" has 11 bytes and its name
          // 5, so the name begins at 6.
          const uint32_t name_at = static_cast<uint32_t>(full.size() - e.name.size());
          out->files.push_back(ScanFile{std::move(full), name_at, e.size, e.mtime_seconds});
          break;
        }
        case HOST_ENTRY_FOLDER:
          if (ask.recursive) inner.push_back(std::move(full));
          break;
        case HOST_ENTRY_LINK: ++out->links; break;
        case HOST_ENTRY_FIFO:
        case HOST_ENTRY_SOCKET:
        case HOST_ENTRY_DEVICE: {
          ScanReport r = report(std::move(full), SCAN_SPECIAL);
          r.kind = e.kind;
          out->reports.push_back(std::move(r));
          break;
        }
        case HOST_ENTRY_GONE: out->reports.push_back(report(std::move(full), SCAN_VANISHED)); break;
        case HOST_ENTRY_UNSEEN: {
          // What it is is not known: it may be a folder, whose files then
          // must not be called gone.
          out->unknown.push_back(full);
          ScanReport r = report(std::move(full), SCAN_UNSEEN);
          r.error = e.error;
          out->reports.push_back(std::move(r));
          break;
        }
      }
    }
    // Pushed in reverse so that the first name is popped first, and its whole tree is walked
    // before the next folder's.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(std::move(*it));
    if (ask.progress) progress_update(ask.progress, static_cast<int64_t>(out->files.size()));
  }
}

// A backslash is doubled so that a name which holds the text \n can be told from one which holds a
// line feed.
std::string scan_shown(const std::string& bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  auto hex = [&](unsigned char b) {
    const char e[4] = {'\\', 'x', HEX[b >> 4], HEX[b & 15]};
    out.append(e, 4);
  };
  while (i < n) {
    const unsigned char b = s[i];
    if (b >= 0x80) {
      uint32_t cp = 0;
      // On a byte that does not decode, one byte is escaped and decoding starts again at the next,
      // so the characters after it still read as they stand. U+0085, the bytes C2 85, becomes
      // \xC2\x85.
      const size_t len = utf8_decode(s + i, n - i, &cp);
      if (len == 0) {
        hex(b);
        ++i;
      } else if (cp <= 0x9F) {
        // A C1 control, U+0080 to U+009F: each byte of its form.
        for (size_t k = 0; k < len; ++k) hex(s[i + k]);
        i += len;
      } else {
        out.append(bytes, i, len);
        i += len;
      }
      continue;
    }
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      hex(b);
    } else {
      out.push_back(static_cast<char>(b));
    }
    ++i;
  }
  return out;
}

namespace {

const char* kind_text(HostEntryKind kind) {
  switch (kind) {
    case HOST_ENTRY_FILE: return "a file";
    case HOST_ENTRY_FOLDER: return "a folder";
    case HOST_ENTRY_LINK: return "a symbolic link";
    case HOST_ENTRY_FIFO: return "a FIFO";
    case HOST_ENTRY_SOCKET: return "a socket";
    case HOST_ENTRY_DEVICE: return "a device";
    case HOST_ENTRY_GONE:
    case HOST_ENTRY_UNSEEN: return "an entry";
  }
  // Reached for a value that is none of the enumerators. Without a default case, a compiler can
  // warn when a new kind is not handled.
  return "an entry";
}

}  // namespace

// Reads error, kind or other only for the problems that set them. Both paths go through
// scan_shown, so a line feed in a name cannot break the line.
std::string scan_report_text(const ScanReport& r) {
  const std::string path = scan_shown(r.path);
  switch (r.problem) {
    case SCAN_SPECIAL: return path + ": " + kind_text(r.kind) + ", not a regular file; skipped";
    case SCAN_VANISHED: return path + ": vanished while the folder was read; skipped";
    case SCAN_UNSEEN: return path + ": cannot be looked at: " + std::strerror(r.error) + "; skipped";
    case SCAN_UNREADABLE:
      return path + ": the folder cannot be read: " + std::strerror(r.error) + "; nothing under it is called gone";
    case SCAN_CONTROL_NAME: return path + ": " + kind_text(r.kind) + " whose name holds a control character; skipped";
    case SCAN_SEEN_FOLDER: return path + ": the same folder as " + scan_shown(r.other) + ", read there; skipped";
    case SCAN_CHANGING: return path + ": changed while the scan ran; taken as it was seen";
  }
  return path;
}
