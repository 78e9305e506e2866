// The converter's console writers.  Why: PELMOTXT has no full screen, so it
// writes straight to the host sink instead of the full-screen console layer;
// its direct writes and its formatted messages meet in that one sink and keep
// their order, and the sink sends them to standard output or, for a failure,
// to standard error.
#include "convert/convert.h"
#include "host/console_out.h"

void cvt_puts(const char* sjis) { host_console_puts(sjis); }

void cvt_beep() { host_bell(); }

void cvt_color(int code) {
  switch (code) {
    case 7: host_console_color("\x1b[m"); break;
    case 12: host_console_color("\x1b[41m"); break;
    case 15: host_console_color("\x1b[46m"); break;
    default: break;
  }
}

void cvt_usage() {
  cvt_beep();
  cvt_color(7);
  cvt_usage_text();
}

void cvt_usage_text() {
  cvt_puts("\r\n書式： PELMOTXT  変換元.DBF  出力ファイル名称　　オプション\r\n");
  cvt_puts("【オプション】\r\n");
  cvt_puts("           SDF       ･･･ 固定長テキストファイル形式\r\n");
  cvt_puts("           BLANK     ･･･ 項目データー間をスペースで句切る形式\r\n");
  cvt_puts("           DELIMITED ･･･ 項目データー間を[,]で句切る形式\r\n\r\n");
  cvt_puts("【例】\r\n");
  cvt_puts("           PELMOTXT PELMO.DBF PROC.TXT SDF\r\n\r\n");
}
