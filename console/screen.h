// The 80 x 25 text screen model: character words and attribute bytes, the
// sixteen save slots, cell copies, and the console-mode writers.
#pragma once
#include <cstdint>

#include "host/terminal.h"

constexpr int SCR_COLS = 80;
constexpr int SCR_ROWS = 25;
constexpr int SCR_CELLS = 2000;
constexpr int SCR_SLOTS = 16;
constexpr int SCR_SLOT_BYTES = 6144;

// The program's screen model (lives for the run).
TermScreen& scr_model();

int scr_puts(int col, int row, int colour, const char* text);
int scr_attr(int col, int row, int count, int colour);
void scr_attr_rows(int col, int row, int count, int rows, int colour);
void scr_clear();
int scr_save(int col, int row, int width, int height, int slot);
int scr_restore(int col, int row, int slot);
int scr_read_cells(int col, int row, int width, int height, unsigned char* buffer);
int scr_write_cells(int col, int row, int width, int height, const unsigned char* buffer);
uint8_t scr_colour_attr(int code);
// Standard Shift-JIS to JIS X 0208: first and second JIS byte.
void sjis_to_jis(unsigned lead, unsigned second, unsigned* jis1, unsigned* jis2);
int scr_20_lines();

// Console writers.
void con_puts(const char* text);
void con_lines25();
void con_fkeys_off();
void con_fkeys_on();
