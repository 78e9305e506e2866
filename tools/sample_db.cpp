// Sample databases through the table and memo engines: record images, the
// memo file name, and the engine writer.
#include "tools/sample_db.h"

#include <cstdio>
#include <cstring>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"

namespace {

// value cut or space-filled on the right to the field's width, at its offset.
void put_left(std::string* image, int field, const std::string& value) {
  const LayoutField& at = LAYOUT_FIELD_AT[field];
  size_t n = value.size() < static_cast<size_t>(at.width) ? value.size() : static_cast<size_t>(at.width);
  image->replace(static_cast<size_t>(at.offset), n, value, 0, n);
}

std::string blank_image() { return std::string(LAYOUT_IMAGE_LENGTH, ' '); }

void put_block(std::string* image, int32_t block) {
  char text[11];
  layout_format_block(text, block);
  image->replace(static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset), 10, text, 10);
}

// Overwrite the flag byte of record n.
int patch_flag(int fd, int32_t n, char flag) {
  int64_t at = LAYOUT_HEADER_LENGTH + static_cast<int64_t>(n - 1) * LAYOUT_RECORD_LENGTH;
  if (host_file_seek(fd, at, SEEK_SET) != at) return DB_ERR_IO;
  return host_file_write(fd, &flag, 1) == 1 ? DB_OK : DB_ERR_IO;
}

// Flags other than a space, by record number, after the engine wrote every
// record active.
int patch_flags(const char* dbf_path, const SampleDb& db) {
  bool any = db.caption_flag_marked || (db.help_record && db.help_flag != ' ');
  for (const SampleRecord& r : db.records) any = any || r.flag != ' ';
  if (!any) return DB_OK;
  int fd = host_file_open_rw(dbf_path);
  if (fd < 0) return DB_ERR_OPEN;
  int result = DB_OK;
  if (db.caption_flag_marked) result = patch_flag(fd, LAYOUT_CAPTION_RECORD, '*');
  if (result == DB_OK && db.help_record && db.help_flag != ' ')
    result = patch_flag(fd, LAYOUT_HELP_RECORD, db.help_flag);
  int32_t n = db.help_record ? LAYOUT_FIRST_FILE_RECORD : LAYOUT_HELP_RECORD;
  for (size_t i = 0; i < db.records.size() && result == DB_OK; ++i, ++n) {
    if (db.records[i].flag != ' ') result = patch_flag(fd, n, db.records[i].flag);
  }
  if (host_file_close(fd) != 0 && result == DB_OK) result = DB_ERR_IO;
  return result;
}

bool memo_texts_fit(const SampleDb& db) {
  for (const SampleRecord& r : db.records) {
    if (r.memo.size() > SAMPLE_MEMO_MAX) return false;
  }
  return true;
}

// Append every record of db to the open table and memo file.
int append_all(DbTable* table, DbMemo* memo, const SampleDb& db) {
  std::string image = sample_caption_image(db);
  int result = db_append(table, image.data());
  if (result == DB_OK && db.help_record) {
    int32_t block = 0;
    result = dbt_write_append(memo, &block, LAYOUT_HELP_TEXT, static_cast<uint16_t>(std::strlen(LAYOUT_HELP_TEXT)));
    if (result == DB_OK) result = db_append(table, sample_help_image().data());
  }
  for (size_t i = 0; i < db.records.size() && result == DB_OK; ++i) {
    const SampleRecord& r = db.records[i];
    int32_t block = 0;
    bool raw = r.raw_image.size() == static_cast<size_t>(LAYOUT_IMAGE_LENGTH);
    if (!raw && !r.blank_sourcelist) {
      result = dbt_write_append(memo, &block, r.memo.data(), static_cast<uint16_t>(r.memo.size()));
      if (result != DB_OK) break;
    }
    image = raw ? r.raw_image : sample_record_image(r, block);
    result = db_append(table, image.data());
  }
  return result;
}

}  // namespace

std::string sample_record_image(const SampleRecord& record, int32_t block) {
  std::string image = blank_image();
  for (int i = 0; i < LAYOUT_SOURCELIST_FIELD; ++i) put_left(&image, i, record.fields[i]);
  if (block != 0) put_block(&image, block);
  return image;
}

std::string sample_caption_image(const SampleDb& db) {
  std::string image = blank_image();
  for (int i = 0; i < LAYOUT_CAPTION_COUNT; ++i)
    put_left(&image, LAYOUT_FIRST_CAPTION_FIELD + i, db.captions[i].empty() ? LAYOUT_CAPTIONS[i] : db.captions[i]);
  return image;
}

std::string sample_help_image() {
  std::string image = blank_image();
  put_left(&image, 0, LAYOUT_HELP_NAME);
  put_left(&image, 4, LAYOUT_HELP_NOTICE);
  put_block(&image, 1);
  return image;
}

int sample_build_engine(const char* dbf_path, const SampleDb& db) {
  if (!memo_texts_fit(db)) return DB_ERR_FORMAT;
  int result = db_create(dbf_path, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS);
  if (result != DB_OK) return result;
  std::string memo_path = name_memo_of(dbf_path);
  result = dbt_create(memo_path.c_str());
  if (result != DB_OK) return result;

  DbTable table{};
  DbMemo memo{};
  result = db_open(dbf_path, &table);
  if (result != DB_OK) return result;
  result = dbt_open(memo_path.c_str(), &memo);
  if (result == DB_OK) result = append_all(&table, &memo, db);
  int closed = dbt_is_open(&memo) ? dbt_close(&memo) : DB_OK;
  if (result == DB_OK) result = closed;
  closed = db_close(&table);
  if (result == DB_OK) result = closed;
  if (result == DB_OK) result = patch_flags(dbf_path, db);
  return result;
}

int sample_build(const char* dbf_path, const SampleDb& db) {
  if (db.records.size() >= SAMPLE_DIRECT_MIN) return sample_build_direct(dbf_path, db);
  return sample_build_engine(dbf_path, db);
}
