// dBASE III memo files (.DBT): 512-byte blocks; block 0 holds the number of
// the first free block (bytes 0-3, little-endian, the rest zero); a text
// starts at a block boundary and ends at its first 1Ah.
#pragma once
#include <cstdint>

#include "db/table.h"

constexpr int DBT_BLOCK = 512;

// An open memo file.  All zero is closed; `handle` is the descriptor plus one.
struct DbMemo {
  int handle;
  int32_t next_block;
  int32_t current_block;
  int32_t current_length;
};

int dbt_create(const char* path);
int dbt_open(const char* path, DbMemo* memo);
int dbt_close(DbMemo* memo);
int dbt_length(DbMemo* memo, int32_t block, int32_t* length);
int dbt_export(DbMemo* memo, int32_t block, const char* path, int32_t* written);
int dbt_import(DbMemo* memo, int32_t block, const char* path, int32_t* size);
int dbt_import_append(DbMemo* memo, int32_t* block, const char* path, int32_t* size);
int dbt_write(DbMemo* memo, int32_t block, const void* data, uint16_t n);
int dbt_write_append(DbMemo* memo, int32_t* block, const void* data, uint16_t n);
int dbt_is_open(const DbMemo* memo);
int32_t dbt_field_block(const char* text);
const char* db_field_text(const char* text, int n);

inline int dbt_fd(const DbMemo* memo) { return memo->handle - 1; }
