// The name-entry frame the jobs draw around their name fields: four 60-cell
// lines of box-drawing characters with the prompt in the second line.
#pragma once

// Draw the frame with its top-left cell at (col, row), colour 7.  prompt is at
// most 56 bytes; it is filled up with spaces to 56.
void name_frame_draw(int col, int row, const char* prompt);
