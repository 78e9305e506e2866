// dBASE III memo files (.DBT): 512-byte blocks; block 0 holds the number of
// the first free block (bytes 0-3, little-endian, the rest zero); a text
// starts at a block boundary and ends at its first 1Ah.
#pragma once
#include <cstdint>
#include <string>

#include "db/table.h"

constexpr int DBT_BLOCK = 512;

// A table's memo file has the table's name with its last character replaced:
// this gives that character from the table name's last one ('t' after a
// lower-case letter a to z, 'T' after anything else).
constexpr char dbt_name_last(char table_last) { return table_last >= 'a' && table_last <= 'z' ? 't' : 'T'; }
// The memo file name of a table name, the last character replaced as above;
// "" for "".
std::string name_memo_of(const char* table_name);

// An open memo file.  All zero is closed; `handle` is the descriptor plus one.
struct DbMemo {
  int handle;
  int32_t next_block;
  int32_t current_block;
  int32_t current_length;
};

int dbt_create(const char* path);
int dbt_open(const char* path, DbMemo* memo);
// The descriptor forms (as db_create_fd and db_open_fd): dbt_create_fd
// writes an empty memo file into fd from its start and leaves it open;
// dbt_open_fd takes fd as the open memo file on DB_OK (dbt_close then closes
// it), and leaves it to the caller on a failure.
int dbt_create_fd(int fd);
int dbt_open_fd(int fd, DbMemo* memo);
// A failing close gives DB_ERR_IO with the handle cleared, since the
// descriptor is gone (as db_close).
int dbt_close(DbMemo* memo);
int dbt_length(DbMemo* memo, int32_t block, int32_t* length);
// The output is opened as a work file (dbt_work_open): a name that is no
// plain file gives DB_ERR_OPEN and is left as it was.
int dbt_export(DbMemo* memo, int32_t block, const char* path, int32_t* written);
int dbt_import(DbMemo* memo, int32_t block, const char* path, int32_t* size);
int dbt_import_append(DbMemo* memo, int32_t* block, const char* path, int32_t* size);

// The work file that carries texts from one memo file to another, opened once
// and used through its descriptor, so that no later change of the name can
// put another file in its place.
// dbt_work_open: *fd = -1 first.  A name that does not exist is created new;
// an existing regular file with one name, reached without a symbolic link, is
// opened as it is.  A symbolic link, a file with other names, a directory, a
// device, a FIFO or a socket gives DB_ERR_OPEN and stays exactly as it was.
int dbt_work_open(const char* path, int* fd);
// dbt_export and dbt_import_append through the open work file: the export
// writes the text and its terminator over the file from its start and cuts it
// there; the import stores the whole file from its start.  Results as the
// named forms; DB_ERR_OPEN for a negative descriptor.
int dbt_export_fd(DbMemo* memo, int32_t block, int work_fd, int32_t* written);
int dbt_import_append_fd(DbMemo* memo, int32_t* block, int work_fd, int32_t* size);
// Close the work file: DB_OK, DB_ERR_IO for a failing close (the descriptor
// is gone all the same), DB_ERR_OPEN for a negative descriptor.
int dbt_work_close(int fd);
int dbt_write(DbMemo* memo, int32_t block, const void* data, uint16_t n);
int dbt_write_append(DbMemo* memo, int32_t* block, const void* data, uint16_t n);
int dbt_is_open(const DbMemo* memo);
int32_t dbt_field_block(const char* text);

inline int dbt_fd(const DbMemo* memo) { return memo->handle - 1; }
