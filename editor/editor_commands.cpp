/*
 * Open and Save are run over an EditSession, each wrapping its file read or write in tryWhileHeld.
 * Each returns an EditorReport that records the outcome and error, and attaches a folder length or
 * the history for the errors that need them. The session is changed only once an attempt succeeds.
 * describeOutcome then turns the report into message-box text, using describeFailure to write
 * bounded text into the caller's buffer.
 */
#include "editor/editor_commands.h"

#include <cstring>

#include "fields/record_walks.h"
#include "history/save_history.h"
#include "text/bounded_text.h"

namespace {

// What a message quotes of a path too long to open.
constexpr std::size_t quotedPathBytes = 200;

// Runs `attempt` until it is not refused for a file that another program holds, or `retry` (by
// default the brief one) runs out.
template <typename Attempt>
RecordFileError tryWhileHeld(const FileAccess& files, RetryTimer* retry, Attempt attempt) {
    // With a caller's timer, `brief` is never used. Without one, the brief timer starts here, so
    // the wait is timed from the first attempt.
    RetryTimer brief = retry ? RetryTimer{} : startRetrying(files, briefRetryMicroseconds);
    RecordFileError error;
    // The loop body is empty because the condition does the work: it runs the attempt, then pauses
    // only while the refusal is a hold and the timer still allows another try. The last error is
    // the one returned.
    while (heldByAnotherProgram(error = attempt()) && pauseBeforeRetry(retry ? *retry : brief)) {
    }
    return error;
}

void describeFailure(BoundedText& text, const char* verb, const EditorReport& report) {
    const char* path = report.path;
    RecordFileError error = report.error;
    if (error == RecordFileError::ChangedOnDisk) {
        appendText(text, path);
        appendText(text,
                   " has changed on disk since it was opened. Open it again to edit the current "
                   "character.");
        return;
    }
    if (error == RecordFileError::ChangedAfterWrite) {
        appendText(text, path);
        appendText(text,
                   " was saved, but another program changed it right after. Open it again to see "
                   "the character it holds now.");
        return;
    }
    appendText(text, "Cannot ");
    appendText(text, verb);
    appendText(text, " ");
    if (error == RecordFileError::PathTooLong) {
        // Only the first quotedPathBytes of the path are quoted, followed by "...".
        appendText(text, path, quotedPathBytes);
        appendText(text, "...: the path is longer than ");
        // One byte of the path buffer holds the NUL, so the longest path is savePathSize - 1
        // bytes.
        appendNumber(text, savePathSize - 1);
        appendText(text, " bytes.");
        return;
    }
    appendText(text, path);
    appendText(text, ": ");
    if (error == RecordFileError::HistoryFailed && report.history) {
        const SaveHistory& history = *report.history;
        // An empty history file name gets the no-folder wording instead of a write failure.
        if (history.file[0] == '\0') {
            appendNoHistoryFolder(text, history);
        } else {
            appendText(text, "the history of saves could not be written to ");
            appendText(text, history.file);
            appendText(text, " (");
            appendText(text, recordFileErrorReason(history.failure));
            appendText(text, ")");
        }
        appendText(text, ", so nothing was written to the save.");
        return;
    }
    // The folder is named only when its length is a proper prefix of the path; otherwise the
    // general reason is given.
    if (error == RecordFileError::FolderDenied && report.folderLength > 0 &&
        report.folderLength < std::strlen(path)) {
        appendText(text, "permission to enter the folder ");
        appendText(text, path, report.folderLength);
        appendText(text, " is denied.");
        return;
    }
    appendText(text, recordFileErrorReason(error));
    if (error == RecordFileError::SaveDamaged)
        appendText(text,
                   ", so the save may be damaged: its character may hold part of the edit. "
                   "Save again to write it whole");
    appendText(text, ".");
}

}  // namespace

bool heldByAnotherProgram(RecordFileError error) {
    return error == RecordFileError::InUse || error == RecordFileError::BeingWritten ||
           error == RecordFileError::OpenForWriting;
}

