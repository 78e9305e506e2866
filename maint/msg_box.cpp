// The pop-up message box: a heavy frame of 38 cells by 3 rows with a shadow,
// one message of a fixed table, and a blinking key prompt.
#include "maint/msg_box.h"

#include "console/keys.h"
#include "console/screen.h"
#include "jobs/job_codes.h"
#include "maint/colours.h"

namespace {

constexpr int SLOT = 16;

struct Shown {
  int count = 0;
  int last = -1;
};
Shown g_shown;

const char* const MESSAGES[MSG_COUNT] = {
    "ディスク容量が不足しています",       "該当するファイルがありません",
    "ファイルがオープンできません",       "ファイル構造が違っています",
    "ＤＢＴファイルがオープン出来ません", "動作環境に必要なメモリーが不足です",
    "ファイルサイズが適合しません",       "カレントドライブエラー",
    "ヘルプレコードがありません",         "出力名称はフルパスで記入して下さい",
    "ファイル名称が不適切です",           "ファイル名称が重複しています",
};

}  // namespace

int maint_box_of(int reason) {
  switch (static_cast<JobReason>(reason)) {
    case JOB_NO_DBF:
    case JOB_OWN_MEMO_NAME: return MSG_BAD_NAME;
    case JOB_NOT_FULL_PATH: return MSG_NEED_FULL_PATH;
    case JOB_NO_SUCH_TABLE: return MSG_NO_FILE;
    case JOB_TABLE_EXISTS:
    case JOB_MEMO_EXISTS: return MSG_NAME_CLASH;
    case JOB_NO_DISK_SPACE: return MSG_DISK_SPACE;
    case JOB_TABLE_NOT_OPENED:
    case JOB_TABLE_NOT_MADE:
    case JOB_TABLE_NOT_OWN:
    case JOB_DIR_NOT_WRITABLE:
    case JOB_TABLE_NOT_REPLACED:
    // Why "cannot be opened": a table in use by another program, or changed
    // by one behind its lock, is there but cannot be had.
    case JOB_TABLE_IN_USE:
    case JOB_UNSETTLED:
    case JOB_TABLE_CHANGED: return MSG_CANNOT_OPEN;
    case JOB_NOT_PELMORA:
    case JOB_NO_FILE_RECORDS: return MSG_BAD_STRUCTURE;
    case JOB_MEMO_NOT_OPENED:
    case JOB_MEMO_NOT_MADE:
    case JOB_HELP_NOT_STORED:
    case JOB_MEMO_NOT_OWN:
    case JOB_MEMO_NOT_REPLACED: return MSG_DBT_CANNOT_OPEN;
    case JOB_WORK_FILE_UNWRITABLE:
    case JOB_WORK_FILE_IN_USE:
    case JOB_TRANSFER_FAILED: return MSG_DRIVE_ERROR;
    // No box: a passed check, and the stops that end the program or the
    // job in their own way (the record failure rule, a termination signal).
    case JOB_OK:
    case JOB_RECORD_FAILED:
    case JOB_TERMINATED: return -1;
  }
  return -1;  // a number that is no JobReason
}

const char MSG_BOX_TOP[] =
    "\x86\xB1"
    "\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7"
    "\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7\x86\xA7"
    "\x86\xB5";
const char MSG_BOX_MIDDLE[] =
    "\x86\xA9"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x86\xA9";
const char MSG_BOX_BOTTOM[] =
    "\x86\xB9\x86\xA7\x86\xA7"
    "どれかキーを押して下さい"
    "\x86\xA7\x86\xA7\x86\xA7\x86\xBD";

static_assert(sizeof MSG_BOX_TOP == MSG_BOX_WIDTH + 1);
static_assert(sizeof MSG_BOX_MIDDLE == MSG_BOX_WIDTH + 1);
static_assert(sizeof MSG_BOX_BOTTOM == MSG_BOX_WIDTH + 1);

const char* msg_text(int code) { return code >= 0 && code < MSG_COUNT ? MESSAGES[code] : ""; }

int msg_boxes_shown() { return g_shown.count; }

int msg_last_code() { return g_shown.last; }

int msg_box(int row, int col, int code) {
  ++g_shown.count;
  g_shown.last = code;
  beep();
  scr_save(col, row, MSG_BOX_WIDTH + 3, 4, SLOT);
  msg_box_draw(row, col, code);
  // Why the second clear: a key that sends several bytes leaves the rest of
  // them behind, and they must not reach the next input.
  kbd_clear();
  kbd_getkey();
  kbd_clear();
  return scr_restore(col, row, SLOT);
}

void msg_box_draw(int row, int col, int code) {
  scr_attr_rows(col + 1, row + 1, MSG_BOX_WIDTH, 3, COLOUR_SHADOW);
  scr_puts(col, row, COLOUR_BOX, MSG_BOX_TOP);
  scr_puts(col, row + 1, COLOUR_BOX, MSG_BOX_MIDDLE);
  scr_puts(col, row + 2, COLOUR_BOX, MSG_BOX_BOTTOM);
  // The key prompt "どれかキーを押して下さい" blinks.
  scr_attr(col + 6, row + 2, 24, COLOUR_BOX_PROMPT);
  scr_puts(col + 2, row + 1, COLOUR_BOX, msg_text(code));
}
