// Whether replacing or closing a form would throw edits away, and the question asked before it
// does: the Linux window and the page ask on Open and on closing, the Windows window on Open. The
// form is collected as Save would collect it and compared with what it collected just after the
// last load or save, so that a save whose bytes Save would rewrite anyway (two attribute copies
// that differ) counts as unedited until the user changes a field, and a save that failed keeps its
// edits counted.
#pragma once

#include <cstring>

#include "editor/edit_session.h"
#include "fields/record_walks.h"
#include "text/bounded_text.h"

// The question before unsaved edits are thrown away, and its answers ('&' marks a mnemonic).
constexpr const char* unsavedEditsCaption = "Unsaved Changes";
enum class UnsavedEditsAnswer { Save, Discard, Cancel };
constexpr const char* saveAnswerLabel = "&Save";
constexpr const char* discardAnswerLabel = "&Discard";
constexpr const char* cancelAnswerLabel = "Cancel";

struct UneditedCharacter {
    CharacterRecord collected;  // what the form collected when it held no edit
};

// Notes the form as it is now, just after a load or a save, as holding no edit.
inline void noteFormUnedited(const EditSession& session, const CharacterForm& form,
                             UneditedCharacter& unedited) {
    unedited.collected = session.record;
    collectRecord(form, unedited.collected);
}

// Notes the character that a save has just written as holding no edit: the form as it was when
// the save began (the save collected it into the session's record), so that an edit made while a
// save was under way stays an edit.
inline void noteSavedRecordUnedited(const EditSession& session, UneditedCharacter& unedited) {
    unedited.collected = session.record;
}

// Whether a file is loaded and the form would now save a character other than the unedited one.
inline bool formHasUnsavedEdits(const EditSession& session, const CharacterForm& form,
                                const UneditedCharacter& unedited) {
    if (!hasFile(session)) return false;
    CharacterRecord now = session.record;
    collectRecord(form, now);
    return !sameRecord(now, unedited.collected);
}

// The question before edits are thrown away: "Save changes to NAME?", NAME the last part of
// the loaded file's path. Writes at most size - 1 bytes and a NUL, never cutting a character.
inline void unsavedEditsQuestion(const EditSession& session, char* text, std::size_t size) {
    const char* name = session.path;
    for (const char* at = session.path; *at; ++at) {
#ifdef _WIN32
        if (*at == '\\') name = at + 1;
#endif
        if (*at == '/') name = at + 1;
    }
    if (size == 0) return;
    BoundedText question = startText(text, size);
    appendText(question, "Save changes to ");
    appendText(question, name);
    appendText(question, "?");
}
