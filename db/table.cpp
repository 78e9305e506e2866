// Creating, opening, reading, appending to and closing table files.
//
// Every number in a header is decoded and encoded byte by byte (db/bytes.h);
// every record offset is computed in 64 bits, so a hostile header can at worst
// make a seek or a read fail, never wrap an offset or overrun a buffer.
#include "db/table.h"

#include <cstdio>
#include <cstring>

#include "db/header.h"
#include "host/file.h"

namespace {

constexpr int64_t MAX_RECORDS = int64_t{1} << 30;          // exclusive
constexpr int64_t MAX_FILE_SIZE = (int64_t{1} << 31) - 1;  // inclusive

static_assert(sizeof(FieldSpec) == 14, "a field entry is 14 bytes");

bool seek_exact(int fd, int64_t at) { return at >= 0 && host_file_seek(fd, at, SEEK_SET) == at; }

bool write_exact(int fd, const void* data, long n) { return host_file_write(fd, data, n) == n; }

bool read_exact(int fd, void* data, long n) { return host_file_read(fd, data, n) == n; }

// Check one field entry and impose the lengths its type fixes.  Returns false
// for an entry that cannot be stored.
bool check_field(FieldSpec* f, bool* memo) {
  size_t name = strnlen(f->name, sizeof f->name);
  if (name < 1 || name > 10) return false;
  switch (f->type) {
    case 'C':
    case 'c':
      if (f->length < 1 || f->length > 254) return false;
      f->decimals = 0;
      return true;
    case 'D':
    case 'd':
      f->length = 8;
      f->decimals = 0;
      return true;
    case 'L':
    case 'l':
      f->length = 1;
      f->decimals = 0;
      return true;
    case 'M':
    case 'm':
      f->length = 10;
      f->decimals = 0;
      *memo = true;
      return true;
    case 'N':
    case 'n':
      if (f->length < 1 || f->length > 19) return false;
      if (f->decimals > 15) return false;
      if (f->decimals != 0 && f->decimals > f->length - 2) return false;
      return true;
    default: return false;
  }
}

// Steps of db_create after the file exists: header, descriptors, 0Dh 1Ah.
int write_new_table(int fd, int count, const FieldSpec* fields, bool memo, int sum, int32_t today) {
  if (!seek_exact(fd, 0)) return DB_ERR_IO;
  unsigned char area[DB_HEADER_SIZE] = {};
  DbHeader h{};
  h.version = memo ? DB_VERSION_MEMO : DB_VERSION_PLAIN;
  db_header_set_date(&h, today);
  h.record_count = 0;
  h.header_length = static_cast<uint16_t>(db_header_length_for(count));
  h.record_length = static_cast<uint16_t>(sum + 1);
  db_header_encode(h, area);
  if (!write_exact(fd, area, DB_HEADER_SIZE)) return DB_ERR_IO;
  for (int i = 0; i < count; ++i) {
    unsigned char d[DB_DESCRIPTOR_SIZE];
    db_descriptor_encode(fields[i], d);
    if (!write_exact(fd, d, DB_DESCRIPTOR_SIZE)) return DB_ERR_IO;
  }
  const unsigned char tail[2] = {DB_HEADER_END, EOF_MARK};
  if (!write_exact(fd, tail, 2)) return DB_ERR_IO;
  return DB_OK;
}

// Check the field list, imposing lengths and decimals on the copy in imposed.
// DB_OK with *memo (an M field is there) and *sum (the data length), or
// DB_ERR_FORMAT.
int check_list(int count, const FieldSpec* fields, FieldSpec* imposed, bool* memo, int* sum) {
  if (count < 1 || count > DB_MAX_FIELDS || !fields) return DB_ERR_FORMAT;
  *memo = false;
  *sum = 0;
  for (int i = 0; i < count; ++i) {
    imposed[i] = fields[i];
    if (!check_field(&imposed[i], memo)) return DB_ERR_FORMAT;
    *sum += imposed[i].length;
  }
  return *sum > DB_MAX_DATA ? DB_ERR_FORMAT : DB_OK;
}

// db_create: check the list, impose the lengths and decimals the types fix
// on a copy of it, then make the file, created anew or emptied, and write
// the empty table into it.
int create_table(const char* path, int count, const FieldSpec* fields) {
  int32_t today = dos_today();
  FieldSpec imposed[DB_MAX_FIELDS];
  bool memo = false;
  int sum = 0;
  if (check_list(count, fields, imposed, &memo, &sum) != DB_OK) return DB_ERR_FORMAT;
  int fd = host_file_create(path);
  if (fd < 0) return DB_ERR_OPEN;
  int result = write_new_table(fd, count, imposed, memo, sum, today);
  if (host_file_close(fd) != 0 && result == DB_OK) result = DB_ERR_IO;
  return result;
}

}  // namespace

