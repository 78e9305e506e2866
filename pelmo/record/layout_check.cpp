/*
 * Holds a table's header and field descriptors against the LAYOUT_ constants and returns the first
 * difference in words, or an empty string when there is none. layout_mismatch goes from cheap to
 * costly: first the numbers already in the DbReadTable, then the descriptor area read from the
 * file, its count, and each descriptor in turn. layout_mismatch_of_fd fills a temporary
 * DbReadTable from a bare fd and hands it to the same checks, so both ways in give the same words.
 */
#include "pelmo/record/layout_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/header.h"
#include "db/layout.h"
#include "host/file.h"

namespace {

// A descriptor's name for a message: its bytes up to the first NUL, a byte
// outside printable ASCII as \xNN.
std::string shown_name(const FieldSpec& d) {
  std::string out;
  for (size_t i = 0; i < sizeof d.name && d.name[i] != '\0'; ++i) {
    // Unsigned, because a plain char may be negative: byte 8Ah would then print as \xFFFFFF8A
    // instead of \x8A.
    const unsigned char c = static_cast<unsigned char>(d.name[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out.empty() ? "(no name)" : out;
}

std::string type_shown(char type) {
  const unsigned char c = static_cast<unsigned char>(type);
  if (c >= 0x20 && c < 0x7F) return std::string(1, type);
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  return hex;
}

}  // namespace

// An unlisted byte gives an empty string and never a null pointer, so layout_mismatch can test
// kind[0] at once.
const char* layout_version_name(int version) {
  switch (version) {
    case 0x02: return "dBASE II";
    case 0x03: return "dBASE III without a memo file";
    case 0x04: return "dBASE 7";
    case 0x30:
    case 0x31:
    case 0x32: return "Visual FoxPro";
    case 0x43:
    case 0x63:
    case 0xCB: return "dBASE IV SQL";
    case 0x7B:
    case 0x8B: return "dBASE IV with a memo file";
    case 0x83: return "dBASE III with a memo file";
    case 0x8C: return "dBASE 7 with a memo file";
    case 0xE5: return "Clipper SIX";
    case 0xF5: return "FoxPro with a memo file";
    case 0xFB: return "FoxBASE";
    default: return "";
  }
}

std::string layout_mismatch_of_fd(int fd) {
  DbReadTable t{};
  t.fd = fd;
  if (host_file_pread(fd, t.header, DB_HEADER_SIZE, 0) != DB_HEADER_SIZE)
    return "the file is shorter than a table header";
  const DbHeader h = db_header_decode(t.header);
  // layout_mismatch takes these four from the struct's own members, not from the raw header bytes,
  // so they must be set before the call.
  t.version = h.version;
  t.count = h.record_count;
  t.header_length = h.header_length;
  t.record_length = h.record_length;
  return layout_mismatch(t);
}

const char PELMO_RECORD_LENGTH_REFUSAL[] = "not a Pelmora table (its record length is not 194)";
// The refusal spells its number out, so a change of the constant stops the build until the words
// follow.
static_assert(LAYOUT_RECORD_LENGTH == 194, "the refusal names the record length");

std::string layout_mismatch(const DbReadTable& t) {
  char text[256];
  if (t.version != DB_VERSION_MEMO && t.version != DB_VERSION_PLAIN) {
    const char* kind = layout_version_name(t.version);
    // The brackets go with the name: 0x30 reads "version byte 0x30 (Visual FoxPro), a Pelmora
    // table has", 0x99 just "version byte 0x99, a Pelmora table has".
    std::snprintf(text, sizeof text, "version byte 0x%02X%s%s%s, a Pelmora table has 0x83 (dBASE III with a memo file)",
                  t.version, kind[0] ? " (" : "", kind, kind[0] ? ")" : "");
    return text;
  }
  if (t.record_length != LAYOUT_RECORD_LENGTH) {
    std::snprintf(text, sizeof text, "record length %d, a Pelmora table has %d", t.record_length, LAYOUT_RECORD_LENGTH);
    return text;
  }
  if (t.header_length != LAYOUT_HEADER_LENGTH) {
    std::snprintf(text, sizeof text, "header length %d, a Pelmora table has %d", t.header_length, LAYOUT_HEADER_LENGTH);
    return text;
  }
  // The header length is known to equal the constant by now, so an area of this fixed size takes
  // the whole header.
  std::vector<unsigned char> area(static_cast<size_t>(LAYOUT_HEADER_LENGTH));
  const long got = db_read_bytes(&t, area.data(), LAYOUT_HEADER_LENGTH, 0);
  if (got != LAYOUT_HEADER_LENGTH) return "the file ends inside its field descriptors";
  const int fields = db_descriptor_count(area.data(), got);
  if (fields != LAYOUT_FIELD_COUNT) {
    // A negative count means that no end mark was found, and is told apart so that the message
    // shows no count below zero.
    if (fields < 0) return "no 0Dh ends its field descriptors";
    std::snprintf(text, sizeof text, "%d field descriptors, a Pelmora table has %d", fields, LAYOUT_FIELD_COUNT);
    return text;
  }
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
    const FieldSpec d = db_descriptor_decode(area.data() + DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * i);
    const FieldSpec& f = LAYOUT_FIELDS[i];
    // The whole name array is compared, bytes after the first NUL included, so a decoded name must
    // be padded as those of LAYOUT_FIELDS are.
    if (std::memcmp(d.name, f.name, sizeof f.name) != 0 || d.type != f.type) {
      std::snprintf(text, sizeof text, "field %d is %s of type %s, a Pelmora table has %s of type %c", i + 1,
                    shown_name(d).c_str(), type_shown(d.type).c_str(), f.name, f.type);
      return text;
    }
    // Name and type have matched by here, so f.name can stand in the message without shown_name.
    if (d.length != f.length || d.decimals != f.decimals) {
      std::snprintf(text, sizeof text, "field %d %s has length %d and %d decimals, a Pelmora table has %d and %d",
                    i + 1, f.name, d.length, d.decimals, f.length, f.decimals);
      return text;
    }
  }
  return "";
}