EditorReport openSavedGame(EditSession& session, const char* chosenPath, const CharacterForm& form,
                           FileUse use, RetryTimer* retry) {
    // The report starts as a PathTooLong failure, so the length check below can return it as it
    // stands.
    EditorReport report{EditorOutcome::OpenFailed, RecordFileError::PathTooLong, chosenPath};
    std::size_t length = std::strlen(chosenPath);
    // A length of savePathSize or more leaves no room for the NUL in session.path.
    if (length >= savePathSize) return report;
    const FileAccess& files = filesOf(session);
    // A read that fails leaves both records as they were.
    report.error = tryWhileHeld(files, retry, [&] {
        return readRecordFile(files, chosenPath, session.record, session.onDisk, session.stamp,
                              use);
    });
    // The denied folder is looked up only for this error.
    if (report.error == RecordFileError::FolderDenied)
        report.folderLength = files.deniedFolder(chosenPath);
    if (report.error != RecordFileError::None) return report;
    // Copies the NUL as well. memmove stays correct even if chosenPath is session.path itself.
    std::memmove(session.path, chosenPath, length + 1);
    session.readOnly = false;
    showRecord(session.record, form);
    report.outcome = EditorOutcome::Loaded;
    return report;
}

EditorReport openSavedGameToEdit(EditSession& session, const char* chosenPath,
                                 const CharacterForm& form, RetryTimer* retry) {
    EditorReport report = openSavedGame(session, chosenPath, form, FileUse::Load, retry);
    // Only a ReadOnly refusal leads to a second try. That try uses the same `retry`, so both share
    // one deadline.
    if (report.error != RecordFileError::ReadOnly) return report;
    report = openSavedGame(session, chosenPath, form, FileUse::Read, retry);
    if (report.outcome == EditorOutcome::Loaded) session.readOnly = true;
    return report;
}

EditorReport saveSavedGame(EditSession& session, const CharacterForm& form, RetryTimer* retry) {
    EditorReport report{EditorOutcome::NoFileToSave, RecordFileError::None, session.path};
    if (!hasFile(session)) return report;
    collectRecord(form, session.record);
    const FileAccess& files = filesOf(session);
    WriteAhead ahead{};
    // The write-ahead is prepared once, before the loop, so every retry uses the same one.
    if (session.history) ahead = writeAheadTo(*session.history);
    report.error = tryWhileHeld(files, retry, [&] {
        return writeRecordFile(files, session.path, session.record, session.onDisk, session.stamp,
                               session.history ? &ahead : nullptr);
    });
    // describeFailure reads the history only when the error is HistoryFailed.
    if (report.error == RecordFileError::HistoryFailed) report.history = session.history;
    if (report.error == RecordFileError::FolderDenied)
        report.folderLength = files.deniedFolder(session.path);
    report.outcome =
        report.error == RecordFileError::None ? EditorOutcome::Saved : EditorOutcome::SaveFailed;
    // A successful write shows the file can be written, so the view-only flag is cleared.
    if (report.outcome == EditorOutcome::Saved) session.readOnly = false;
    return report;
}

void takeIntoForm(EditSession& session, const CharacterRecord& record, const CharacterForm& form) {
    // onDisk and stamp are left alone, so Save still checks the file against what was last read or
    // written.
    session.record = record;
    showRecord(session.record, form);
}

EditorMessage describeOutcome(const EditorReport& report, char* text, std::size_t size) {
    BoundedText words = startText(text, size);
    switch (report.outcome) {
        case EditorOutcome::Loaded:
            // Loaded gives no message: a null text means there is nothing to show.
            return EditorMessage{nullptr, nullptr, MessageIcon::Information};
        case EditorOutcome::OpenFailed:
            describeFailure(words, "open", report);
            return EditorMessage{text, openFailedCaption, MessageIcon::Error};
        case EditorOutcome::Saved:
            return EditorMessage{fileSavedText, fileSavedCaption, MessageIcon::Information};
        case EditorOutcome::NoFileToSave:
            return EditorMessage{noFileToSaveText, nullptr, MessageIcon::Exclamation};
        case EditorOutcome::SaveFailed:
            describeFailure(words, "save", report);
            // Falls through to the SaveFailed message after the switch; any value outside the
            // listed outcomes also ends there.
            break;
    }
    return EditorMessage{text, saveFailedCaption, MessageIcon::Error};
}
