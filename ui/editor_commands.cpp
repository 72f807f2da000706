#include "ui/editor_commands.h"

#include <cstdio>
#include <cstring>

#include "binding/record_walks.h"
#include "record/character_record.h"

const MenuItem fileMenuItems[fileMenuItemCount] = {
    {"&File", 0, MenuItemKind::Popup},     {"&Open", IDM_OPEN, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator}, {"&Save", IDM_SAVE, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator}, {"&Exit", IDM_EXIT, MenuItemKind::Command},
};

namespace {

// Failure texts name the file, so they are built here; room for the longest path and reason.
char failureText[savePathSize + 256];

const char* describeFailure(const char* verb, const char* path, RecordFileError error) {
    if (error == RecordFileError::ChangedOnDisk)
        std::snprintf(failureText, sizeof failureText,
                      "%s has changed on disk since it was opened. Open it again to edit the "
                      "current character.",
                      path);
    else
        std::snprintf(failureText, sizeof failureText, "Cannot %s %s: %s.", verb, path,
                      recordFileErrorReason(error));
    return failureText;
}

}  // namespace

OpenOutcome openSavedGame(const char* chosenPath, const CharacterForm& form, EditorMessage* message,
                          FileUse use) {
    *message = EditorMessage{nullptr, openFailedCaption, MessageIcon::Error};
    if (std::strlen(chosenPath) >= savePathSize) {
        std::snprintf(failureText, sizeof failureText,
                      "Cannot open %.200s...: the path is longer than %zu characters.", chosenPath,
                      savePathSize - 1);
        message->text = failureText;
        return OpenOutcome::Failed;
    }
    RecordFileError error = readRecordFile(chosenPath, characterRecord, recordOnDisk, use);
    if (error != RecordFileError::None) {
        message->text = describeFailure("open", chosenPath, error);
        message->fileError = error;
        return OpenOutcome::Failed;
    }
    std::memmove(savePath, chosenPath, std::strlen(chosenPath) + 1);
    showRecord(characterRecord, form);
    message->text = nullptr;
    return OpenOutcome::Loaded;
}

SaveOutcome saveSavedGame(const CharacterForm& form, EditorMessage* message) {
    if (savePath[0] == '\0') {
        *message = EditorMessage{noFileToSaveText, nullptr, MessageIcon::Exclamation};
        return SaveOutcome::NoFile;
    }
    collectRecord(form, characterRecord);
    RecordFileError error = writeRecordFile(savePath, characterRecord, recordOnDisk);
    if (error != RecordFileError::None) {
        *message = EditorMessage{describeFailure("save", savePath, error), saveFailedCaption,
                                 MessageIcon::Error};
        message->fileError = error;
        return SaveOutcome::Failed;
    }
    *message = EditorMessage{fileSavedText, fileSavedCaption, MessageIcon::Information};
    return SaveOutcome::Saved;
}
