// The page's side of the core, compiled to WebAssembly: the exports that the page's script calls,
// and the page's two seams. Its form is the page's HTML controls, reached through four imports;
// its file is what the script stages from a File: the file's length and the 150 bytes of the
// record, never the whole file. The script does the file's own reading and writing (File System
// Access, or a download) around the Open and Save flows, which run here as on the desktop.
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
#include "form/form_layout.h"
#include "form/number_stepping.h"
#include "record/file_access.h"
#include "text/code_page.h"
#include "text/shown_text.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((used, export_name(#name)))
#define PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))

// The page's controls, by field id. Texts cross as UTF-8.
PAGE_IMPORT(setFieldText) void pageSetFieldText(int id, const char* utf8, std::size_t length);
// Copies at most size bytes of the control's UTF-8 text into `utf8` and returns the whole length.
PAGE_IMPORT(getFieldText) std::size_t pageGetFieldText(int id, char* utf8, std::size_t size);
PAGE_IMPORT(selectFieldEntry) void pageSelectFieldEntry(int id, int index);
PAGE_IMPORT(selectedFieldEntry) int pageSelectedFieldEntry(int id);
// Puts a label or heading on the form, its top-left corner at (x, y).
PAGE_IMPORT(drawFormText) void pageDrawFormText(int x, int y, const char* text, std::size_t length);

namespace {

const CodePage* pageCodePage = &defaultCodePage();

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
            codePageToUtf8(*pageCodePage, text, std::strlen(text), utf8, sizeof utf8);
        pageSetFieldText(fieldId(field), utf8, length < sizeof utf8 ? length : sizeof utf8 - 1);
    },
    [](FormField* field, char* text, std::size_t size) {
        char utf8[fieldUtf8Size];
        std::size_t length = pageGetFieldText(fieldId(field), utf8, sizeof utf8);
        if (length > sizeof utf8) length = sizeof utf8;
        return utf8ToCodePage(*pageCodePage, TextSource::Stored, utf8, length, text, size).length;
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
const CharacterForm pageForm = makePageForm();

// The file as the script staged it for one Open or Save.
struct StagedFile {
    RecordFileError refusal;  // what opening it meets (a directory, a file that cannot be read)
    std::uint64_t length;
    CharacterRecord record;  // the bytes recordDistanceFromEnd before the end, if it is that long
    bool written;
    CharacterRecord writtenRecord;  // what Save wrote, for the script to put into the file
};
StagedFile staged;

std::uint64_t recordOffset() {
    return staged.length - static_cast<std::uint64_t>(layout::recordDistanceFromEnd);
}

// A clock that moves only while the flows pause, so that a retry ends as it would in real time.
std::uint64_t pageClock;

const FileAccess pageFileAccess = {
    [](const char*, FileUse, FileSlot*, PlatformFile** file) {
        *file = reinterpret_cast<PlatformFile*>(&staged);
        return staged.refusal;
    },
    [](PlatformFile*, std::int64_t distance, std::uint64_t* offset) {
        if (staged.length < static_cast<std::uint64_t>(distance)) return RecordFileError::TooShort;
        *offset = staged.length - static_cast<std::uint64_t>(distance);
        return RecordFileError::None;
    },
    [](PlatformFile*, std::uint64_t offset, unsigned char* bytes, std::size_t size,
       std::size_t* done) {
        *done = 0;
        if (offset != recordOffset() || size > layout::recordSize)
            return RecordFileError::ShortRead;
        std::memcpy(bytes, staged.record.bytes, size);
        *done = size;
        return RecordFileError::None;
    },
    [](PlatformFile*, std::uint64_t offset, const unsigned char* bytes, std::size_t size,
       std::size_t* done) {
        *done = 0;
        if (offset != recordOffset() || size != layout::recordSize)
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
    [](PlatformFile*, FileStamp* stamp) {
        *stamp = FileStamp{0, 0, staged.length, 0, 0};
        return RecordFileError::None;
    },
    [](PlatformFile*) { return RecordFileError::None; },
    [](PlatformFile*) { return RecordFileError::None; },
    [](PlatformFile*) {},
    []() { return pageClock; },
    [](std::uint64_t microseconds) { pageClock += microseconds; },
    // Snapshots are never part-way through being written: every staged change is long past.
    []() { return std::int64_t{INT64_MAX / 2}; },
    [](const char*) { return std::size_t{0}; },
};

EditSession editorSession;  // the save the page edits

UneditedCharacter unedited;
EditorReport lastReport{EditorOutcome::Loaded, RecordFileError::None, ""};
EditorMessage lastMessage{"", nullptr, MessageIcon::Information};
CharacterRecord onDiskBeforeSave;

// Room for text that the script hands over: a file's name, a typed or pasted text.
char givenText[savePathSize];
char hintText[256];

int report(const EditorReport& report) {
    lastReport = report;
    lastMessage = describeOutcome(editorSession, report);
    return static_cast<int>(report.outcome);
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
            selectFieldEntry(pageForm, row.id, -1);
        else
            setFieldText(pageForm, row.id, "");
    }
}

}  // namespace

