// What one open save needs, held in one value: the record as the form edits it and as it is on
// disk, where it came from, how its file is reached, the code page of its name, and room for the
// words of the last message. Whoever edits a save owns its session: a window holds one, the
// command line makes one per save of a batch. Nothing here allocates.
#pragma once

#include <cstddef>

#include "record/character_record.h"
#include "record/file_access.h"

struct CodePage;     // text/code_page.h
struct SaveHistory;  // history/save_history.h

// Room for a message that names a file: the longest path, and the longest reason.
constexpr std::size_t messageTextSize = savePathSize + 256;

struct EditSession {
    CharacterRecord record;  // what the form shows and Save writes
    CharacterRecord onDisk;  // the record as last read from or written to the file
    FileStamp stamp;         // the file as measured then: a save refuses it once it differs
    // The file Save writes, empty until one is loaded: its path, or the name that a front-end
    // which reaches its files by handle gives it.
    char path[savePathSize];
    // Set while the file was opened only to be viewed, as it could not be opened for writing:
    // Save still tries it, and says why it cannot write.
    bool readOnly;
    const FileAccess* files;            // how the file is reached
    const CodePage* codePage;           // of the name; nullptr where the form converts it itself
    SaveHistory* history;               // where each save first notes what it replaces; nullptr:
                                        // the user turned the history off
    char messageText[messageTextSize];  // the words of the last message described
};

// Makes `session` hold no file, its file reached through `files`, its name in `codePage`
// (nullptr for a form that converts names itself, as the Windows window's controls do) and its
// saves noted in `history` (nullptr: none).
inline void startSession(EditSession& session, const FileAccess& files, const CodePage* codePage,
                         SaveHistory* history) {
    session.path[0] = '\0';
    session.readOnly = false;
    session.files = &files;
    session.codePage = codePage;
    session.history = history;
    session.messageText[0] = '\0';
}

inline const FileAccess& filesOf(const EditSession& session) {
    return *session.files;
}

// Whether a file is loaded.
inline bool hasFile(const EditSession& session) {
    return session.path[0] != '\0';
}
