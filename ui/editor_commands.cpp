/*
 * Runs the editor's Open and Save commands and reports each outcome as an EditorMessage. Both go
 * through tryWhileHeld, which repeats the read or write while another program holds the file.
 * Failures are worded into one shared buffer, so a message's text lasts only until the next
 * failure. Open sets savePath only after a successful read, and Save writes to savePath, so Save
 * needs a loaded Open first.
 */
#include "ui/editor_commands.h"

#include <cstring>

#include "binding/record_walks.h"
#include "record/character_record.h"
#include "ui/bounded_text.h"

// The FLTK menu is built from these in order: the popup first, then each command, with each
// separator dividing off the command before it.
const MenuItem fileMenuItems[fileMenuItemCount] = {
    {"&File", 0, MenuItemKind::Popup},     {"&Open", IDM_OPEN, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator}, {"&Save", IDM_SAVE, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator}, {"&Exit", IDM_EXIT, MenuItemKind::Command},
};

namespace {

// Failure texts name the file, so they are built here; room for the longest path and reason.
char failureText[savePathSize + 256];

// What a message quotes of a path too long to open.
constexpr std::size_t quotedPathBytes = 200;

const char* describeFailure(const char* verb, const char* path, RecordFileError error) {
    BoundedText text = startText(failureText, sizeof failureText);
    if (error == RecordFileError::ChangedOnDisk) {
        appendText(text, path);
        appendText(text,
                   " has changed on disk since it was opened. Open it again to edit the current "
                   "character.");
    } else {
        appendText(text, "Cannot ");
        appendText(text, verb);
        appendText(text, " ");
        appendText(text, path);
        appendText(text, ": ");
        appendText(text, recordFileErrorReason(error));
        // SaveDamaged adds its warning before the closing full stop, as in "Cannot save X:
        // <reason>, so the save may be damaged: ... whole."
        if (error == RecordFileError::SaveDamaged)
            appendText(text,
                       ", so the save may be damaged: its character may hold part of the edit. "
                       "Save again to write it whole");
        appendText(text, ".");
    }
    return failureText;
}

// Runs `attempt` until it is not refused for a file that another program holds, or `retry` (by
// default the brief one) runs out.
template <typename Attempt>
RecordFileError tryWhileHeld(RetryTimer* retry, Attempt attempt) {
    // With a caller's timer, brief stays empty and unused; otherwise a brief timer is started
    // here, before the first attempt.
    RetryTimer brief = retry ? RetryTimer{} : startRetrying(briefRetryMicroseconds);
    RecordFileError error;
    // Each attempt runs before the check, so any result but InUse or WrittenWhileRead returns at
    // once, and a held error is returned when pauseBeforeRetry refuses another pause.
    while (heldByAnotherProgram(error = attempt()) && pauseBeforeRetry(retry ? *retry : brief)) {
    }
    return error;
}

}  // namespace

bool heldByAnotherProgram(RecordFileError error) {
    return error == RecordFileError::InUse || error == RecordFileError::WrittenWhileRead;
}

OpenOutcome openSavedGame(const char* chosenPath, const CharacterForm& form, EditorMessage* message,
                          FileUse use, RetryTimer* retry) {
    *message = EditorMessage{nullptr, openFailedCaption, MessageIcon::Error};
    // savePath must keep room for the NUL, so at most savePathSize - 1 bytes pass; a longer path
    // is quoted by its first 200 bytes and refused before any read.
    if (std::strlen(chosenPath) >= savePathSize) {
        BoundedText text = startText(failureText, sizeof failureText);
        appendText(text, "Cannot open ");
        appendText(text, chosenPath, quotedPathBytes);
        appendText(text, "...: the path is longer than ");
        appendNumber(text, savePathSize - 1);
        appendText(text, " bytes.");
        message->text = failureText;
        return OpenOutcome::Failed;
    }
    RecordFileError error = tryWhileHeld(
        retry, [&] { return readRecordFile(chosenPath, characterRecord, recordOnDisk, use); });
    if (error != RecordFileError::None) {
        message->text = describeFailure("open", chosenPath, error);
        message->fileError = error;
        return OpenOutcome::Failed;
    }
    // savePath changes only here, after a successful read; memmove allows chosenPath to be
    // savePath itself.
    std::memmove(savePath, chosenPath, std::strlen(chosenPath) + 1);
    showRecord(characterRecord, form);
    message->text = nullptr;
    return OpenOutcome::Loaded;
}

SaveOutcome saveSavedGame(const CharacterForm& form, EditorMessage* message, RetryTimer* retry) {
    if (savePath[0] == '\0') {
        *message = EditorMessage{noFileToSaveText, nullptr, MessageIcon::Exclamation};
        return SaveOutcome::NoFile;
    }
    // The form's values go into characterRecord before the write, so the file gets what is shown.
    collectRecord(form, characterRecord);
    RecordFileError error = tryWhileHeld(
        retry, [] { return writeRecordFile(savePath, characterRecord, recordOnDisk); });
    if (error != RecordFileError::None) {
        *message = EditorMessage{describeFailure("save", savePath, error), saveFailedCaption,
                                 MessageIcon::Error};
        message->fileError = error;
        return SaveOutcome::Failed;
    }
    *message = EditorMessage{fileSavedText, fileSavedCaption, MessageIcon::Information};
    return SaveOutcome::Saved;
}
