// The 80 x 25 text screen model: character words and attribute bytes, the
// sixteen save slots, cell copies, and the console-mode writers.
//
// Cells are named by index row * 80 + column; every run of cells goes on
// across row ends and stops only at cell 2000.  Results: 0 done, 1 an argument
// out of range (nothing done), 2 the run reached the end of the screen (what
// fitted is written), 5 a save slot holds no valid record.
#pragma once
#include <cstdint>

#include "term/terminal.h"

constexpr int SCR_COLS = TERM_COLS;
constexpr int SCR_ROWS = TERM_ROWS;
constexpr int SCR_CELLS = TERM_CELLS;
constexpr int SCR_SLOTS = 16;
constexpr int SCR_SLOT_BYTES = 6144;

// The program's screen model (lives for the run; all zero at start).
TermScreen& scr_model();

// Write a Shift-JIS text from (col, row) in colour code colour (-1 leaves the
// attributes as they are).  Half characters left at either end of the text
// are blanked.  0 written, 1 start cell off the screen, 2 the text ran into
// the end of the screen.
int scr_puts(int col, int row, int colour, const char* text);
// Give count cells from (col, row) the attribute of colour.  0 done (also for
// count 0), 1 start cell off the screen, 2 the run reached the end.
int scr_attr(int col, int row, int count, int colour);
// scr_attr on rows row, row + 1, ... until one call does not return 0.
void scr_attr_rows(int col, int row, int count, int rows, int colour);
// Every cell blank (0020h) in white (E1h).
void scr_clear();
// Keep the rectangle of width x height cells at (col, row) in slot 1 to 16.
// 0 saved, 1 an argument out of range.
int scr_save(int col, int row, int width, int height, int slot);
// Put the rectangle of slot back with its top-left cell at (col, row).
// 0 restored, 1 an argument out of range, 5 no valid record in the slot, 2 the
// next row would start beyond the end of the screen.
int scr_restore(int col, int row, int slot);
// Copy a rectangle of cells to / from a buffer of 3 bytes per cell (character
// word low byte first, then the attribute).  0, 1 an argument out of range, 2
// the copy reached the end of the screen (also when it ended exactly there).
int scr_read_cells(int col, int row, int width, int height, unsigned char* buffer);
int scr_write_cells(int col, int row, int width, int height, const unsigned char* buffer);
// The attribute byte of a colour code: ones digit the colour, tens digit the
// effects 1 reverse, 2 blink, 4 underline, 8 vertical line.  Always shown.
uint8_t scr_colour_attr(int code);
// 1 in 20-line mode; a terminal is always in 25-line mode, so 0.
int scr_20_lines();
// The 6144-byte store of slot 1 to 16, nullptr for any other number.  Why:
// tests inspect a saved record and damage it.
unsigned char* scr_slot_bytes(int slot);

// Put the model on the terminal now, when one is taken.  Why: the screen is
// otherwise drawn only before a key is waited for, and a long job that waits
// for none shows its progress through this.
void scr_present();

// Console writers.
void con_puts(const char* text);
void con_lines25();
void con_fkeys_off();
void con_fkeys_on();