// --- The form, from the field table and the layout -------------------------------------------

PAGE_EXPORT(fieldCount) int fieldCount() {
    return FieldCount;
}
PAGE_EXPORT(fieldKind) int fieldKind(int id) {
    return static_cast<int>(recordField(id).kind);  // 0 name, 1 list, 2 number
}
PAGE_EXPORT(fieldPairPart) int fieldPairPart(int id) {
    return static_cast<int>(recordField(id).pair);  // 0 alone, 1 first, 2 second of a pair
}
PAGE_EXPORT(fieldLabel) const char* fieldLabel(int id) {
    return recordField(id).label;
}
PAGE_EXPORT(fieldCliName) const char* fieldCliName(int id) {
    return recordField(id).cliName;
}
// The most characters the field takes: the name's bytes in the record; 0 for no limit.
PAGE_EXPORT(fieldMaxLength) int fieldMaxLength(int id) {
    const RecordField& row = recordField(id);
    return row.kind == FieldKind::Name ? static_cast<int>(row.width) : 0;
}
PAGE_EXPORT(fieldEntryCount) int fieldEntryCount(int id) {
    return recordField(id).entryCount;
}
// The list's entries, each NUL-terminated, laid end to end.
PAGE_EXPORT(fieldEntries) const char* fieldEntries(int id) {
    return recordField(id).entries;
}
PAGE_EXPORT(controlX) int controlX(int id) {
    return formControls[id].x;
}
PAGE_EXPORT(controlY) int controlY(int id) {
    return formControls[id].y;
}
PAGE_EXPORT(controlWidth) int controlWidth(int id) {
    return formControls[id].width;
}
// A list's is its closed height: the page's list drops its own entries down.
PAGE_EXPORT(controlHeight) int controlHeightOf(int) {
    return editFieldHeight;
}
PAGE_EXPORT(formWidth) int formWidth() {
    return windowWidth;
}
PAGE_EXPORT(formHeight) int formHeight() {
    return windowHeight;
}
PAGE_EXPORT(hintX) int hintX() {
    return refusalHintX;
}
PAGE_EXPORT(hintY) int hintY() {
    return refusalHintY;
}
// Every label and heading, through drawFormText.
PAGE_EXPORT(drawLabels) void drawLabels() {
    drawFormLabels(TextPainter{[](void*, int x, int y, const char* text, int length) {
                                   pageDrawFormText(x, y, text, length);
                               },
                               nullptr});
}

// --- Texts the page shows -----------------------------------------------------------------

