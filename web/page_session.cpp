// The save that the page edits, and the page's two seams around it. Its form is the page's HTML
// controls, reached through four imports; its file is what the script stages from a File: the
// file's length and the 150 bytes of the record, never the whole file. The script does the
// file's own reading and writing (File System Access, or a download) around the Open and Save
// flows, which run here as on the desktop. Its history of saves is a file of the origin's private
// file system that the script appends to and trims: the core's note formats each save's line and
// leaves it here for the script, the core says where a line break and a trim's cut go, and
// History... hands the history's lines back to be read by the core.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "fields/decimal.h"
#include "fields/record_fields.h"
#include "fields/record_walks.h"
#include "form/editor_window.h"
#include "form/field_input.h"
#include "form/number_stepping.h"
#include "history/history_entries.h"
#include "history/history_file.h"
#include "history/save_history.h"
#include "record/file_access.h"
#include "text/bounded_text.h"
#include "text/code_page.h"
#include "text/shown_text.h"
#include "web/page_exports.h"

// The page's controls, by field id. Texts cross as UTF-8.
PAGE_IMPORT(setFieldText) void pageSetFieldText(int id, const char* utf8, std::size_t length);
// Copies at most size bytes of the control's UTF-8 text into `utf8` and returns the whole length.
PAGE_IMPORT(getFieldText) std::size_t pageGetFieldText(int id, char* utf8, std::size_t size);
PAGE_IMPORT(selectFieldEntry) void pageSelectFieldEntry(int id, int index);
PAGE_IMPORT(selectedFieldEntry) int pageSelectedFieldEntry(int id);

namespace {

CharacterForm makePageForm();  // with the form's operations, below

// The file as the script staged it for one Open or Save.
struct StagedFile {
    RecordFileError refusal;  // what opening it meets (a directory, a file that cannot be read)
    std::uint64_t length;
    CharacterRecord record;  // the bytes recordDistanceFromEnd before the end, if it is that long
    unsigned char head[leadingBytesChecked];  // its first bytes, as many as it has
    bool written;
    CharacterRecord writtenRecord;  // what Save wrote, for the script to put into the file
};

// A message box as the page shows it, in words of its own: a question asked since leaves it be.
struct PageMessage {
    char text[6 * messageTextSize];  // control characters escaped as the windows show them
    const char* caption;             // nullptr: defaultMessageCaption
    MessageIcon icon;
};

// What History... keeps while the script hands it the history's lines, newest first: the number
// of the open save's entries so far, and what followed the last of them (the entry after it, or
// the save as it is now), which tells how that one stands.
struct EntryReading {
    int entries;
    bool nextKnown;  // false: the save as it is now cannot be read
    CharacterRecord next;
    std::uint64_t nextLength;
    // The lines that could not be read: how many, and where the oldest of them begin, newest
    // first (they come newest first), as many as the notice names.
    std::size_t unreadable;
    std::uint64_t unreadableAt[unreadablePlacesKept];
};

// All that the page's side keeps between the script's calls, in one: `page`.
struct Page {
    EditSession session;                            // the save the page edits
    SaveHistory history;                            // its note left in stagedLine for the script
    char stagedLine[historyLineSize];               // the line of the last Save's note
    const CodePage* codePage = &defaultCodePage();  // of names, as chosen on the page
    CharacterForm form = makePageForm();            // the page's controls
    UneditedCharacter unedited;
    EditorOutcome lastOutcome = EditorOutcome::Loaded;           // of the last Open or Save
    PageMessage message{"", nullptr, MessageIcon::Information};  // of the last Open or Save
    char question[messageTextSize];    // before unsaved edits are thrown away
    CharacterRecord onDiskBeforeSave;  // put back when the script's write fails
    StagedFile staged;
    // A clock that moves only while the flows pause, so that a retry ends as it would in real
    // time.
    std::uint64_t clock = 0;
    // The time of day that the script gave with the staged file, in milliseconds since 1970.
    std::int64_t wallClockMilliseconds = 0;
    EntryReading reading;
    char givenLine[historyLineSize];  // a line of the history that the script hands over
    char summary[4096];               // an entry as History... lists it, or its notice
    // Room for text that the script hands over: a file's name, a typed or pasted text.
    char givenText[savePathSize];
    char hint[256];                 // what the hint under the form says
    char title[savePathSize + 64];  // the window's, naming the open save
};
Page page;

// The `length` bytes that the script wrote into givenText, as a NUL-terminated text.
const char* givenText(std::size_t length) {
    page.givenText[length < sizeof page.givenText ? length : sizeof page.givenText - 1] = '\0';
    return page.givenText;
}

// A form field of the page is its id, kept as a pointer's value.
int fieldId(FormField* field) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(field)) - 1;
}

