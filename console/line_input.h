// Editing one line of text in a fixed field of the screen.
#pragma once

int line_input(int col, int row, int shown_colour, int edit_colour, int done_colour, char* buffer);