int32_t dos_today() { return host_today(); }

int64_t db_record_offset(const DbTable* table, int64_t n) {
  if (table->header_length < 0) return -1;
  return static_cast<int64_t>(table->header_length) + (n - 1) * static_cast<int64_t>(table->record_length);
}

// Create an empty table from count field entries; the descriptors get the
// lengths and decimals the types impose, the caller's list is left as it is.
// The table is not left open.  A bad list gives DB_ERR_FORMAT before anything
// is written.
int db_create(const char* path, int count, const FieldSpec* fields) { return create_table(path, count, fields); }

int db_create_fd(int fd, int count, const FieldSpec* fields) {
  int32_t today = dos_today();
  FieldSpec imposed[DB_MAX_FIELDS];
  bool memo = false;
  int sum = 0;
  if (check_list(count, fields, imposed, &memo, &sum) != DB_OK) return DB_ERR_FORMAT;
  if (fd < 0) return DB_ERR_OPEN;
  return write_new_table(fd, count, imposed, memo, sum, today);
}

// Open an existing table for reading and writing.  The caller's handle is
// filled only on success; on failure the file is closed again.
int db_open(const char* path, DbTable* table) {
  int fd = host_file_open_rw(path);
  if (fd < 0) return DB_ERR_OPEN;
  int result = db_open_fd(fd, table);
  if (result != DB_OK) host_file_close(fd);
  return result;
}

int db_open_fd(int fd, DbTable* table) {
  if (fd < 0) return DB_ERR_OPEN;
  unsigned char area[DB_HEADER_SIZE];
  if (!seek_exact(fd, 0) || !read_exact(fd, area, DB_HEADER_SIZE)) return DB_ERR_IO;
  const DbHeader h = db_header_decode(area);
  if (h.version != DB_VERSION_PLAIN && h.version != DB_VERSION_MEMO) return DB_ERR_FORMAT;
  DbTable t{};
  t.handle = fd + 1;
  t.version = h.version;
  t.update_yy = h.update_yy;
  t.update_mm = h.update_mm;
  t.update_dd = h.update_dd;
  t.record_count = static_cast<int32_t>(h.record_count);
  t.header_length = static_cast<int16_t>(h.header_length);
  t.record_length = static_cast<int16_t>(h.record_length);
  t.current_record = 0;
  t.current_flag = 0;
  *table = t;
  return DB_OK;
}

// Rewrite the header's date (today) and record count; every other header
// byte goes back as read.  Afterwards the table is clean.
int db_header_image(DbTable* table, unsigned char* area) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  int fd = db_fd(table);
  if (!seek_exact(fd, 0) || !read_exact(fd, area, DB_HEADER_SIZE)) return DB_ERR_IO;
  DbHeader h = db_header_decode(area);
  db_header_set_date(&h, dos_today());
  h.record_count = static_cast<uint32_t>(table->record_count);
  db_header_encode(h, area);
  return DB_OK;
}

int db_flush_header(DbTable* table) {
  unsigned char area[DB_HEADER_SIZE];
  if (int r = db_header_image(table, area); r != DB_OK) return r;
  if (!seek_exact(db_fd(table), 0) || !write_exact(db_fd(table), area, DB_HEADER_SIZE)) return DB_ERR_IO;
  const DbHeader h = db_header_decode(area);
  table->update_yy = h.update_yy;
  table->update_mm = h.update_mm;
  table->update_dd = h.update_dd;
  return DB_OK;
}

