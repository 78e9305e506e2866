#include <string>

#include "db/layout.h"
#include "maint/dialogs.h"
#include "maint/handles.h"
#include "maint/names.h"

namespace {

// Open a Pelmora table and its memo file into one pair of shared handles.
// 1 when both are open; 0 after the failure has been shown, both closed.
int open_pair(const char* name, DbTable* table, DbMemo* memo) {
  if (db_open(name, table) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_CANNOT_OPEN);
    return 0;
  }
  if (db_reclen(table) != LAYOUT_RECORD_LENGTH) {
    db_close(table);
    msg_box(MSG_ROW, MSG_COL, MSG_BAD_STRUCTURE);
    return 0;
  }
  std::string memo_name = name_memo_of(name);
  if (dbt_open(memo_name.c_str(), memo) == DB_OK) return 1;
  msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
  db_close(table);
  return 0;
}

}  // namespace

int open_db_pair(const char* name) { return open_pair(name, &main_table, &main_memo); }

int open_db_pair2(const char* name) { return open_pair(name, &copy_table, &copy_memo); }