// Room for a field's text as UTF-8: three bytes for each byte of the longest text a walk gives.
constexpr std::size_t fieldUtf8Size = 3 * 64 + 1;

// The walks hold code-page bytes; the controls, UTF-8. What a control holds was loaded or taken
// as typed, so it is read back as stored text: a loaded name's stand-ins become their bytes.
const FormOperations pageFormOperations = {
    [](FormField* field, const char* text) {
        char utf8[fieldUtf8Size];
        std::size_t length =
            codePageToUtf8(*page.codePage, text, std::strlen(text), utf8, sizeof utf8);
        pageSetFieldText(fieldId(field), utf8, length < sizeof utf8 ? length : sizeof utf8 - 1);
    },
    [](FormField* field, char* text, std::size_t size) {
        char utf8[fieldUtf8Size];
        std::size_t length = pageGetFieldText(fieldId(field), utf8, sizeof utf8);
        if (length > sizeof utf8) length = sizeof utf8;
        return utf8ToCodePage(*page.codePage, TextSource::Stored, utf8, length, text, size).length;
    },
    [](FormField* field, int index) { pageSelectFieldEntry(fieldId(field), index); },
    [](FormField* field) { return pageSelectedFieldEntry(fieldId(field)); },
};

CharacterForm makePageForm() {
    CharacterForm form{&pageFormOperations, {}};
    for (int id = 0; id < FieldCount; ++id)
        form.fields[id] = reinterpret_cast<FormField*>(static_cast<std::uintptr_t>(id + 1));
    return form;
}

// The one file that the page's file access opens is the staged one.
StagedFile& stagedFile(PlatformFile* file) {
    return *reinterpret_cast<StagedFile*>(file);
}

std::uint64_t recordOffset(const StagedFile& staged) {
    return staged.length - static_cast<std::uint64_t>(layout::recordDistanceFromEnd);
}

const FileAccess pageFileAccess = {
    [](const char*, FileUse, FileSlot*, PlatformFile** file) {
        *file = reinterpret_cast<PlatformFile*>(&page.staged);
        return page.staged.refusal;
    },
    [](PlatformFile* file, std::int64_t distance, std::uint64_t* offset) {
        const StagedFile& staged = stagedFile(file);
        if (staged.length < static_cast<std::uint64_t>(distance)) return RecordFileError::TooShort;
        *offset = staged.length - static_cast<std::uint64_t>(distance);
        return RecordFileError::None;
    },
    [](PlatformFile* file, std::uint64_t offset, unsigned char* bytes, std::size_t size,
       std::size_t* done) {
        const StagedFile& staged = stagedFile(file);
        *done = 0;
        if (offset == 0 && size <= sizeof staged.head && offset != recordOffset(staged)) {
            *done = staged.length < size ? static_cast<std::size_t>(staged.length) : size;
            std::memcpy(bytes, staged.head, *done);
            return RecordFileError::None;
        }
        if (offset != recordOffset(staged) || size > layout::recordSize)
            return RecordFileError::ShortRead;
        std::memcpy(bytes, staged.record.bytes, size);
        *done = size;
        return RecordFileError::None;
    },
    [](PlatformFile* file, std::uint64_t offset, const unsigned char* bytes, std::size_t size,
       std::size_t* done) {
        StagedFile& staged = stagedFile(file);
        *done = 0;
        if (offset != recordOffset(staged) || size != layout::recordSize)
            return RecordFileError::ShortWrite;
        // The script writes it into the file once Save has succeeded; until it says otherwise,
        // the file holds it (the core reads a save back).
        std::memcpy(staged.writtenRecord.bytes, bytes, size);
        std::memcpy(staged.record.bytes, bytes, size);
        staged.written = true;
        *done = size;
        return RecordFileError::None;
    },
    // The staged bytes are one read of a File, which is a snapshot: whole by itself.
    [](PlatformFile*) { return true; },
    // A handle is the one file it was opened as; what tells a change is its length (and the
    // record, which the core compares).
    [](PlatformFile* file, FileStamp* stamp) {
        *stamp = FileStamp{0, 0, stagedFile(file).length, 0, 0};
        return RecordFileError::None;
    },
    [](PlatformFile*) { return RecordFileError::None; },
    [](PlatformFile*) { return RecordFileError::None; },
    [](PlatformFile*) {},
    []() { return page.clock; },
    [](std::uint64_t microseconds) { page.clock += microseconds; },
    // The history's lines are stamped with it. A staged file's own time of change is 1970 (its
    // stamp's 0): a snapshot is never part-way through being written.
    []() { return page.wallClockMilliseconds * 1000000; },
    [](const char*) { return std::size_t{0}; },
    // The note never appends through here: it leaves its line in stagedLine.
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // A file is named by its name, which is all that a handle tells of it.
    [](const char* path, char* full, std::size_t size) {
        std::size_t length = std::strlen(path);
        if (length >= size) return false;
        std::memcpy(full, path, length + 1);
        return true;
    },
};

