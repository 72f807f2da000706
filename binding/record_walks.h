// The load and save walks: every interpreted field of the record, between the record and the
// form, in the record's own order.
#pragma once

#include <cstddef>

#include "binding/form_fields.h"
#include "record/character_record.h"

enum class FieldKind {
    Choice,  // a list; its value is the selected index, -1 for none
    Number,  // an edit field holding decimal text
};

extern std::size_t fieldCursor;  // offset in the record of the next step

// One load step: reads `width` bytes at the cursor into the field and advances.
void showField(const CharacterRecord& record, FormField* field, FieldKind kind, std::size_t width,
               unsigned base);
// One save step: stores the field's value in `width` bytes at the cursor and advances. A list
// left without a selection because its stored value had no entry (`base + entryCount` or
// above) keeps that value.
void collectField(FormField* field, CharacterRecord& record, FieldKind kind, std::size_t width,
                  unsigned base, unsigned entryCount);

// Puts every interpreted field of `record` into `form`.
void showRecord(const CharacterRecord& record, const CharacterForm& form);
// Puts every field of `form` into `record`, the attributes into both copies. Only reads the
// form; bytes the editor does not interpret stay as they are.
void collectRecord(const CharacterForm& form, CharacterRecord& record);