PAGE_EXPORT(windowTitleText) const char* windowTitleText() {
    return windowTitle;
}
PAGE_EXPORT(menuItemCount) int menuItemCount() {
    return fileMenuItemCount;
}
PAGE_EXPORT(menuItemText) const char* menuItemText(int index) {
    return fileMenuItems[index].text;
}
PAGE_EXPORT(menuItemId) int menuItemId(int index) {
    return fileMenuItems[index].id;
}
PAGE_EXPORT(menuItemKind) int menuItemKind(int index) {
    return static_cast<int>(fileMenuItems[index].kind);  // 0 popup, 1 command, 2 separator
}
PAGE_EXPORT(saveFilterName) const char* saveFilterName() {
    return saveFileFilterName;
}
PAGE_EXPORT(saveFilterPattern) const char* saveFilterPattern() {
    return saveFileFilterPattern;
}
PAGE_EXPORT(unsavedCaption) const char* unsavedCaption() {
    return unsavedEditsCaption;
}
// The question and its three answers (0 save, 1 discard, 2 cancel), '&' marking mnemonics.
PAGE_EXPORT(unsavedQuestion) const char* unsavedQuestion() {
    unsavedEditsQuestion(editorSession, editorSession.messageText,
                         sizeof editorSession.messageText);
    return editorSession.messageText;
}
PAGE_EXPORT(unsavedAnswer) const char* unsavedAnswer(int answer) {
    const char* labels[] = {saveAnswerLabel, discardAnswerLabel, cancelAnswerLabel};
    return labels[answer];
}

// The message of the last Open or Save, its control characters escaped as the windows show them.
PAGE_EXPORT(messageText) const char* messageText() {
    static char shown[6 * messageTextSize];  // every byte escaped
    escapeControlCharacters(lastMessage.text, std::strlen(lastMessage.text), shown, sizeof shown);
    return shown;
}
PAGE_EXPORT(messageCaption) const char* messageCaption() {
    return lastMessage.caption ? lastMessage.caption : defaultMessageCaption;
}
PAGE_EXPORT(messageIcon) int messageIcon() {
    return static_cast<int>(lastMessage.icon);  // 0 exclamation, 1 information, 2 error
}

// --- Code pages -----------------------------------------------------------------------------

PAGE_EXPORT(codePageCount) int codePageCountExport() {
    return static_cast<int>(codePageCount);
}
PAGE_EXPORT(codePageNumber) unsigned codePageNumber(int index) {
    return choosableCodePages[index];
}
PAGE_EXPORT(codePageScript) const char* codePageScript(int index) {
    return choosableCodePageScripts[index];
}
PAGE_EXPORT(defaultCodePageNumber) unsigned defaultCodePageNumber() {
    return defaultCodePage().number;
}

namespace {

// Whether the name field holds a name that the player typed and has not saved: one that the form
// would save otherwise than as it was loaded or last saved (any name, with no save open).
bool nameTyped(const RecordField& row) {
    char bytes[layout::nameSize + 1];
    getFieldText(pageForm, row.id, bytes, sizeof bytes);
    if (!hasFile(editorSession)) return bytes[0] != '\0';
    CharacterRecord now = editorSession.record;
    collectRecord(pageForm, now);
    return std::memcmp(now.bytes + row.offset, unedited.collected.bytes + row.offset, row.width) !=
           0;
}

// The name field's text as the player sees it, UTF-8, in givenText.
std::size_t nameShown(const RecordField& row) {
    std::size_t length = pageGetFieldText(row.id, givenText, sizeof givenText - 1);
    if (length > sizeof givenText - 1) length = sizeof givenText - 1;
    givenText[length] = '\0';
    return length;
}

}  // namespace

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
            utf8ToCodePage(*chosen, TextSource::Stored, givenText, length, nullptr, 0);
        if (converted.refusal == TextRefusal::NotRefused) continue;
        char reason[160];
        describeRefusal(converted, reason, sizeof reason);
        std::snprintf(hintText, sizeof hintText,
                      "Code page not changed: in the name as typed, %s. Change the name first.",
                      reason);
        return hintText;
    }
    return nullptr;
}

