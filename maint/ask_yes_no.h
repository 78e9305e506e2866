// The Y/N question a job asks before it writes.
#pragma once

// Show "確認して下さい (Y/N)" at (col, row) and wait for a yes or no key (Y, y
// or the kana ﾝ; N, n or ﾐ); any other key beeps and asks again.  Returns 1
// for yes, 0 for no.
int ask_yes_no(int row, int col);
