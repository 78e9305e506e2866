// Operations on zero-terminated Shift-JIS strings that keep double-byte
// characters whole.  Results of sj_spaces, sj_rtrim and sj_mid live in two
// shared static buffers (A and B, 258 bytes each) and stay valid only until the
// next call that returns the same buffer; callers copy what they keep.
#pragma once
#include <cstdint>

constexpr int SJ_BUFFER_SIZE = 258;

int sj_char_type(const char* s, int index);
int sj_fix_tail(char* s);
void sj_delete_at(char* s, int index);
void sj_insert_space(char* s, int index);
char* sj_spaces(int n);
char* sj_rtrim(const char* s);
char* sj_mid(const char* s, int offset, int n);

// The first result buffer (A): line_input keeps its working text there.
char* sj_buffer_a();