// Keeps what to tell of `report`; returns whether it is `success`.
bool report(const EditorReport& report, EditorOutcome success) {
    page.lastOutcome = report.outcome;
    EditorMessage described = describeOutcome(page.session, report);
    const char* text = described.text ? described.text : "";  // none once loaded
    escapeControlCharacters(text, std::strlen(text), page.message.text, sizeof page.message.text);
    page.message.caption = described.caption;
    page.message.icon = described.icon;
    return report.outcome == success;
}

// The reason a browser gives for a failed file call (a DOMException's name), as the core's.
RecordFileError fileErrorNamed(const char* name) {
    static const struct {
        const char* name;
        RecordFileError error;
    } errors[] = {
        {"NotFoundError", RecordFileError::NotFound},
        {"NotAllowedError", RecordFileError::ReadOnly},
        {"NoModificationAllowedError", RecordFileError::InUse},
        {"TypeMismatchError", RecordFileError::IsDirectory},
        {"NotReadableError", RecordFileError::ReadDenied},
        {"QuotaExceededError", RecordFileError::QuotaExceeded},
        {"InvalidStateError", RecordFileError::ChangedOnDisk},
    };
    for (const auto& each : errors)
        if (std::strcmp(each.name, name) == 0) return each.error;
    return RecordFileError::CannotOpen;
}

void emptyForm() {
    for (const RecordField& row : recordFields) {
        if (row.savedCopy) continue;
        if (row.kind == FieldKind::Choice)
            selectFieldEntry(page.form, row.id, -1);
        else
            setFieldText(page.form, row.id, "");
    }
}

// Whether the name field holds a name that the player typed and has not saved: one that the form
// would save otherwise than as it was loaded or last saved (any name, with no save open).
bool nameTyped(const RecordField& row) {
    char bytes[layout::nameSize + 1];
    getFieldText(page.form, row.id, bytes, sizeof bytes);
    if (!hasFile(page.session)) return bytes[0] != '\0';
    CharacterRecord now = page.session.record;
    collectRecord(page.form, now);
    return std::memcmp(now.bytes + row.offset, page.unedited.collected.bytes + row.offset,
                       row.width) != 0;
}

// The name field's text as the player sees it, UTF-8, in givenText.
std::size_t nameShown(const RecordField& row) {
    std::size_t length = pageGetFieldText(row.id, page.givenText, sizeof page.givenText - 1);
    if (length > sizeof page.givenText - 1) length = sizeof page.givenText - 1;
    page.givenText[length] = '\0';
    return length;
}

const char* notTakenHint(const char* reason) {
    describeNotTaken(reason, page.hint, sizeof page.hint);
    return page.hint;
}

}  // namespace

// --- Messages ---------------------------------------------------------------------------------

// The question before unsaved edits are thrown away; its answers are unsavedAnswer's.
PAGE_EXPORT(unsavedQuestion) const char* unsavedQuestion() {
    unsavedEditsQuestion(page.session, page.question, sizeof page.question);
    return page.question;
}

// The message of the last Open or Save.
PAGE_EXPORT(messageText) const char* messageText() {
    return page.message.text;
}
PAGE_EXPORT(messageCaption) const char* messageCaption() {
    return page.message.caption ? page.message.caption : defaultMessageCaption;
}
PAGE_EXPORT(messageIcon) int messageIcon() {
    return static_cast<int>(page.message.icon);
}

