// The form as the walks see it: 22 fields reached through four operations that the form carries.
// Each kind of form gives its own fields and its own table of the operations; the walks know
// nothing else of windows.
#pragma once

#include <cstddef>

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

// A field of some kind of form: a control, a widget, a place in memory. Only the form's own
// operations know what it is.
struct FormField;

// The four operations through which the walks reach a form's fields; each kind of form has one
// table of them, so that forms of several kinds can live in one program.
struct FormOperations {
    // Text fields (the name and the numbers).
    void (*setText)(FormField* field, const char* text);
    // Copies at most size - 1 bytes of the field's text and a NUL into `text` (nothing when size
    // is 0) and returns the length of the whole text, as snprintf does.
    std::size_t (*getText)(FormField* field, char* text, std::size_t size);
    // List fields. An index of -1, or one past the last entry, leaves no entry selected.
    void (*selectEntry)(FormField* field, int index);
    int (*selectedEntry)(FormField* field);  // -1 when none is selected
};

struct CharacterForm {
    const FormOperations* operations;
    FormField* fields[FieldCount];
};

inline void setFieldText(const CharacterForm& form, int id, const char* text) {
    form.operations->setText(form.fields[id], text);
}
inline std::size_t getFieldText(const CharacterForm& form, int id, char* text, std::size_t size) {
    return form.operations->getText(form.fields[id], text, size);
}
inline void selectFieldEntry(const CharacterForm& form, int id, int index) {
    form.operations->selectEntry(form.fields[id], index);
}
inline int selectedFieldEntry(const CharacterForm& form, int id) {
    return form.operations->selectedEntry(form.fields[id]);
}
