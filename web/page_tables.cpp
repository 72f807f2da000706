// The core's tables as the page's script reads them at start, to make the form and name what it
// shows: the fields, where each control sits, the labels, the texts of the window, its question
// and its History... dialog, the code pages, where the record lies in a file, and the values of
// the core's enums that the script tells apart.
#include <cstddef>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "fields/record_fields.h"
#include "form/editor_window.h"
#include "form/form_layout.h"
#include "form/number_stepping.h"
#include "form/recent_saves.h"
#include "history/history_entries.h"
#include "record/record_layout.h"
#include "text/code_page.h"
#include "web/page_exports.h"

// Puts a label or heading on the form, its top-left corner at (x, y).
PAGE_IMPORT(drawFormText) void pageDrawFormText(int x, int y, const char* text, std::size_t length);

// --- The form, from the field table and the layout -------------------------------------------

PAGE_EXPORT(fieldCount) int fieldCount() {
    return FieldCount;
}
PAGE_EXPORT(fieldKind) int fieldKind(int id) {
    return static_cast<int>(recordField(id).kind);
}
PAGE_EXPORT(fieldPairPart) int fieldPairPart(int id) {
    return static_cast<int>(recordField(id).pair);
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
// The width of a number field's arrows, which take the right of the field's control.
PAGE_EXPORT(arrowWidth) int arrowWidth() {
    return numberArrowWidth;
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
// The File menu's words for Open, Save and History... (`command` 0, 1, 2), '&' marking the
// mnemonic; and how many saves opened last it lists.
PAGE_EXPORT(fileCommandText) const char* fileCommandText(int command) {
    const int ids[] = {IDM_OPEN, IDM_SAVE, IDM_HISTORY};
    for (const MenuItem& item : fileMenuItems)
        if (item.id == ids[command]) return item.text;
    return "";
}
PAGE_EXPORT(recentSaves) int recentSaves() {
    return recentSaveCount;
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
// The label of an answer (an UnsavedEditsAnswer) to the question, '&' marking its mnemonic.
PAGE_EXPORT(unsavedAnswer) const char* unsavedAnswer(int answer) {
    switch (static_cast<UnsavedEditsAnswer>(answer)) {
        case UnsavedEditsAnswer::Save:
            return saveAnswerLabel;
        case UnsavedEditsAnswer::Discard:
            return discardAnswerLabel;
        case UnsavedEditsAnswer::Cancel:
            return cancelAnswerLabel;
    }
    return "";
}

// The History... dialog's words, and the message when no save is open.
PAGE_EXPORT(historyTitleText) const char* historyTitleText() {
    return historyDialogTitle;
}
PAGE_EXPORT(historyHeadingText) const char* historyHeadingText() {
    return historyDialogHeading;
}
PAGE_EXPORT(historyTakeText) const char* historyTakeText() {
    return historyTakeButton;
}
PAGE_EXPORT(historyCancelText) const char* historyCancelText() {
    return historyCancelButton;
}
PAGE_EXPORT(historyEmptyText) const char* historyEmptyWords() {
    return historyEmptyText;
}
PAGE_EXPORT(historyNoFileText) const char* historyNoFileWords() {
    return historyNoFileText;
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

// --- Where the record lies --------------------------------------------------------------------

// In a file of `length` bytes: -1 when the file is too short to hold one.
PAGE_EXPORT(recordOffsetIn) double recordOffsetIn(double length) {
    double distance = static_cast<double>(layout::recordDistanceFromEnd);
    return length < distance ? -1 : length - distance;
}
PAGE_EXPORT(recordSize) std::size_t recordSizeExport() {
    return layout::recordSize;
}

// --- The values of the core's enums, by name ------------------------------------------------

namespace {

// "Enum.Member" and its value, for each value that the script passes or compares.
struct NamedValue {
    const char* name;
    int value;
};
#define NAMED_VALUE(type, member) \
    { #type "." #member, static_cast < int>(type::member) }
constexpr NamedValue namedValues[] = {
    NAMED_VALUE(FieldKind, Name),
    NAMED_VALUE(FieldKind, Choice),
    NAMED_VALUE(FieldKind, Number),
    NAMED_VALUE(PairPart, Second),
    NAMED_VALUE(MessageIcon, Exclamation),
    NAMED_VALUE(MessageIcon, Information),
    NAMED_VALUE(MessageIcon, Error),
    NAMED_VALUE(UnsavedEditsAnswer, Save),
    NAMED_VALUE(UnsavedEditsAnswer, Discard),
    NAMED_VALUE(UnsavedEditsAnswer, Cancel),
    NAMED_VALUE(NumberStep, Up),
    NAMED_VALUE(NumberStep, Down),
};
#undef NAMED_VALUE

}  // namespace

PAGE_EXPORT(namedValueCount) int namedValueCount() {
    return static_cast<int>(sizeof namedValues / sizeof namedValues[0]);
}
PAGE_EXPORT(namedValueName) const char* namedValueName(int index) {
    return namedValues[index].name;
}
PAGE_EXPORT(namedValue) int namedValue(int index) {
    return namedValues[index].value;
}