// --- Code pages -----------------------------------------------------------------------------

// Why names cannot be held in `number` now, as the hint says it, or nullptr when they can: a
// typed, unsaved name keeps its letters across the switch, so each must be one of the new code
// page's.
PAGE_EXPORT(codePageRefusal) const char* codePageRefusal(unsigned number) {
    const CodePage* chosen = findCodePage(number);
    if (!chosen) return nullptr;
    for (const RecordField& row : recordFields) {
        if (row.kind != FieldKind::Name || !nameTyped(row)) continue;
        std::size_t length = nameShown(row);
        CodePageText converted =
            utf8ToCodePage(*chosen, TextSource::Stored, page.givenText, length, nullptr, 0);
        if (converted.refusal == TextRefusal::NotRefused) continue;
        char reason[160];
        describeRefusal(converted, reason, sizeof reason);
        std::snprintf(page.hint, sizeof page.hint,
                      "Code page not changed: in the name as typed, %s. Change the name first.",
                      reason);
        return page.hint;
    }
    return nullptr;
}

// Names are held in `number` from the call on. A name as loaded (or saved) keeps its bytes,
// shown anew in the new code page; a name the player typed keeps its letters (codePageRefusal
// says first whether it can). False, with nothing changed, when `number` is not a code page that
// can be chosen.
PAGE_EXPORT(useCodePage) bool useCodePage(unsigned number) {
    const CodePage* chosen = findCodePage(number);
    if (!chosen) return false;
    char bytes[layout::nameSize + 1];
    for (const RecordField& row : recordFields)
        if (row.kind == FieldKind::Name && !nameTyped(row)) {
            getFieldText(page.form, row.id, bytes, sizeof bytes);
            page.codePage = chosen;
            setFieldText(page.form, row.id, bytes);
        }
    page.codePage = chosen;
    page.session.codePage = chosen;
    return true;
}

// --- Typing and stepping ----------------------------------------------------------------------

// Room for `length` bytes of UTF-8 that the script writes before calling refusalOf.
PAGE_EXPORT(givenTextBuffer) char* givenTextBuffer() {
    return page.givenText;
}
PAGE_EXPORT(givenTextSize) std::size_t givenTextSize() {
    return sizeof page.givenText - 1;
}
// What a field would not take of the text typed or pasted into it, as the hint under the form
// says it ("Not taken: ..."), or nullptr when the field takes it. A paste into the name is cut at
// its first line break first, as the script does.
PAGE_EXPORT(refusalOf) const char* refusalOf(int id, std::size_t length) {
    const char* text = page.givenText;
    char reason[160];
    if (recordField(id).kind == FieldKind::Number && !numberFieldTakesPaste(text, length))
        return notTakenHint(digitsOnlyReason);
    std::size_t taken = length;
    if (recordField(id).kind == FieldKind::Name && !nameFieldTakesPaste(text, length, &taken)) {
        describeControlCharacterRefusal(text, length, reason, sizeof reason);
        return notTakenHint(reason);
    }
    CodePageText converted =
        utf8ToCodePage(*page.codePage, TextSource::Given, text, taken, nullptr, 0);
    if (converted.refusal == TextRefusal::NotRefused) return nullptr;
    describeRefusal(converted, reason, sizeof reason);
    return notTakenHint(reason);
}
// The hint when a number field's text would no longer fit it.
PAGE_EXPORT(noMoreDigitsHint) const char* noMoreDigitsHint() {
    return notTakenHint(noMoreDigitsReason);
}
// The hint when the name would hold more characters than the record has room for.
PAGE_EXPORT(noMoreCharactersHint) const char* noMoreCharactersHint() {
    return notTakenHint(noMoreCharactersReason);
}
// A click on one of a number field's arrows (`step` a NumberStep: Up or Down): the step, then
// the rewrite that ends the click.
PAGE_EXPORT(stepNumberField) void stepNumberField(int id, int step) {
    int digits = recordField(id).digits;
    char text[decimalTextSize];
    getFieldText(page.form, id, text, steppingTextSize(digits));
    for (NumberStep each : {static_cast<NumberStep>(step), NumberStep::Rewrite})
        setFieldText(page.form, id, steppedNumberText(text, digits, each, text));
}

