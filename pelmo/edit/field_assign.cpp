/*
 * Turns FIELD=VALUE arguments into stored field bytes and copies those into record images. A
 * caller gets the table's names from assign_names_of, passes them with the arguments to
 * assign_parse, and gives the resulting list to assign_apply once the image holds its other
 * contents. Parsing changes no record: it fills the list and sends refusals and notes out through
 * the EditDb. When the stored record is passed too, a value that reads as the field already does
 * can keep the old bytes.
 */
#include "pelmo/edit/field_assign.h"

#include <cstring>
#include <string_view>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/json.h"
#include "pelmo/edit/file_record.h"
#include "pelmo/record/export_row.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/kept_forms.h"

// The caption record is read only when the header counts it and the file holds it whole, that is,
// when the offset of the record after it is within table_size. caption + 1 steps over the deletion
// flag to the image.
FieldNames assign_names_of(EditDb* db) {
  EditRecord caption;
  if (db->table.record_count >= LAYOUT_CAPTION_RECORD &&
      db_record_offset(&db->table, LAYOUT_CAPTION_RECORD + 1) <= db->table_size &&
      edit_read_quietly(db, LAYOUT_CAPTION_RECORD, caption))
    return field_names_of(caption + 1);
  return field_names_of(nullptr);
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// Whether a value given (UTF-8) reads as the field does (shown: as the
// export gives it): the same text, trailing spaces aside, and for FILESIZE,
// which stands where file_size_put places it, leading spaces aside too.
bool reads_as_field(int field, std::string_view given, std::string_view shown) {
  // For FILESIZE a given "123" equals a shown "  123"; in another field the leading spaces would
  // make them differ.
  const auto cut = [field](std::string_view v) {
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    while (field == FILE_SIZE_FIELD && !v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v;
  };
  return cut(given) == cut(shown);
}

}  // namespace

// A refused argument does not end the loop, so one run reports every bad argument. After a refusal
// *out may still hold the values that passed; use it only when the result is 0.
int assign_parse(EditDb* db, const FieldNames& names, const std::vector<const char*>& args, AssignFields which,
                 std::vector<FieldAssign>* out, int forms, const unsigned char* stored) {
  int status = 0;
  ExportRow shown;  // the stored fields as the export gives them
  if (stored) export_fill_fields(&shown, 0, stored);
  bool taken[LAYOUT_FIELD_COUNT] = {};
  std::vector<std::string> notes;  // said once every value is taken
  for (const char* arg : args) {
    // The first = splits the argument, so the value may hold more of them: FIELD_A=x=y gives the
    // value x=y.
    const char* eq = std::strchr(arg, '=');
    const std::string name = eq ? std::string(arg, eq) : std::string(arg);
    if (!eq) {
      status = edit_refuse(db, name + ": not FIELD=VALUE");
      continue;
    }
    const int field = field_name_find(names, name);
    std::string why;
    // The results that are no text field are ruled out first, because the last test uses field as
    // an index into taken.
    if (field == FIELD_NAME_UNKNOWN) {
      why = "no such field; the fields are named " + joined(field_name_suggestions(names, name));
    } else if (field == LAYOUT_SOURCELIST_FIELD) {
      why = "the memo text is given with pelmo memo RECORD --set FILE";
    } else if (field == FIELD_NAME_DELETED) {
      why = "the deletion mark is set with pelmo mark and pelmo unmark";
    } else if (field == FIELD_NAME_RECORD || field == FIELD_NAME_STAMP) {
      why = field == FIELD_NAME_RECORD ? "the record number is not a field" : "the record's stamp is not a field";
    } else if (which == ASSIGN_CAPTIONS && field < LAYOUT_FIRST_CAPTION_FIELD) {
      why = "with --captions only the captions of FIELD_A to FIELD_E may be set";
    } else if (taken[field]) {
      why = std::string(LAYOUT_FIELD_AT[field].name) + " is named twice";
    }
    if (!why.empty()) {
      status = edit_refuse(db, name + ": " + why);
      continue;
    }
    // Set before the value is converted, so a second naming is reported even when the first value
    // is refused.
    taken[field] = true;
    FieldAssign a;
    a.field = field;
    a.name = name;
    FieldValueError error;
    FieldValueChange change;
    const int width = LAYOUT_FIELD_AT[field].width;
    const char* was = stored ? reinterpret_cast<const char*>(stored) + 1 + LAYOUT_FIELD_AT[field].offset : nullptr;
    const size_t given = std::strlen(eq + 1);
    if ((was ? field_value_to_sjis_kept(eq + 1, given, width, was, forms, a.bytes, &error, &change)
             : field_value_to_sjis(eq + 1, given, width, a.bytes, &error, forms, &change)) != FIELD_VALUE_OK) {
      status = edit_refuse(
          db, std::string(LAYOUT_FIELD_AT[field].name) + ": " + field_value_reason(error) + "; nothing was written");
      continue;
    }
    bool kept = false;
    // With the NEC forms a field that holds an IBM code is not kept, or the old code would survive
    // the choice of forms.
    if (was && (forms != SJIS_FORMS_NEC || !sjis_has_ibm_code(was, static_cast<size_t>(width))) &&
        reads_as_field(field, std::string_view(eq + 1, given),
                       std::string_view(row_value(shown, field), row_length(shown, field)))) {
      // The old bytes replace the converted ones, so a substitution counted during conversion no
      // longer applies and must not be noted.
      std::memcpy(a.bytes, was, static_cast<size_t>(width));
      change = FieldValueChange{};
      kept = true;
    }
    // A size stands right-aligned, as pelmo add and pelmo scan write one;
    // a kept one stays where it stands.
    if (field == FILE_SIZE_FIELD && !kept) file_size_put(a.bytes, FILE_SIZE_WIDTH, a.bytes);
    if (change.count > 0)
      notes.push_back(std::string(LAYOUT_FIELD_AT[field].name) + ": " + field_value_change_sentence(change));
    // The check sees the converted bytes, while the warning quotes the argument as typed.
    if (!file_status_value_in_form(field, a.bytes, static_cast<size_t>(width))) {
      // Why a word only: the fields are text the format does not interpret.
      std::string shown;
      json_string(eq + 1, &shown);
      notes.push_back("warning: " + std::string(LAYOUT_FIELD_AT[field].name) + ": " + shown +
                      " is not in the form pelmo add writes (" + file_status_form_name(field) +
                      "); it is stored as given");
    }
    out->push_back(a);
  }
  // Notes speak of values as stored, so they are dropped when an argument was refused.
  if (status == 0)
    for (const std::string& note : notes) edit_note(db, note);
  return status;
}

void assign_apply(const std::vector<FieldAssign>& values, unsigned char* image) {
  // The full width is copied, so nothing of a longer earlier value remains. pelmo add relies on
  // this running after the status fields are put in, so that a given value wins.
  for (const FieldAssign& a : values)
    std::memcpy(image + LAYOUT_FIELD_AT[a.field].offset, a.bytes, static_cast<size_t>(LAYOUT_FIELD_AT[a.field].width));
}
