// The form as the walks see it: 22 fields reached through four operations. Each front-end
// completes `FormField` with its own kind of control and defines the four operations; the
// walks know nothing else of windows.
#pragma once

#include <cstddef>

struct FormField;

// Every field of the form, in the order the window creates its controls.
enum FieldId {
    NameField,
    HitPointsField,
    HitPointsMaxField,
    SpellPointsField,
    SpellPointsMaxField,
    AcPointsField,
    ExpPointsField,
    ExpLevelField,
    StrengthField,
    AgilityField,
    EnduranceField,
    AccuracyField,
    TalentField,
    PowerField,
    LongEdgedField,
    HackingField,
    PoleArmsField,
    ProjectileField,
    WizardryField,
    SorceryField,
    EnchantryField,
    HealingField,
    FieldCount
};

struct CharacterForm {
    FormField* fields[FieldCount];
};

// Text fields (the name and the numbers).
void setFieldText(FormField* field, const char* text);
std::size_t getFieldTextLength(FormField* field);
// Copies at most size - 1 characters and a NUL into `text`.
void getFieldText(FormField* field, char* text, std::size_t size);

// List fields. An index of -1, or one past the last entry, leaves no entry selected.
void selectFieldEntry(FormField* field, int index);
int selectedFieldEntry(FormField* field);  // -1 when none is selected
