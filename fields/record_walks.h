// The load and save walks: every interpreted field of the record, between the record and the
// form, in the record's own order, row by row of the field table.
#pragma once

#include "fields/form_fields.h"
#include "fields/record_fields.h"
#include "record/character_record.h"

// One load step: reads the row's bytes into the row's field of `form`. A list value without an
// entry (a rank of 0, or one past the list) selects none.
void showField(const CharacterRecord& record, const CharacterForm& form, const RecordField& row);
// One save step: stores the value of the row's field in the row's bytes. A list left without a
// selection because its stored value had no entry (`base + entryCount` or above) keeps that
// value.
void collectField(const CharacterForm& form, CharacterRecord& record, const RecordField& row);

// Puts every interpreted field of `record` into `form`.
void showRecord(const CharacterRecord& record, const CharacterForm& form);
// Puts every field of `form` into `record`, the attributes into both copies. Only reads the
// form; bytes the editor does not interpret stay as they are.
void collectRecord(const CharacterForm& form, CharacterRecord& record);
