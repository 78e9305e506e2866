// The memo text of a pelmo show block, written piece by piece as it is read
// from the memo file, so that a text of any length is shown in the memory
// of one piece: each line indented by four spaces, its control characters
// shown as escapes (pelmo/cli/visible.h, tabs kept), and the line break
// after its last line the text's own or added.
#pragma once
#include <cstddef>

#include "db/read_only.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/record/memo_span.h"

// The lines of the text t into out, flushed as they gather (out->failed
// tells of the output); nothing for an empty text.  piece as for
// memo_span_each.  DB_OK, or DB_ERR_IO when the memo file cannot be read.
int show_memo_lines(DbReadMemo* memo, MemoSpan* t, OutBuffer* out, size_t piece = MEMO_PIECE);
