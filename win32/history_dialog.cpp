// The History... dialog: its template is in orvandel.rc, its words are the shared ones of
// history/history_entries.h. The list is Unicode, so that it shows the arrow between a field's
// values before and after, which no ANSI code page but UTF-8 spells; each line is the shared
// summary, its name's bytes read in the ANSI code page as the form reads them.
#include "win32/history_dialog.h"

#include "form/dpi_scaling.h"
#include "history/history_entries.h"
#include "record/unicode_path.h"
#include "text/bounded_text.h"
#include "win32/win32_form.h"

namespace {

// The save's entries, oldest first, on the process heap: a save may have thousands.
struct EntryList {
    HistoryEntry* entries;
    int count;
    int room;
    bool outOfMemory;
};

bool keepEntry(void* context, const HistoryEntry& entry) {
    auto& list = *static_cast<EntryList*>(context);
    if (list.count == list.room) {
        int room = list.room * 2 + 64;
        std::size_t size = static_cast<std::size_t>(room) * sizeof(HistoryEntry);
        auto* grown = static_cast<HistoryEntry*>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!grown) {
            list.outOfMemory = true;
            return false;
        }
        for (int i = 0; i < list.count; ++i) grown[i] = list.entries[i];
        if (list.entries) HeapFree(GetProcessHeap(), 0, list.entries);
        list.entries = grown;
        list.room = room;
    }
    list.entries[list.count++] = entry;
    return true;
}

// What the list is given at WM_INITDIALOG: the entries and the record in the save now.
struct DialogContent {
    const EntryList* list;
    const CharacterRecord* now;  // nullptr: the save cannot be read
    std::uint64_t length;        // of the save now
};

// Room for a summary: every field changed, each value at its longest.
constexpr int summarySize = 4096;

// Whether `text` begins with historyArrow; a text that ends sooner does not.
bool arrowAt(const char* text) {
    for (const char* arrow = historyArrow; *arrow; ++arrow, ++text)
        if (*text != *arrow) return false;
    return true;
}

// `text` in UTF-16 into `wide` (room for summarySize), its bytes read in the ANSI code page and
// each historyArrow made the arrow itself: a byte of the text never takes more than one UTF-16
// unit, nor does an arrow take more units than bytes.
void wideText(const char* text, wchar_t* wide) {
    constexpr int arrowLength = 5;  // " \u2192 " in UTF-8
    int length = 0;
    for (const char* piece = text;; piece += arrowLength) {
        const char* end = piece;
        while (*end && !arrowAt(end)) ++end;
        // Nothing converted where the piece is empty.
        length += MultiByteToWideChar(CP_ACP, 0, piece, static_cast<int>(end - piece),
                                      wide + length, summarySize - 1 - length);
        if (!*end) break;
        piece = end;
        wide[length++] = L' ';
        wide[length++] = L'\u2192';
        wide[length++] = L' ';
    }
    wide[length] = L'\0';
}

// Fills the list newest first, numbered from the newest (@0); each entry stands against the next
// one's record before, the newest against the save now.
void fillList(HWND dialog, const DialogContent& content) {
    const EntryList& list = *content.list;
    char text[summarySize];
    wchar_t wide[summarySize];
    for (int i = list.count - 1; i >= 0; --i) {
        const HistoryEntry& entry = list.entries[i];
        bool newest = i == list.count - 1;
        const HistoryEntry* next = newest ? nullptr : &list.entries[i + 1];
        EntryState state = entryState(entry, newest ? content.now : &next->before,
                                      newest ? content.length : next->length, newest);
        BoundedText summary = startText(text, sizeof text);
        appendEntrySummary(summary, list.count - 1 - i, entry, state, nullptr, historyArrow);
        wideText(text, wide);
        SendDlgItemMessageW(dialog, IDC_HISTORY_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(wide));
    }
}

// Wide enough to scroll to the end of a long line, at the dialog's DPI: the dialog and its font
// scale by themselves, the list's width to scroll does not.
void setScrollWidth(HWND dialog, int dpi) {
    SendDlgItemMessageW(dialog, IDC_HISTORY_LIST, LB_SETHORIZONTALEXTENT, scaledToDpi(2400, dpi),
                        0);
}

// Ends with the index chosen in the list, newest first, or -1 when cancelled.
INT_PTR CALLBACK historyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Moved to a monitor of another DPI; the dialog manager does the rest.
    if (message == WM_DPICHANGED) {
        setScrollWidth(dialog, HIWORD(wParam));
        return FALSE;
    }
    if (message == WM_INITDIALOG) {
        const auto& content = *reinterpret_cast<const DialogContent*>(lParam);
        SendMessageA(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(historyDialogTitle));
        const struct {
            int id;
            const char* text;
        } words[] = {{IDC_HISTORY_HEADING,
                      content.list->count > 0 ? historyDialogHeading : historyEmptyText},
                     {IDOK, historyTakeButton},
                     {IDCANCEL, historyCancelButton}};
        wchar_t wide[summarySize];
        for (const auto& word : words) {
            wideText(word.text, wide);
            SendDlgItemMessageW(dialog, word.id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide));
        }
        setScrollWidth(dialog, windowDpi(dialog));
        fillList(dialog, content);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    WORD id = LOWORD(wParam);
    if (id == IDCANCEL) EndDialog(dialog, -1);
    if (id == IDOK || (id == IDC_HISTORY_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
        LRESULT selected = SendDlgItemMessageW(dialog, IDC_HISTORY_LIST, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) EndDialog(dialog, selected);
    }
    return TRUE;
}

}  // namespace

bool chooseFromHistory(HWND owner, const EditSession& session, const SaveHistory& history,
                       CharacterRecord& chosen) {
    if (!hasFile(session)) {
        MessageBoxA(owner, historyNoFileText, historyDialogTitle, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const FileAccess& files = filesOf(session);
    // The save as its entries name it.
    char full[savePathSize];
    const char* save = files.fullPath(session.path, full, sizeof full) ? full : session.path;
    EntryList list{};
    HistoryReading reading = readSaveHistory(files, history.file, save, keepEntry, &list);
    bool taken = false;
    // No folder for the history known: said as a history that cannot be read.
    if (!history.file[0] || reading.error != RecordFileError::None || list.outOfMemory) {
        char text[savePathSize + 128];
        describeHistoryUnreadable(history, reading.error, text, sizeof text);
        // It names the history's path, in UTF-8 as every path is.
        wchar_t wide[savePathSize + 128], title[64];
        utf16FromUtf8(
            list.outOfMemory ? "There is not enough memory to list the history of saves." : text,
            wide, savePathSize + 128, nullptr, NotUnicode::Replace);
        utf16FromUtf8(historyDialogTitle, title, 64, nullptr);
        MessageBoxW(owner, wide, title, MB_OK | MB_ICONERROR);
    } else {
        CharacterRecord record, now;
        FileStamp stamp{};
        bool readable = readRecordFile(files, session.path, record, now, stamp, FileUse::Read) ==
                        RecordFileError::None;
        DialogContent content{&list, readable ? &now : nullptr, stamp.length};
        INT_PTR index =
            DialogBoxParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)),
                            MAKEINTRESOURCEW(IDD_HISTORY), owner, historyDialogProc,
                            reinterpret_cast<LPARAM>(&content));
        taken = index >= 0 && index < list.count;
        if (taken) chosen = list.entries[list.count - 1 - index].before;
    }
    if (list.entries) HeapFree(GetProcessHeap(), 0, list.entries);
    return taken;
}
