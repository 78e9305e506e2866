// A memo text converted piece by piece gives what the whole text converted
// at once gives, byte for byte, and the same words for what an import would
// not give back, wherever the pieces end: inside a double-byte character,
// between CR and LF, in a run of CRs, after a pair whose second byte is a
// CR.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/record/export_row.h"
#include "pelmo/record/memo_pieces.h"
#include "support/show_bytes.h"

namespace {

struct Converted {
  std::string utf8, inexact, refused;
};

Converted at_once(const std::string& sjis) {
  static ExportRow row;
  export_set_memo(&row, sjis.data(), sjis.size());
  return {std::string(row.memo.data, row.memo_length), export_inexact_memo(row, sjis.data(), sjis.size()),
          export_refused_memo(sjis.data(), sjis.size())};
}

// In pieces of at most `most` bytes, each ended where memo_piece_length says.
Converted in_pieces(const std::string& sjis, size_t most) {
  MemoPieces m;
  Converted c;
  std::string out;
  for (size_t at = 0; at < sjis.size();) {
    const size_t want = std::min(most, sjis.size() - at);
    const bool last = at + want == sjis.size();
    const size_t n = last ? want : memo_piece_length(sjis.data() + at, want);
    out.resize(memo_piece_room(n));
    c.utf8.append(out.data(), memo_piece_convert(&m, sjis.data() + at, n, last, out.data()));
    at += n;
  }
  c.inexact = memo_pieces_inexact(m);
  c.refused = memo_pieces_refused(m);
  return c;
}

TEST(MemoPieces, EveryPieceSizeGivesWhatTheWholeTextGives) {
  // Literals are compiled to Shift-JIS: 表 95h 5Ch, ソ 83h 5Ch, ﾃ a single byte.
  const std::string texts[] = {
      "line one\r\n表示ソフト\r\nﾃｽﾄ\r\n",
      "a\r\r\nb",              // a CR before a CR LF
      "\r\r\r\r\n\r",          // a run of CRs
      "lone\rCR\r",            // lone CRs come back
      "bare\nLF\r\n",          // an LF without its CR
      "表\r\n表\r\n\x87\x90",  // a second code (NEC ≒) at the end
      "tab\tesc\x1b[31m\r\n",  // a control an import refuses
      "\n",
      "\x95",  // a lead byte that ends the text
      "a\x81\r\nb\x81\x81\x81\r\n\x81\x81\r\n",  // a pair whose second byte is a CR (no character)
  };
  for (const std::string& t : texts) {
    const Converted whole = at_once(t);
    for (size_t most = 2; most <= t.size() + 1; ++most) {
      SCOPED_TRACE(show(t) + " in pieces of " + std::to_string(most));
      const Converted pieces = in_pieces(t, most);
      EXPECT_EQ(show(pieces.utf8), show(whole.utf8));
      EXPECT_EQ(pieces.inexact, whole.inexact);
      EXPECT_EQ(pieces.refused, whole.refused);
    }
  }
}

TEST(MemoPieces, APieceNeverEndsWithTheFirstByteOfACharacter) {
  EXPECT_EQ(memo_piece_length("ab\x95", 3), 2u);      // 表's lead byte at the end
  EXPECT_EQ(memo_piece_length("ab\x95\x5C", 4), 4u);  // 表 whole
  EXPECT_EQ(memo_piece_length("\x95\x5C\x95", 3), 2u);
  EXPECT_EQ(memo_piece_length("\x95\x95\x95", 3), 2u);  // 95h 95h is one character, then a lead byte
  EXPECT_EQ(memo_piece_length("\xC3\xC3", 2), 2u);      // half-width katakana are single bytes
}

}  // namespace
