/*
 * Decides whether one record passes a search or a filter, and puts the query into words.
 * query_prepare builds the matcher from the word, or query_value stores a field and its value;
 * query_test then reads only what belongs to that kind. The fields are looked at before the memo,
 * so the memo file is read only when they have not settled the answer.
 */
#include "pelmo/browse/view/query.h"

#include "host/charset.h"
#include "pelmo/browse/view/columns.h"
#include "pelmo/read/search.h"

bool query_prepare(BrowseQuery* q) {
  q->kind = QUERY_WORD;
  if (q->word.empty() || text_has_cut_char(q->word)) return false;
  text_matcher_init(&q->matcher, q->word, q->fold_width);
  return true;
}

void query_value(BrowseQuery* q, int field, const std::string& value) {
  q->kind = QUERY_VALUE;
  q->field = field;
  q->value = value;
}

std::string query_field_value(const unsigned char* rec, int field) {
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  char cut[LAYOUT_WIDEST_FIELD + 1];
  // rec + 1 steps over the flag byte, so that the field is cut from the image.
  layout_cut_field(reinterpret_cast<const char*>(rec + 1), field, cut);
  return std::string(cut, static_cast<size_t>(layout_trimmed_width(cut, f.width)));
}

int query_test(const BrowseQuery& q, BrowseSource* s, const PendingRecord* change, const unsigned char* shown) {
  if (q.kind == QUERY_VALUE) return query_field_value(shown, q.field) == q.value ? 1 : 0;
  if (q.scope != QUERY_MEMO && search_record_fields(q.matcher, shown) != 0) return 1;
  if (q.scope == QUERY_FIELDS) return 0;
  if (change && change->memo_changed)
    return text_find(q.matcher, change->memo.data(), change->memo.size()) != TEXT_NO_MATCH ? 1 : 0;
  if (s->memo.fd < 0) return 0;
  // A damaged memo counts as no match and the work goes on; a failed read gives -1, on which
  // work_step ends the whole work.
  switch (search_record_memo(q.matcher, &s->memo, shown)) {
    case SEARCH_MEMO_YES: return 1;
    case SEARCH_MEMO_FAILED: return -1;
    case SEARCH_MEMO_NO:
    case SEARCH_MEMO_DAMAGED: return 0;
  }
  return 0;
}

std::string query_describe(const BrowseQuery& q, const BrowseSource& s) {
  if (q.kind == QUERY_VALUE) {
    const std::string heading = columns_heading(s.has_caption ? s.caption + 1 : nullptr, q.field);
    return sjis_to_utf8(heading.data(), heading.size()) + " = " + sjis_to_utf8(q.value.data(), q.value.size());
  }
  return sjis_to_utf8(q.word.data(), q.word.size());
}
