/*
 * Builds the table of single damages, each one a small edit to a freshly made table or memo file
 * together with the problem it must raise. The two helpers work on pointers: one writes a block
 * number in the form a record stores, the other reads the next block from a memo file's header,
 * and the memo damages combine them with block_of to aim a pointer at a chosen place. Nothing is
 * damaged when the table is built; an entry's lambda edits the files it is given, by name, when it
 * is called.
 */
#include "pelmo/damage_fixture.h"

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/check.h"

// The block is narrowed to 32 bits before formatting, so it must fit there. Of the 11-byte buffer
// just the first 10 bytes, the field's width, are returned.
std::string pointer(int64_t block) {
  char text[11];
  layout_format_block(text, static_cast<int32_t>(block));
  return std::string(text, 10);
}

// The number is the first four bytes, low byte first: 05 01 00 00 gives 261. The bytes go through
// unsigned char so that one of 80h or more is not sign-extended, and the top one is widened before
// its shift to stay out of the sign bit. The file must hold at least four bytes.
uint32_t next_block(const std::string& dbt) {
  std::string b = read_file_bytes(dbt);
  return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8 |
         static_cast<unsigned char>(b[2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

// Offsets count from 0 but reported positions in a field from 1: byte 29 of a 30-byte field is
// expected as 30. The database has 8 records, so flag_at(9) is the end mark's place. Field 5's
// length lies at 32 + 32 * 5 + 16: the header, five descriptors, then byte 16 of its own. Patches
// holding a zero byte pass their length, or the string would end there.
const std::vector<Damage> DAMAGES = {
    {"version byte", [](auto& dbf, auto&) { patch(dbf, 0, "\x03"); }, CHECK_HEADER_VERSION, 0, -1, 3},
    {"record length", [](auto& dbf, auto&) { patch(dbf, 10, std::string("\xC3\x00", 2)); }, CHECK_HEADER_RECORD_LENGTH,
     0, -1, 195},
    {"descriptor terminator", [](auto& dbf, auto&) { patch(dbf, LAYOUT_HEADER_LENGTH - 1, " "); }, CHECK_HEADER_LENGTH,
     0, -1, LAYOUT_HEADER_LENGTH, -1},
    {"field length", [](auto& dbf, auto&) { patch(dbf, 32 + 32 * 5 + 16, "\x1F"); }, CHECK_HEADER_FIELDS, 0, 5},
    {"field name", [](auto& dbf, auto&) { patch(dbf, 32 + 32 * 9, "SOURCELISU"); }, CHECK_HEADER_FIELDS, 0, 9},
    {"cut in the last record", [](auto& dbf, auto&) { cut(dbf, flag_at(8) + 100); }, CHECK_TABLE_SHORT, 8, -1, 8, 7},
    {"no end mark", [](auto& dbf, auto&) { cut(dbf, flag_at(9)); }, CHECK_END_MARK_MISSING, 0, -1},
    {"end mark overwritten", [](auto& dbf, auto&) { patch(dbf, flag_at(9), "X"); }, CHECK_END_MARK, 0, -1, 'X'},
    {"bytes after the end", [](auto& dbf, auto&) { append(dbf, "junk"); }, CHECK_AFTER_END, 0, -1, 4},
    {"flag", [](auto& dbf, auto&) { patch(dbf, flag_at(5), "D"); }, CHECK_FLAG, 5, -1, 'D'},
    {"caption marked", [](auto& dbf, auto&) { patch(dbf, flag_at(1), "*"); }, CHECK_CAPTION_DELETED, 1, -1},
    {"help marked", [](auto& dbf, auto&) { patch(dbf, flag_at(2), "*"); }, CHECK_HELP_DELETED, 2, -1},
    {"help name", [](auto& dbf, auto&) { patch(dbf, field_at(2, 0), "HELP.TXT    "); }, CHECK_HELP_NAME, 2, 0},
    {"blank pointer", [](auto& dbf, auto&) { patch(dbf, field_at(7, SOURCELIST), "          "); }, CHECK_MEMO_BLANK, 7,
     SOURCELIST},
    {"pointer not a number", [](auto& dbf, auto&) { patch(dbf, field_at(3, SOURCELIST), "      1x2 "); },
     CHECK_MEMO_NOT_NUMBER, 3, SOURCELIST},
    {"pointer 0", [](auto& dbf, auto&) { patch(dbf, field_at(8, SOURCELIST), pointer(0)); }, CHECK_MEMO_ZERO, 8,
     SOURCELIST},
    {"pointer at next block",
     [](auto& dbf, auto& dbt) { patch(dbf, field_at(8, SOURCELIST), pointer(next_block(dbt))); }, CHECK_MEMO_PAST_NEXT,
     8, SOURCELIST},
    {"pointer inside a longer text",
     [](auto& dbf, auto&) { patch(dbf, field_at(5, SOURCELIST), pointer(block_of(read_file_bytes(dbf), 4) + 1)); },
     CHECK_MEMO_INSIDE, 5, SOURCELIST, -1, 4},
    {"pointer shared",
     [](auto& dbf, auto&) { patch(dbf, field_at(7, SOURCELIST), pointer(block_of(read_file_bytes(dbf), 3))); },
     CHECK_MEMO_SHARED, 7, SOURCELIST, -1, 3},
    {"last text without its end mark",
     [](auto& dbf, auto& dbt) {
       std::string m = read_file_bytes(dbt);
       size_t from = static_cast<size_t>(block_of(read_file_bytes(dbf), 8)) * DBT_BLOCK;
       // Every 1Ah from record 8's block to the end of the file goes, since one left further on
       // would still end the text. Bytes are replaced one for one, so the file keeps its length.
       for (size_t i = from; i < m.size(); ++i)
         if (m[i] == '\x1A') m[i] = '.';
       write_file_bytes(dbt, m);
     },
     CHECK_MEMO_UNTERMINATED, 8, SOURCELIST},
    {"memo header", [](auto&, auto& dbt) { patch(dbt, 0, std::string(1, static_cast<char>(next_block(dbt) + 3))); },
     CHECK_MEMO_HEADER, 0, -1},
    {"lead byte ends a field", [](auto& dbf, auto&) { patch(dbf, field_at(4, 5) + 29, "\x82"); }, CHECK_SJIS_LONE_LEAD,
     4, 5, 30},
    {"bad second byte", [](auto& dbf, auto&) { patch(dbf, field_at(6, 4) + 2, "\x88\x31"); }, CHECK_SJIS_BAD_SECOND, 6,
     4, 3, 0x31},
    // Last, so that the tests that name a damage by its place keep it.
    {"count one short", [](auto& dbf, auto&) { patch(dbf, 4, "\x07"); }, CHECK_PAST_COUNT, 8, -1, 1, 7},
    {"only the caption record",
     [](auto& dbf, auto&) {
       // Cutting at record 2's flag leaves the header and the caption record.
       cut(dbf, flag_at(2));
       // The new end mark must follow the cut; without it the missing mark would be a second
       // problem.
       append(dbf, "\x1A");
       patch(dbf, 4, std::string("\x01\x00\x00\x00", 4));
     },
     CHECK_HELP_MISSING, 0, -1},
    // An escape that would act on a terminal where the field is shown, and
    // DEL at a field's end.
    {"control character", [](auto& dbf, auto&) { patch(dbf, field_at(5, 0) + 2, "\x1B"); }, CHECK_CONTROL, 5, 0, 3,
     0x1B},
    {"delete character", [](auto& dbf, auto&) { patch(dbf, field_at(3, 8) + 29, "\x7F"); }, CHECK_CONTROL, 3, 8, 30,
     0x7F},
};
