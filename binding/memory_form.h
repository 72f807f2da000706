// A form held in plain memory, for the command line and the tests: each field keeps its text
// and selection as a control would. Each use of a field also notes where the walk's cursor
// stood, so that tests can see the order in which a walk touches the record.
#pragma once

#include <cstddef>

#include "binding/form_fields.h"

constexpr std::size_t memoryFieldTextSize = 1024;

struct FormField {
    char text[memoryFieldTextSize];
    int selected;    // -1 for none
    int entryCount;  // 0 for a text field
    std::size_t cursorAtLastUse;
    unsigned lastUse;  // when the field was last used, counting every use of any field
};

struct MemoryForm {
    FormField fields[FieldCount];
    CharacterForm form;  // points at `fields`
};

// Empties every field, clears every selection and gives the lists their entry counts.
void initMemoryForm(MemoryForm& memory);

// Whether every field holds the same text and selection in both forms.
bool sameFormContents(const MemoryForm& a, const MemoryForm& b);