// Names are held in `number` from now on. A name as loaded (or saved) keeps its bytes, shown
// anew in the new code page; a name the player typed keeps its letters (codePageRefusal says
// first whether it can). False, with nothing changed, when `number` is not a code page that can
// be chosen.
PAGE_EXPORT(useCodePage) bool useCodePage(unsigned number) {
    const CodePage* chosen = findCodePage(number);
    if (!chosen) return false;
    char bytes[layout::nameSize + 1];
    for (const RecordField& row : recordFields)
        if (row.kind == FieldKind::Name && !nameTyped(row)) {
            getFieldText(pageForm, row.id, bytes, sizeof bytes);
            pageCodePage = chosen;
            setFieldText(pageForm, row.id, bytes);
        }
    pageCodePage = chosen;
    editorSession.codePage = chosen;
    return true;
}

// --- Typing and stepping ----------------------------------------------------------------------

// Room for `length` bytes of UTF-8 that the script writes before calling refusalOf.
PAGE_EXPORT(givenTextBuffer) char* givenTextBuffer() {
    return givenText;
}
PAGE_EXPORT(givenTextSize) std::size_t givenTextSize() {
    return sizeof givenText - 1;
}
// What a field would not take of the text typed or pasted into it, as the hint under the form
// says it ("Not taken: ..."), or nullptr when the field takes it. A paste into the name is cut at
// its first line break first, as the script does.
PAGE_EXPORT(refusalOf) const char* refusalOf(int id, std::size_t length) {
    const char* text = givenText;
    char reason[160];
    if (recordField(id).kind == FieldKind::Number && !numberFieldTakesPaste(text, length)) {
        describeNotTaken(digitsOnlyReason, hintText, sizeof hintText);
        return hintText;
    }
    std::size_t taken = length;
    if (recordField(id).kind == FieldKind::Name && !nameFieldTakesPaste(text, length, &taken)) {
        describeControlCharacterRefusal(text, length, reason, sizeof reason);
        describeNotTaken(reason, hintText, sizeof hintText);
        return hintText;
    }
    CodePageText converted =
        utf8ToCodePage(*pageCodePage, TextSource::Given, text, taken, nullptr, 0);
    if (converted.refusal == TextRefusal::NotRefused) return nullptr;
    describeRefusal(converted, reason, sizeof reason);
    describeNotTaken(reason, hintText, sizeof hintText);
    return hintText;
}
// The hint when a number field's text would no longer fit it.
PAGE_EXPORT(noMoreDigitsHint) const char* noMoreDigitsHint() {
    describeNotTaken(noMoreDigitsReason, hintText, sizeof hintText);
    return hintText;
}
// The hint when the name would hold more characters than the record has room for.
PAGE_EXPORT(noMoreCharactersHint) const char* noMoreCharactersHint() {
    describeNotTaken(noMoreCharactersReason, hintText, sizeof hintText);
    return hintText;
}
// A click on one of a number field's arrows (0 up, 1 down): the step, then the rewrite that
// ends the click.
PAGE_EXPORT(stepNumberField) void stepNumberField(int id, int step) {
    int digits = recordField(id).digits;
    char text[decimalTextSize];
    getFieldText(pageForm, id, text, steppingTextSize(digits));
    for (NumberStep each : {step == 0 ? NumberStep::Up : NumberStep::Down, NumberStep::Rewrite})
        setFieldText(pageForm, id, steppedNumberText(text, digits, each, text));
}

// --- Open, Save, Close ------------------------------------------------------------------------

