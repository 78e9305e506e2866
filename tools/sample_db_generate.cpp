// Deterministic sample file records: each record is a pure function of its
// index and the seed, so large sets can be written one record at a time.
#include <cstdio>
#include <string>
#include <vector>

#include "host/sjis_lead.h"
#include "tools/sample_db.h"

namespace {

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct Rng {
  uint64_t state;
  uint32_t next() { return static_cast<uint32_t>((state = mix(state)) >> 16); }
  uint32_t below(uint32_t n) { return next() % n; }
};

const char* const PREFIXES[] = {"MEMO", "DATA", "PROG", "GAME", "TOOL", "TEXT", "PIC", "SND"};
const char* const EXTENSIONS[] = {"TXT", "DOC", "LZH", "BAS", "C", "EXE", "COM", "DAT"};
const char* const PHRASES[] = {
    "ゲーム",         "ユーティリティ", "テキストエディタ", "通信ソフト",       "画像ローダ",
    "Basic source",   "C source",       "ドキュメント",     "アーカイブ",       "PC-9801 ﾂｰﾙ",
    "作者：山田",     "version 1.02",   "フリーソフト",     "シェアウェア",     "ﾃﾞｰﾀﾌｧｲﾙ",
    "サンプルデータ", "MS-DOS 3.3",     "要 EMS",           "漢字テキスト表示", "プログラムソース",
};
const char* const MEMO_LINES[] = {
    "このファイルの説明です。",
    "A:\\TOOLS\\BIN にコピーして使います。",
    "Usage: TOOL [options] file ...",
    "ﾊﾞｰｼﾞｮﾝ 1.02 で不具合を修正しました。",
    "rem --- setup ---",
    "漢字コードはシフトＪＩＳです。",
    "Copyright (C) 1993 by nobody.",
    "    10 PRINT \"HELLO\"",
};

// A long run of memo lines and, for each byte, whether a character starts
// there (so that a cut never splits a double-byte character).
struct MemoPattern {
  std::string text;
  std::vector<size_t> line_starts;
  std::vector<bool> char_start;
};

const MemoPattern& memo_pattern() {
  static const MemoPattern pattern = [] {
    MemoPattern p;
    constexpr size_t lines = sizeof MEMO_LINES / sizeof MEMO_LINES[0];
    for (size_t i = 0; p.text.size() < SAMPLE_MEMO_MAX + 4096; ++i) {
      p.line_starts.push_back(p.text.size());
      p.text += MEMO_LINES[i % lines];
      p.text += "\r\n";
    }
    p.char_start.assign(p.text.size() + 1, true);
    for (size_t i = 0; i < p.text.size(); ++i) {
      if (sjis_lead_byte(static_cast<unsigned char>(p.text[i])) && i + 1 < p.text.size()) p.char_start[++i] = false;
    }
    return p;
  }();
  return pattern;
}

// Most texts under 2 KB, some up to 16 KB, a few up to about 64 KB.
size_t memo_size(Rng* rng) {
  uint32_t kind = rng->below(100);
  if (kind < 90) return rng->below(2048);
  if (kind < 99) return 2048 + rng->below(16384 - 2048);
  return 16384 + rng->below(65000 - 16384);
}

void memo_text(Rng* rng, std::string* out) {
  const MemoPattern& p = memo_pattern();
  size_t start = p.line_starts[rng->below(64)];
  size_t end = start + memo_size(rng);
  while (end > start && !p.char_start[end]) --end;
  out->assign(p.text, start, end - start);
}

std::string base36(uint32_t v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
    v /= 36;
  } while (v);
  return digits;
}

}  // namespace

void sample_generate_record(int32_t index, int mark_every, SampleMemo memo, uint32_t seed, SampleRecord* out) {
  Rng rng{(static_cast<uint64_t>(seed) << 32) ^ static_cast<uint32_t>(index)};
  SampleRecord& r = *out;
  r.flag = mark_every > 0 && (index + 1) % mark_every == 0 ? '*' : ' ';
  r.raw_image.clear();

  std::string id = base36(static_cast<uint32_t>(index));
  std::string name = PREFIXES[rng.below(8)];
  if (name.size() + id.size() > 8) name.resize(id.size() >= 8 ? 0 : 8 - id.size());
  r.fields[0] = name + id.substr(id.size() > 8 ? id.size() - 8 : 0) + "." + EXTENSIONS[rng.below(8)];

  char text[16];
  std::snprintf(text, sizeof text, "%5u", rng.below(100000));
  r.fields[1] = text;
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", 85 + rng.below(15), 1 + rng.below(12), 1 + rng.below(28));
  r.fields[2] = text;
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", rng.below(24), rng.below(60), rng.below(60));
  r.fields[3] = text;
  constexpr uint32_t phrases = sizeof PHRASES / sizeof PHRASES[0];
  for (int f = LAYOUT_FIRST_CAPTION_FIELD; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    uint32_t pick = rng.below(phrases + phrases / 4);
    r.fields[f] = pick < phrases ? PHRASES[pick] : "";
  }

  r.blank_sourcelist = memo == SAMPLE_MEMO_NONE;
  if (memo == SAMPLE_MEMO_MIXED) {
    memo_text(&rng, &r.memo);
  } else if (memo == SAMPLE_MEMO_SHORT) {
    r.memo = MEMO_LINES[rng.below(sizeof MEMO_LINES / sizeof MEMO_LINES[0])];
  } else {
    r.memo.clear();
  }
}

SampleDb sample_generate(int32_t n, int mark_every, SampleMemo memo, uint32_t seed) {
  SampleDb db;
  db.records.resize(n > 0 ? static_cast<size_t>(n) : 0);
  for (int32_t i = 0; i < n; ++i)
    sample_generate_record(i, mark_every, memo, seed, &db.records[static_cast<size_t>(i)]);
  return db;
}