// Close the table, rewriting its header first when it needs it.  A failed
// rewrite leaves the table open so the call can be repeated.
int db_close(DbTable* table) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (table->update_dd == 0 && !table->keep_header) {
    int r = db_flush_header(table);
    if (r != DB_OK) return r;
  }
  int r = host_file_close(db_fd(table)) == 0 ? DB_OK : DB_ERR_IO;
  // Why: the system releases the descriptor even when close reports an
  // error; keeping it would let a second close hit a descriptor that may by
  // then belong to another file.
  table->handle = 0;
  table->version = 0;
  return r;
}

// Read record n's field data into buffer (record_length - 1 bytes) and its
// flag into current_flag.  On any failure after the range checks the buffer
// holds spaces.
int db_read(DbTable* table, int32_t n, void* buffer) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  long data = table->record_length - 1;
  if (data <= 0) return DB_ERR_FORMAT;
  int result = DB_OK;
  unsigned char flag = 0;
  if (n < 1) {
    table->current_record = 0;
    result = DB_ERR_BOF;
  } else if (n > table->record_count) {
    table->current_record = table->record_count + 1;
    result = DB_ERR_EOF;
  } else {
    int fd = db_fd(table);
    if (!seek_exact(fd, db_record_offset(table, n)) || !read_exact(fd, &flag, 1) || !read_exact(fd, buffer, data)) {
      result = DB_ERR_IO;
    }
  }
  if (result != DB_OK) {
    std::memset(buffer, ' ', static_cast<size_t>(data));
    return result;
  }
  table->current_record = n;
  table->current_flag = flag;
  return DB_OK;
}

int32_t db_read_images(DbTable* table, int32_t first, void* images, int32_t count) {
  if (!db_is_open(table) || table->record_length < 1 || first < 1 || first > table->record_count) return -1;
  if (count > table->record_count - first + 1) count = table->record_count - first + 1;
  if (count <= 0) return 0;
  const long length = table->record_length;
  const long got = host_file_pread(db_fd(table), images, count * length, db_record_offset(table, first));
  return got < 0 ? -1 : static_cast<int32_t>(got / length);
}

// Add one active record after the last and rewrite the header.
int db_append(DbTable* table, const void* buffer) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (table->record_length < 1) return DB_ERR_FORMAT;
  // Why: a count that no longer fits the signed field stands for one of 2^31
  // or more in the file, far beyond the limit.
  if (table->record_count < 0 || static_cast<int64_t>(table->record_count) + 1 >= MAX_RECORDS) return DB_ERR_FULL;
  int64_t p = db_record_offset(table, static_cast<int64_t>(table->record_count) + 1);
  if (p + table->record_length + 1 > MAX_FILE_SIZE) return DB_ERR_FULL;
  int fd = db_fd(table);
  const unsigned char flag = ' ';
  const unsigned char mark = EOF_MARK;
  long data = table->record_length - 1;
  // The flag, the data and the new mark reach the system in one call.
  const HostPiece record[] = {{&flag, 1}, {buffer, data}, {&mark, 1}};
  if (!seek_exact(fd, p) || host_file_write_joined(fd, record, 3) != data + 2) return DB_ERR_IO;
  table->record_count += 1;
  table->current_record = table->record_count;
  table->current_flag = ' ';
  return db_flush_header(table);
}

int32_t db_reccount(const DbTable* table) { return db_is_open(table) ? table->record_count : 0; }

int db_reclen(const DbTable* table) {
  if (!db_is_open(table) || table->record_length < 0) return 0;
  return table->record_length;
}

int db_is_deleted(const DbTable* table) {
  return db_is_open(table) && table->current_flag == '*' && table->current_record >= 1 &&
         table->current_record <= table->record_count;
}

int db_is_open(const DbTable* table) {
  return table && table->handle >= 1 && (table->version == DB_VERSION_PLAIN || table->version == DB_VERSION_MEMO);
}