// --- Open, Save, Close ------------------------------------------------------------------------

// The file that the next Open, Save or History... meets: its length, its first bytes and the
// record at the place 10806 bytes before its end (the script writes them into stagedHead and
// stagedRecord), or the reason it cannot be read
// (a DOMException's name in givenTextBuffer, of `nameLength` bytes; 0 for none); and the time of
// day, in milliseconds since 1970.
PAGE_EXPORT(stagedRecord) unsigned char* stagedRecord() {
    return page.staged.record.bytes;
}
// Its first bytes (as many as it has, up to stagedHeadSize), which tell another program's file.
PAGE_EXPORT(stagedHead) unsigned char* stagedHead() {
    return page.staged.head;
}
PAGE_EXPORT(stagedHeadSize) std::size_t stagedHeadSize() {
    return sizeof page.staged.head;
}
PAGE_EXPORT(stageFile) void stageFile(double length, std::size_t nameLength, double now) {
    page.wallClockMilliseconds = now > 0 ? static_cast<std::int64_t>(now) : 0;
    page.staged.length = static_cast<std::uint64_t>(length);
    page.staged.written = false;
    const char* name = givenText(nameLength);
    page.staged.refusal = nameLength == 0 ? RecordFileError::None : fileErrorNamed(name);
}

// Opens the staged file, named `nameLength` bytes of givenTextBuffer, and shows its character.
// Returns whether it was loaded; a failure changes nothing.
PAGE_EXPORT(openStaged) bool openStaged(std::size_t nameLength) {
    EditorReport opened = openSavedGame(page.session, givenText(nameLength), page.form);
    if (opened.outcome == EditorOutcome::Loaded)
        noteFormUnedited(page.session, page.form, page.unedited);
    return report(opened, EditorOutcome::Loaded);
}

// Saves the form into the staged file. Returns whether it was saved here: the script then appends
// the history's line (stagedHistoryLine) and, once it is in, writes writtenRecord at the record's
// place and confirms with confirmWritten; or, when the line could not go in, refuses the save with
// refuseUnnoted. Otherwise (no file, or refused) nothing was written.
PAGE_EXPORT(saveStaged) bool saveStaged() {
    page.onDiskBeforeSave = page.session.onDisk;
    page.history.stagedLength = 0;
    return report(saveSavedGame(page.session, page.form), EditorOutcome::Saved);
}
PAGE_EXPORT(stagedHistoryLine) const char* stagedHistoryLine() {
    return page.stagedLine;
}
PAGE_EXPORT(stagedHistoryLength) std::size_t stagedHistoryLength() {
    return page.history.stagedLength;
}
// The script could not append the line to the history: the DOMException's name in givenTextBuffer
// (`errorLength` bytes). The save is refused as the desktop refuses it, with nothing written, and
// the next Save is compared with the save as it is. Returns false: it was not saved.
PAGE_EXPORT(refuseUnnoted) bool refuseUnnoted(std::size_t errorLength) {
    page.session.onDisk = page.onDiskBeforeSave;
    page.history.failure = fileErrorNamed(givenText(errorLength));
    return report({EditorOutcome::SaveFailed, RecordFileError::HistoryFailed, page.session.path, 0,
                   &page.history},
                  EditorOutcome::Saved);
}
PAGE_EXPORT(writtenRecord) const unsigned char* writtenRecord() {
    return page.staged.written ? page.staged.writtenRecord.bytes : nullptr;
}

// How the script's write of writtenRecord went: the DOMException's name in givenTextBuffer
// (`errorLength` bytes, 0 when it succeeded) and, read back from the file afterwards, the record
// in stagedRecord (when `readBack`). A failed write leaves the save as it was before; a record
// read back other than the one written is reported as a damaged save, and compared with from
// then on. Returns whether the save was saved.
PAGE_EXPORT(confirmWritten) bool confirmWritten(std::size_t errorLength, bool readBack) {
    EditSession& session = page.session;
    if (errorLength > 0) {
        session.onDisk = page.onDiskBeforeSave;
        return report(
            {EditorOutcome::SaveFailed, fileErrorNamed(givenText(errorLength)), session.path},
            EditorOutcome::Saved);
    }
    if (readBack && !sameRecord(page.staged.record, page.staged.writtenRecord)) {
        session.onDisk = page.staged.record;
        return report({EditorOutcome::SaveFailed, RecordFileError::SaveDamaged, session.path},
                      EditorOutcome::Saved);
    }
    // What was written is the form as it was when Save began: an edit made since stays unsaved.
    noteSavedRecordUnedited(session, page.unedited);
    return page.lastOutcome == EditorOutcome::Saved;
}

