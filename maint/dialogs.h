// Dialogs and checks shared by the jobs.
#pragma once
#include <cstdint>

enum MsgCode {
  MSG_DISK_SPACE = 0,
  MSG_NO_FILE = 1,
  MSG_CANNOT_OPEN = 2,
  MSG_BAD_STRUCTURE = 3,
  MSG_DBT_CANNOT_OPEN = 4,
  MSG_NO_MEMORY = 5,
  MSG_BAD_SIZE = 6,
  MSG_DRIVE_ERROR = 7,
  MSG_NO_HELP_RECORD = 8,
  MSG_NEED_FULL_PATH = 9,
  MSG_BAD_NAME = 10,
  MSG_NAME_CLASH = 11,
};

// Every caller opens the box here.
constexpr int MSG_ROW = 6;
constexpr int MSG_COL = 18;

int msg_box(int row, int col, int code);
int ask_yes_no(int row, int col);
void name_upper(char* name);
int32_t file_size(const char* name);
int64_t disk_free(const char* path);
int has_disk_space(char* path, int32_t need);
int open_db_pair(const char* name);
int open_db_pair2(const char* name);