// The file that the next Open or Save meets: its length, the record at the place 10806 bytes
// before its end (the script writes it into stagedRecord), or the reason it cannot be read
// (a DOMException's name in givenTextBuffer, of `nameLength` bytes; 0 for none).
PAGE_EXPORT(stagedRecord) unsigned char* stagedRecord() {
    return staged.record.bytes;
}
PAGE_EXPORT(stageFile) void stageFile(double length, std::size_t nameLength) {
    staged.length = static_cast<std::uint64_t>(length);
    staged.written = false;
    givenText[nameLength < sizeof givenText ? nameLength : sizeof givenText - 1] = '\0';
    staged.refusal = nameLength == 0 ? RecordFileError::None : fileErrorNamed(givenText);
}
// Where the record lies in a staged file of `length` bytes: -1 when the file is too short.
PAGE_EXPORT(recordOffsetIn) double recordOffsetIn(double length) {
    double distance = static_cast<double>(layout::recordDistanceFromEnd);
    return length < distance ? -1 : length - distance;
}
PAGE_EXPORT(recordSize) std::size_t recordSizeExport() {
    return layout::recordSize;
}

// Opens the staged file, named `nameLength` bytes of givenTextBuffer, and shows its character.
// Returns the outcome (0 loaded, 1 failed); a failure changes nothing.
PAGE_EXPORT(openStaged) int openStaged(std::size_t nameLength) {
    givenText[nameLength < sizeof givenText ? nameLength : sizeof givenText - 1] = '\0';
    EditorReport opened = openSavedGame(editorSession, givenText, pageForm);
    if (opened.outcome == EditorOutcome::Loaded)
        noteFormUnedited(editorSession, pageForm, unedited);
    return report(opened);
}

// Saves the form into the staged file: 2 saved (the script then writes writtenRecord at the
// record's place and confirms with confirmWritten), 3 no file, 4 refused, nothing written.
PAGE_EXPORT(saveStaged) int saveStaged() {
    onDiskBeforeSave = editorSession.onDisk;
    return report(saveSavedGame(editorSession, pageForm));
}
PAGE_EXPORT(writtenRecord) const unsigned char* writtenRecord() {
    return staged.written ? staged.writtenRecord.bytes : nullptr;
}

// How the script's write of writtenRecord went: the DOMException's name in givenTextBuffer
// (`errorLength` bytes, 0 when it succeeded) and, read back from the file afterwards, the record
// in stagedRecord (when `readBack`). A failed write leaves the save as it was before; a record
// read back other than the one written is reported as a damaged save, and compared with from
// then on. Returns the outcome, as saveStaged.
PAGE_EXPORT(confirmWritten) int confirmWritten(std::size_t errorLength, bool readBack) {
    if (errorLength > 0) {
        editorSession.onDisk = onDiskBeforeSave;
        givenText[errorLength < sizeof givenText ? errorLength : sizeof givenText - 1] = '\0';
        return report({EditorOutcome::SaveFailed, fileErrorNamed(givenText), editorSession.path});
    }
    if (readBack &&
        std::memcmp(staged.record.bytes, staged.writtenRecord.bytes, layout::recordSize) != 0) {
        editorSession.onDisk = staged.record;
        return report(
            {EditorOutcome::SaveFailed, RecordFileError::SaveDamaged, editorSession.path});
    }
    // What was written is the form as it was when Save began: an edit made since stays unsaved.
    noteSavedRecordUnedited(editorSession, unedited);
    return static_cast<int>(lastReport.outcome);
}

PAGE_EXPORT(hasUnsavedEdits) bool hasUnsavedEdits() {
    return formHasUnsavedEdits(editorSession, pageForm, unedited);
}

PAGE_EXPORT(hasSave) bool hasSave() {
    return hasFile(editorSession);
}

// Forgets the character: the form empty, no file to save.
PAGE_EXPORT(closeSave) void closeSave() {
    startSession(editorSession, pageFileAccess, pageCodePage);
    emptyForm();
}

PAGE_EXPORT(startPage) void startPage() {
    startSession(editorSession, pageFileAccess, pageCodePage);
}