PAGE_EXPORT(hasUnsavedEdits) bool hasUnsavedEdits() {
    return formHasUnsavedEdits(page.session, page.form, page.unedited);
}

// The window's title as it is now: the open save's name, marked while it holds unsaved edits.
PAGE_EXPORT(windowTitleNow) const char* windowTitleNow() {
    composeWindowTitle(page.title, sizeof page.title, page.session.path, hasUnsavedEdits());
    return page.title;
}

// --- History... --------------------------------------------------------------------------------

// The history's limit, in bytes: past it, the Save that made it so trims it once it is written.
PAGE_EXPORT(historyLimitBytes) double historyLimitBytes() {
    return static_cast<double>(page.history.limit.limitBytes);
}
PAGE_EXPORT(historyFileName) const char* historyFileName() {
    return page.history.file;
}

// Room for one line of the history, without its newline, that the script hands over; or for
// the bytes in which a trim looks for its cut.
PAGE_EXPORT(givenLineBuffer) char* givenLineBuffer() {
    return page.givenLine;
}
PAGE_EXPORT(givenLineSize) std::size_t givenLineSize() {
    return sizeof page.givenLine;
}

// Whether the line of a Save goes after a line break, appended to a history of `length` bytes
// whose last byte is `last`: each line begins on a line of its own, whatever a crash left.
PAGE_EXPORT(historyLineBreakNeeded) bool pageHistoryLineBreakNeeded(double length, int last) {
    return historyLineBreakNeeded(static_cast<std::uint64_t>(length),
                                  static_cast<unsigned char>(last));
}

// Where the trim of a history of `length` bytes looks for its cut (historyCutIn), or -1 when the
// history is within its limit and keeps all its lines.
PAGE_EXPORT(historyTrimFrom) double historyTrimFrom(double length) {
    auto bytes = static_cast<std::uint64_t>(length);
    if (bytes <= page.history.limit.limitBytes) return -1;
    return static_cast<double>(trimSearchFrom(bytes, page.history.limit));
}

// Where the lines that a trim keeps begin, given `count` bytes in givenLineBuffer, from `at` of a
// history of `length` bytes: -1 when they hold no line break (the script hands the next bytes),
// 0 when the trim keeps every line, otherwise the cut.
PAGE_EXPORT(historyCutIn) double historyCutIn(std::size_t count, double at, double length) {
    std::uint64_t cut = 0;
    if (count > sizeof page.givenLine ||
        !trimCutIn(reinterpret_cast<const unsigned char*>(page.givenLine), count,
                   static_cast<std::uint64_t>(at), &cut))
        return -1;
    return cut < static_cast<std::uint64_t>(length) ? static_cast<double>(cut) : 0;
}

// Why the history could not be read (the DOMException's name in givenTextBuffer, `errorLength`
// bytes), in the words of every program.
PAGE_EXPORT(historyUnreadable) const char* historyUnreadable(std::size_t errorLength) {
    describeHistoryUnreadable(page.history, fileErrorNamed(givenText(errorLength)), page.summary,
                              sizeof page.summary);
    return page.summary;
}

// Starts reading the open save's entries, newest first, against the save as it is now: the
// script has staged it. Then the script hands over the history's lines from the last to the
// first, each through givenLineBuffer and historyEntrySummary.
PAGE_EXPORT(startHistoryEntries) void startHistoryEntries() {
    EntryReading& reading = page.reading;
    CharacterRecord record;
    FileStamp stamp{};
    reading.entries = 0;
    reading.unreadable = 0;
    reading.nextKnown = readRecordFile(pageFileAccess, page.session.path, record, reading.next,
                                       stamp, FileUse::Read) == RecordFileError::None;
    reading.nextLength = stamp.length;
}

