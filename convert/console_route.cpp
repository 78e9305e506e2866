// The converter's console writers.  Why: PELMOTXT writes to standard output
// only, so it goes straight to the host sink instead of the full-screen
// console layer; both of the original's routes (direct writes and the
// buffered stream) meet in that one sink and keep their order.
#include "convert/convert.h"
#include "host/console_out.h"

void cvt_puts(const char* sjis) { host_console_puts(sjis); }

void cvt_beep() { host_bell(); }

void cvt_color(int code) {
  const char* rest;
  switch (code) {
    case 7: rest = "[m"; break;
    case 12: rest = "[41m"; break;
    case 15: rest = "[46m"; break;
    default: return;
  }
  host_console_write("\x1b", 1);
  cvt_puts(rest);
}

void cvt_usage() {
  cvt_beep();
  cvt_color(7);
  cvt_puts("\r\n書式： PELMOTXT  変換元.DBF  出力ファイル名称　　オプション\r\n");
  cvt_puts("【オプション】\r\n");
  cvt_puts("           SDF       ･･･ 固定長テキストファイル形式\r\n");
  cvt_puts("           BLANK     ･･･ 項目データー間をスペースで句切る形式\r\n");
  cvt_puts("           DELIMITED ･･･ 項目データー間を[,]で句切る形式\r\n\r\n");
  cvt_puts("【例】\r\n");
  cvt_puts("           PELMOTXT PELMO.DBF PROC.TXT SDF\r\n\r\n");
}
