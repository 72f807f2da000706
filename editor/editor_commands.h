// The Open and Save commands that every editor runs, whatever draws it. The commands report what
// happened as values; describeOutcome turns one into the words and the look of a message box,
// for the front-ends that show sentences.
#pragma once

#include "editor/edit_session.h"
#include "fields/form_fields.h"
#include "record/character_record.h"
#include "record/retry_timer.h"

enum class MessageIcon { Exclamation, Information, Error };

// The title of a message box that names none, as Windows shows it; the windows that draw their
// own boxes use it too.
constexpr const char* defaultMessageCaption = "Error";
struct EditorMessage {
    const char* text;
    const char* caption;  // nullptr: the platform's default caption
    MessageIcon icon;
};

constexpr const char* noFileToSaveText = "No file to save         ";
constexpr const char* fileSavedText = "File has been saved        ";
constexpr const char* fileSavedCaption = "File Saved";
constexpr const char* openFailedCaption = "Cannot Open Saved Game";
constexpr const char* saveFailedCaption = "Cannot Save";
enum class EditorOutcome { Loaded, OpenFailed, Saved, NoFileToSave, SaveFailed };

// What a command did.
struct EditorReport {
    EditorOutcome outcome;
    RecordFileError error;         // why Open or Save failed; None otherwise
    const char* path;              // the file: the one chosen to open, the session's for Save
    std::size_t folderLength = 0;  // FolderDenied: the leading bytes of `path` that name the
                                   // folder that may not be entered
    const SaveHistory* history = nullptr;  // HistoryFailed: the history, and why it failed
};

// Whether a refusal says only that another program had the file open (or was writing it while it
// was read), so that a try a moment later may succeed.
bool heldByAnotherProgram(RecordFileError error);

// Open and Save try a file that another program holds again until `retry` runs out; without one,
// for briefRetryMicroseconds, so that a program that only glances at the file (an indexer, a
// backup, a virus scanner) does not make them fail. Every other refusal is reported at once.

// Loads the record of `chosenPath` into the form and makes it the file that Save writes. When
// it fails (OpenFailed), nothing changes: not the form, not the session's record, not the file
// that Save writes to. A file opened with FileUse::Read (to show it, never to save it) may be
// read-only.
EditorReport openSavedGame(EditSession& session, const char* chosenPath, const CharacterForm& form,
                           FileUse use = FileUse::Load, RetryTimer* retry = nullptr);

// File > Open in a window: as openSavedGame for editing, but a save that cannot be opened for
// writing (RecordFileError::ReadOnly) is opened to be viewed, with the session's readOnly set,
// so that the window can say so; Save then tries it again and says why it cannot write.
EditorReport openSavedGameToEdit(EditSession& session, const char* chosenPath,
                                 const CharacterForm& form, RetryTimer* retry = nullptr);

// Collects the form and writes it to the session's file, first noting in the session's history
// the record it replaces and the one it writes. The form itself never changes.
EditorReport saveSavedGame(EditSession& session, const CharacterForm& form,
                           RetryTimer* retry = nullptr);

// Puts `record` (a record that a save replaced, from the history) into the form and makes it the
// record that Save writes, so that it shows as unsaved edits until saved.
void takeIntoForm(EditSession& session, const CharacterRecord& record, const CharacterForm& form);

// What to tell the user of `report`, naming its file as `report.path` spells it: the text is
// written into `text`, at most size - 1 bytes and a NUL. A front-end that names files otherwise
// (as the user typed them) sets `path` first.
EditorMessage describeOutcome(const EditorReport& report, char* text, std::size_t size);
// The same, the text in the session's own room.
inline EditorMessage describeOutcome(EditSession& session, const EditorReport& report) {
    return describeOutcome(report, session.messageText, sizeof session.messageText);
}