namespace {

// The line of `length` bytes in givenLine, read into `line`; false when it cannot be read (too
// long to be one of the history's, or not one).
bool readGivenLine(std::size_t length, HistoryLine& line) {
    return length <= sizeof page.givenLine && parseHistoryLine(page.givenLine, length, &line);
}

bool ofOpenSave(const HistoryLine& line) {
    return hasFile(page.session) && std::strcmp(line.save, page.session.path) == 0;
}

// Counts a line that could not be read, which begins at `at`. The lines come newest first, so
// the places kept are the last ones given, the history's first.
void noteUnreadable(std::uint64_t at) {
    EntryReading& reading = page.reading;
    std::size_t slot = reading.unreadable;
    if (slot >= unreadablePlacesKept) {
        slot = unreadablePlacesKept - 1;
        std::memmove(reading.unreadableAt, reading.unreadableAt + 1,
                     slot * sizeof reading.unreadableAt[0]);
    }
    reading.unreadableAt[slot] = at;
    ++reading.unreadable;
}

}  // namespace

// A line of the history, handed over newest first: `length` bytes at `offset` of the history, in
// givenLineBuffer when they fit it; `ended` when a line break ends it, which the last line may
// lack. Returns it as History... lists it, numbered from the newest ("@0  2026-12-13T07:45:34.123Z
// page  Hit Points 87 → 112"), or nullptr when it is not one of the open save's entries. A line
// that cannot be read (cut short, not the history's, a crash's NUL bytes) is skipped and counted,
// for historyUnreadableNotice.
PAGE_EXPORT(historyEntrySummary)
const char* historyEntrySummary(std::size_t length, double offset, bool ended) {
    // A line that holds nothing is no entry, nor harm: the end of a history that ends whole.
    if (length == 0) return nullptr;
    HistoryLine line;
    if (!ended || !readGivenLine(length, line)) {
        noteUnreadable(static_cast<std::uint64_t>(offset));
        return nullptr;
    }
    if (!ofOpenSave(line)) return nullptr;
    EntryReading& reading = page.reading;
    EntryState state = entryState(line.entry, reading.nextKnown ? &reading.next : nullptr,
                                  reading.nextLength, reading.entries == 0);
    BoundedText text = startText(page.summary, sizeof page.summary);
    const NameShown names{page.codePage, codePageToUtf8};
    appendEntrySummary(text, reading.entries++, line.entry, state, &names, historyArrow);
    reading.next = line.entry.before;
    reading.nextLength = line.entry.length;
    reading.nextKnown = true;
    return page.summary;
}

// What History... says under its list of the lines that it skipped, once all were handed over:
// "2 lines could not be read, at bytes 0 and 4096"; empty when it skipped none.
PAGE_EXPORT(historyUnreadableNotice) const char* historyUnreadableNotice() {
    const EntryReading& reading = page.reading;
    HistoryReading skipped{};
    skipped.unreadable = reading.unreadable;
    std::size_t named =
        reading.unreadable < unreadablePlacesKept ? reading.unreadable : unreadablePlacesKept;
    for (std::size_t i = 0; i < named; ++i)
        skipped.unreadableAt[i] = reading.unreadableAt[named - 1 - i];
    BoundedText text = startText(page.summary, sizeof page.summary);
    appendUnreadableLines(text, skipped);
    return page.summary;
}

// Puts the record before the entry in givenLineBuffer (`length` bytes) into the form, for Save
// to write: it shows as unsaved edits until then. False, with nothing changed, when the line is
// not one of the open save's entries.
PAGE_EXPORT(takeHistoryEntry) bool takeHistoryEntry(std::size_t length) {
    HistoryLine line;
    if (!readGivenLine(length, line) || !ofOpenSave(line)) return false;
    takeIntoForm(page.session, line.entry.before, page.form);
    return true;
}

// Forgets the character: the form empty, no file to save.
PAGE_EXPORT(closeSave) void closeSave() {
    startSession(page.session, pageFileAccess, page.codePage, &page.history);
    emptyForm();
}

// The history is the file `history` of the origin's private file system; each Save's note is left
// in stagedLine, for the script to append.
PAGE_EXPORT(startPage) void startPage() {
    SaveHistory& history = page.history;
    history.program = HistoryProgram::Page;
    std::memcpy(history.file, "history", sizeof "history");
    history.unplaced = nullptr;
    history.limit = defaultHistoryLimit;
    history.stagedLine = page.stagedLine;
    history.stagedSize = sizeof page.stagedLine;
    history.stagedLength = 0;
    startSession(page.session, pageFileAccess, page.codePage, &history);
}
