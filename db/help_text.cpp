// The help text stored as the memo of the help record (record 2).
//
// Counting: a line is a run of bytes ended by CR LF, so the text is 34 lines
// and the last of them is empty (the text ends in CR LF CR LF).  Shift-JIS,
// at most 72 bytes a line, no NUL and no 1Ah (a 1Ah would end the memo
// text early).  Body lines are indented by two ideographic spaces; the
// section headings stand at the left margin.
#include "db/layout.h"

const char LAYOUT_HELP_TEXT[] =
    "           《Ｐｅｌｍｏｒａ　Ｖｅｒ１．１　ヘルプファイル》\r\n"
    "\r\n"
    "                                                    2026年12月制作\r\n"
    "\r\n"
    "　　このレコードのヘルプ情報を削除すると、プログラムが正常に\r\n"
    "　　動作しなくなることがあります。決して削除しないでください。\r\n"
    "\r\n"
    "１．走行環境\r\n"
    "　　Pelmora は dBASE の中から RUN コマンドで起動することはできません。\r\n"
    "　　起動時に使えるメモリの量を調べ、足りないときは起動しません。\r\n"
    "\r\n"
    "２．ディスクの環境\r\n"
    "　　Pelmora はハードディスクで使うことを前提に作られています。\r\n"
    "　　起動時または作業中にカレントドライブの空き容量が 100KB を\r\n"
    "　　下回ると、その旨を表示して作業を中止します。\r\n"
    "　　また、作業中にデータベースのあるドライブの空き容量が約 100KB\r\n"
    "　　を下回ると、作業が途中で中断されることがあります。\r\n"
    "\r\n"
    "３．扱うファイルについて\r\n"
    "　　新しいデータベースファイルは、別に添付の Pelmaint で作成します。\r\n"
    "　　Pelmora は .DBF ファイルと .DBT ファイルを同時に開きますので、\r\n"
    "　　この二つのファイルは同じドライブの同じディレクトリに置いて\r\n"
    "　　ください。\r\n"
    "　　作業中は、カレントドライブに作業ファイル PELMO.$WK を作ります。\r\n"
    "　　出力ファイルを含めると、同時に四つのファイルを開きます。\r\n"
    "　　エディタなど、それ自身が多くのファイルを開いているプログラム\r\n"
    "　　から Pelmora を起動するときは、同時に開くことのできるファイル\r\n"
    "　　の数に注意してください。\r\n"
    "\r\n"
    "★　お願い\r\n"
    "　　Pelmora を使用したことによって生じたいかなる損害についても、\r\n"
    "　　制作者は一切の責任を負いません。\r\n"
    "　　制作者の承諾なしに Pelmora を転載することを禁じます。\r\n"
    "\r\n";
