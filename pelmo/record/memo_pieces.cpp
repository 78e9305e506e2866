#include "pelmo/record/memo_pieces.h"

#include <cstring>

#include "host/sjis_lead.h"
#include "pelmo/record/export_row.h"

namespace {

// How many lead-range bytes stand right before p[n] (at most n).  Why a
// look back over them tells where the characters of a text that begins
// with one end: any other byte ends a character, and from the byte after it
// the lead-range bytes pair up, so an odd run ends with the first byte of a
// pair.
size_t leads_before(const char* p, size_t n) {
  size_t leads = 0;
  while (leads < n && sjis_lead_byte(static_cast<unsigned char>(p[n - 1 - leads]))) ++leads;
  return leads;
}

}  // namespace

size_t memo_piece_length(const char* sjis, size_t n) { return leads_before(sjis, n) % 2 ? n - 1 : n; }

namespace {

// The byte k places before position i of the piece p (k 1 or 2), from the
// pieces before it where the piece does not reach back so far.
unsigned char back(const MemoPieces& m, const char* p, size_t i, size_t k) {
  return i >= k ? static_cast<unsigned char>(p[i - k]) : m.before[2 - (k - i)];
}

// The line ends of the piece, as export_inexact_memo judges them.
void look_at_lines(MemoPieces* m, const char* p, size_t n) {
  for (const char* lf = static_cast<const char*>(std::memchr(p, '\n', n)); lf && !m->line_fault;
       lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<size_t>(p + n - lf - 1)))) {
    const size_t i = static_cast<size_t>(lf - p);
    if (back(*m, p, i, 1) != '\r') {
      m->line_fault = "the memo text has a line end LF without CR";
    } else if (back(*m, p, i, 2) == '\r') {
      m->line_fault = "the memo text has a CR before a CR LF";
    }
  }
}

// True when the last of the n bytes of a piece (which begins with a
// character) is a character by itself, not the second byte of a pair.
bool last_stands_alone(const char* p, size_t n) { return leads_before(p, n - 1) % 2 == 0; }

}  // namespace

size_t memo_piece_convert(MemoPieces* m, const char* sjis, size_t n, bool last, char* out) {
  if (m->judge) {
    look_at_lines(m, sjis, n);
    if (m->control < 0) m->control = export_first_control(sjis, n, true);
  }
  size_t w = 0;
  // A CR held back from the piece before: dropped before an LF, as the
  // whole text's CR LF becomes LF.
  if (m->cr_held && !(n > 0 && sjis[0] == '\n')) out[w++] = '\r';
  m->cr_held = false;
  size_t take = n;
  // A CR that is the second byte of a pair is part of that character.
  if (!last && n > 0 && sjis[n - 1] == '\r' && last_stands_alone(sjis, n)) {
    m->cr_held = true;
    --take;
  }
  size_t exact = 0;
  const size_t len = sjis_to_utf8_checked(sjis, take, out + w, &exact);
  if (exact != take) m->exact = false;
  // CR LF becomes LF.  Why on the UTF-8 bytes: CR and LF are never part of a
  // longer character there (nor second bytes in Shift-JIS).
  char* begin = out + w;
  char* end = begin + len;
  char* cr = static_cast<char*>(std::memchr(begin, '\r', len));
  if (cr) {
    char* to = cr;
    for (const char* r = cr; r < end; ++r) {
      if (*r == '\r' && r + 1 < end && r[1] == '\n') continue;
      *to++ = *r;
    }
    end = to;
  }
  if (n >= 2) {
    m->before[0] = static_cast<unsigned char>(sjis[n - 2]);
    m->before[1] = static_cast<unsigned char>(sjis[n - 1]);
  } else if (n == 1) {
    m->before[0] = m->before[1];
    m->before[1] = static_cast<unsigned char>(sjis[0]);
  }
  return static_cast<size_t>(end - out);
}

std::string memo_pieces_inexact(const MemoPieces& m) {
  if (!m.exact) return "the memo text holds a byte with no exact UTF-8 form";
  return m.line_fault ? m.line_fault : "";
}

std::string memo_pieces_refused(const MemoPieces& m) {
  return m.control < 0 ? "" : "the memo text holds " + export_control_named(m.control);
}
