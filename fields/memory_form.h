// A form held in plain memory, for the command line and the tests: each field keeps its text
// and selection as a control would. Each use of a field is also numbered, so that tests can see
// the order in which a walk touches the fields.
#pragma once

#include <cstddef>

#include "fields/form_fields.h"

constexpr std::size_t memoryFieldTextSize = 1024;

struct MemoryField {
    char text[memoryFieldTextSize];
    int selected;      // -1 for none
    int entryCount;    // 0 for a text field
    unsigned lastUse;  // when the field was last used, counting every use of any field of the form
    unsigned* useCount;  // the form's count of uses
};

struct MemoryForm {
    MemoryField fields[FieldCount];
    unsigned useCount;
    CharacterForm form;  // points at `fields`
};

extern const FormOperations memoryFormOperations;

// Empties every field, clears every selection and gives the lists their entry counts.
void initMemoryForm(MemoryForm& memory);

// Whether every field holds the same text and selection in both forms.
bool sameFormContents(const MemoryForm& a, const MemoryForm& b);

// The form's operations on one of its fields, as the walks call them.
void setFieldText(MemoryField* field, const char* text);
std::size_t getFieldText(MemoryField* field, char* text, std::size_t size);
void selectFieldEntry(MemoryField* field, int index);
int selectedFieldEntry(MemoryField* field);
