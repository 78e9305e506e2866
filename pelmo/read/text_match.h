// Finding a word in Shift-JIS text by whole characters: a match starts where
// a character starts (counted from the start of the text), so a byte such as
// 5Ch (\) or 5Dh (]) never matches the second byte of a double-byte
// character; ASCII letters match regardless of case; with fold_width the
// full-width letters and digits also match their ASCII forms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextMatcher {
  // The word's bytes, single-byte ASCII letters in lower case, and for each
  // byte whether it is such a letter (compared without case).
  std::string bytes;
  std::vector<unsigned char> fold;
  bool fold_width = false;
  bool wide = false;  // the machine has 32-byte vectors (AVX2)
  // With fold_width: the word as one code per character (see text_match.cpp).
  std::vector<uint32_t> codes;
};

constexpr size_t TEXT_NO_MATCH = static_cast<size_t>(-1);

// Pre: word holds whole Shift-JIS characters (no lead byte at its end) and
// is not empty.
void text_matcher_init(TextMatcher* m, const std::string& word, bool fold_width);
// True when the word ends in a lead byte, so that it holds half a character.
bool text_has_cut_char(const std::string& word);
// The offset of the first match that starts at or after from in the n bytes
// of s and lies wholly inside them, or TEXT_NO_MATCH.  Characters are counted
// from s[0]; from need not be a character start.
// *end (when given) receives the offset right after the match: with
// fold_width a match can be shorter or longer than the word.
size_t text_find(const TextMatcher& m, const char* s, size_t n, size_t from = 0, size_t* end = nullptr);

// The first match in a text that ends at its first byte equal to mark (a
// byte the word does not hold), of which the n bytes at s are the start or
// the whole: in one pass over the bytes where the machine allows it.  When
// there is no match before the mark, *ends receives the mark's offset, or n
// when no mark stands among the n bytes (the text goes on after them).
size_t text_find_marked(const TextMatcher& m, const char* s, size_t n, char mark, size_t* ends, size_t* end = nullptr);
