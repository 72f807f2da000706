// The Windows program: one fixed-size window with a File menu and the character form. The menu
// commands run the shared Open and Save flows and show what they report in message boxes; Open
// asks first when the form holds edits not saved. A file named on the command line (dropped on
// the program, or "Open with") or dropped on the window is opened as File > Open opens one. The
// title names the open save and marks unsaved edits.
#include <windows.h>
// commdlg.h builds on windows.h.
#include <commdlg.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "form/editor_window.h"
#include "form/recent_saves.h"
#include "form/window_arguments.h"
#include "history/history_entries.h"
#include "history/save_history.h"
#include "record/character_record.h"
#include "record/unicode_path.h"
#include "text/bounded_text.h"
#include "win32/history_dialog.h"
#include "win32/win32_form.h"

namespace {

// The dialog's filter: the one name and pattern, each NUL-terminated, then an empty string.
constexpr std::size_t filterNameLength = std::char_traits<char>::length(saveFileFilterName);
constexpr std::size_t filterPatternLength = std::char_traits<char>::length(saveFileFilterPattern);
struct SaveFileFilter {
    wchar_t text[filterNameLength + 1 + filterPatternLength + 1 + 1];
};
constexpr SaveFileFilter saveFileFilter = [] {
    SaveFileFilter filter{};
    for (std::size_t i = 0; i < filterNameLength; ++i) filter.text[i] = saveFileFilterName[i];
    for (std::size_t i = 0; i < filterPatternLength; ++i)
        filter.text[filterNameLength + 1 + i] = saveFileFilterPattern[i];
    return filter;
}();

constexpr DWORD windowClassStyle = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW;
constexpr DWORD windowExStyle = WS_EX_OVERLAPPEDWINDOW;
constexpr DWORD windowStyle = WS_SYSMENU | WS_MINIMIZEBOX;  // no sizing border, no maximize box

// Everything the window holds, in one value that mainRoutine owns and the window procedure
// reaches through the window's GWLP_USERDATA. All zero until the window is created.
struct EditorWindow {
    HWND window;
    EditSession session;  // the save the window edits
    // Where each save first notes what it replaces, and what File > History... lists.
    SaveHistory history;
    Win32Form form;
    // The form as the last load or save left it: what File > Open compares the form with before
    // it replaces it.
    UneditedCharacter unedited;
    // The dialog writes into its own buffer, so a failed Open leaves the session's path alone;
    // kept for the life of the window, it also makes the dialog open at the last file chosen.
    wchar_t chosenPath[savePathSize];
    OPENFILENAMEW openDialog;
    RecentSaves recent;    // as the File menu lists them
    bool titleMarksEdits;  // whether the title shows the '*' of unsaved edits
    // Set while the message loop hands a key to the accelerators: the commands that they send
    // carry notification code 1, which a command from anywhere else is not taken with.
    bool translatingKeys;
};

// The File menu from the table every window shares, each command's Ctrl key named beside it.
HMENU createMainMenu() {
    HMENU bar = CreateMenu();
    HMENU popup = nullptr;
    for (const MenuItem& item : fileMenuItems) {
        switch (item.kind) {
            case MenuItemKind::Popup:
                popup = CreatePopupMenu();
                AppendMenuA(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                            item.text);
                break;
            case MenuItemKind::Command: {
                char text[64];
                BoundedText words = startText(text, sizeof text);
                appendText(words, item.text);
                if (item.controlKey != 0) {
                    const char key[] = {'\t', 'C', 't', 'r', 'l', '+', item.controlKey, '\0'};
                    appendText(words, key);
                }
                AppendMenuA(popup, MF_STRING, static_cast<UINT_PTR>(item.id), text);
                break;
            }
            case MenuItemKind::Separator:
                AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
                break;
        }
    }
    return bar;
}

// The keys that the menu names beside its commands.
HACCEL createMenuKeys() {
    ACCEL keys[fileMenuItemCount];
    int count = 0;
    for (const MenuItem& item : fileMenuItems)
        if (item.controlKey != 0)
            keys[count++] = {FVIRTKEY | FCONTROL, static_cast<WORD>(item.controlKey),
                             static_cast<WORD>(item.id)};
    return CreateAcceleratorTableA(keys, count);
}

// MB_ICONEXCLAMATION, MB_ICONINFORMATION and MB_ICONERROR, in the order of MessageIcon.
constexpr unsigned char iconFlags[] = {MB_ICONEXCLAMATION, MB_ICONINFORMATION, MB_ICONERROR};
static_assert(static_cast<int>(MessageIcon::Error) == 2, "one flag for each icon");

// Text in UTF-8, as paths are kept and messages that name them are written, in UTF-16 for the W
// calls, into `wide` (room for `size` units); nullptr stays nullptr. What is not UTF-8 (a path
// cut short in a message) shows as U+FFFD. The character's name never passes here: the form
// keeps it in the ANSI code page.
const wchar_t* wideText(const char* utf8, wchar_t* wide, std::size_t size) {
    if (!utf8) return nullptr;
    utf16FromUtf8(utf8, wide, size, nullptr, NotUnicode::Replace);
    return wide;
}

// A message box of UTF-8 texts.
int showBox(HWND owner, const char* text, const char* caption, UINT flags) {
    wchar_t wide[messageTextSize], wideCaption[64];
    return MessageBoxW(owner, wideText(text, wide, messageTextSize),
                       wideText(caption, wideCaption, 64), flags);
}

void showMessage(const EditorWindow& editor, const EditorMessage& message) {
    showBox(editor.window, message.text, message.caption,
            MB_OK | iconFlags[static_cast<int>(message.icon)]);
}

// The name of the save in `path`, without its folder.
const char* fileNameOf(const char* path) {
    const char* name = path;
    for (; *path; ++path)
        if (*path == '\\' || *path == '/') name = path + 1;
    return name;
}

// The title names the open save, with a '*' while the form holds edits not saved. After a change
// to a field (`always` false), it is put only when the form gained or lost its edits.
void showTitle(EditorWindow& editor, bool always = true) {
    bool unsaved = formHasUnsavedEdits(editor.session, editor.form.character, editor.unedited);
    if (!always && unsaved == editor.titleMarksEdits) return;
    editor.titleMarksEdits = unsaved;
    char title[savePathSize + 64];
    composeWindowTitle(title, sizeof title, fileNameOf(editor.session.path), unsaved,
                       editor.session.readOnly ? readOnlyTitleNote : nullptr);
    // Straight to the default handling in UTF-16: SetWindowTextW would hand this ANSI window's
    // procedure the title in the ANSI code page, which cannot spell every name.
    wchar_t wide[savePathSize + 64];
    DefWindowProcW(editor.window, WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(wideText(title, wide, savePathSize + 64)));
}

void prepareOpenDialog(EditorWindow& editor, HINSTANCE instance) {
    OPENFILENAMEW& dialog = editor.openDialog;
    // The 64-bit layout without the extension fields that later systems added.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = editor.window;
    dialog.hInstance = instance;
    dialog.lpstrFilter = saveFileFilter.text;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = editor.chosenPath;
    dialog.nMaxFile = savePathSize;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
}

// A function of a DLL of the system folder, loaded at its first use rather than at start: the
// open dialog's DLL and the shell's bring the shell with them (shell32, ole32 and more: a third of
// the process's memory under Wine). Once loaded, a DLL stays for the life of the process.
FARPROC systemFunction(const char* dll, const char* name) {
    HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr;
}

bool showOpenDialog(EditorWindow& editor) {
    auto getOpenFileName = reinterpret_cast<BOOL(WINAPI*)(LPOPENFILENAMEW)>(
        reinterpret_cast<void (*)()>(systemFunction("comdlg32.dll", "GetOpenFileNameW")));
    return getOpenFileName && getOpenFileName(&editor.openDialog) != 0;
}

// File > Save: whatever happened, the user is told; the confirmation only after a write.
EditorOutcome onSave(EditorWindow& editor) {
    EditorReport report = saveSavedGame(editor.session, editor.form.character);
    if (report.outcome == EditorOutcome::Saved)
        noteFormUnedited(editor.session, editor.form.character, editor.unedited);
    showTitle(editor);
    showMessage(editor, describeOutcome(editor.session, report));
    return report.outcome;
}

// File > History...: the entry chosen goes into the form, as edits that Save then writes.
void onHistory(EditorWindow& editor) {
    CharacterRecord chosen;
    if (chooseFromHistory(editor.window, editor.session, editor.history, chosen)) {
        takeIntoForm(editor.session, chosen, editor.form.character);
        showTitle(editor);
    }
}

// Whether the form may be replaced: when it holds edits not saved, the user chooses to save them
// first (and they are saved), to throw them away, or to keep them and go no further.
bool mayReplaceForm(EditorWindow& editor) {
    if (!formHasUnsavedEdits(editor.session, editor.form.character, editor.unedited)) return true;
    char question[savePathSize + 32];
    unsavedEditsQuestion(editor.session, question, sizeof question);
    switch (
        showBox(editor.window, question, unsavedEditsCaption, MB_YESNOCANCEL | MB_ICONWARNING)) {
        case IDYES:
            return onSave(editor) == EditorOutcome::Saved;
        case IDNO:
            return true;
        default:
            return false;
    }
}

// The open dialog starts at `path` next time, when it fits.
void choosePath(EditorWindow& editor, const char* path) {
    wchar_t wide[savePathSize];
    if (utf16FromUtf8(path, wide, savePathSize, nullptr) == UnicodeText::Converted)
        std::memcpy(editor.chosenPath, wide, sizeof wide);
}

// The saves opened last are kept for the user in the registry, newest first, as one list of
// strings, and read again before each change, as another window may have changed them. In
// UTF-16, as the registry keeps every string: a list that an older build wrote through the ANSI
// calls reads the same.
constexpr wchar_t settingsKey[] = L"Software\\Orvandel";
constexpr wchar_t recentSavesValue[] = L"Recent Saves";

void readRecentSaves(RecentSaves& recent) {
    recent = {};
    // Room for every path at its longest, and two NULs after what was read, whatever it was.
    constexpr DWORD room = recentSaveCount * recentSavePathSize;
    wchar_t stored[room + 2];
    DWORD size = room * sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, settingsKey, recentSavesValue, RRF_RT_REG_MULTI_SZ, nullptr,
                     stored, &size) != ERROR_SUCCESS)
        size = 0;
    size /= sizeof(wchar_t);
    stored[size] = stored[size + 1] = L'\0';
    char paths[recentSaveCount][recentSavePathSize];
    int count = 0;
    for (const wchar_t* path = stored; *path && count < recentSaveCount;) {
        // A path that is not Unicode, or too long, is left out.
        if (utf8FromUtf16(path, paths[count], recentSavePathSize, nullptr) ==
            UnicodeText::Converted)
            ++count;
        while (*path) ++path;
        ++path;
    }
    // Oldest first, so that the newest ends first.
    while (count > 0) noteRecentSave(recent, paths[--count]);
}

void storeRecentSaves(const RecentSaves& recent) {
    wchar_t stored[recentSaveCount * recentSavePathSize + 1];
    std::size_t length = 0;
    for (int i = 0; i < recentSavesListed(recent); ++i) {
        std::size_t pathLength = 0;
        if (utf16FromUtf8(recent.paths[i], stored + length, recentSavePathSize, &pathLength) ==
            UnicodeText::Converted)
            length += pathLength + 1;
    }
    stored[length++] = L'\0';
    RegSetKeyValueW(HKEY_CURRENT_USER, settingsKey, recentSavesValue, REG_MULTI_SZ, stored,
                    static_cast<DWORD>(length * sizeof(wchar_t)));
}

// The saves opened last, above Exit, numbered as their mnemonics, with a divider under them.
void showRecentSaves(EditorWindow& editor) {
    HMENU file = GetSubMenu(GetMenu(editor.window), 0);
    for (UINT id = IDM_RECENT_FIRST; id <= IDM_RECENT_DIVIDER; ++id)
        DeleteMenu(file, id, MF_BYCOMMAND);
    int listed = recentSavesListed(editor.recent);
    for (int i = 0; i < listed; ++i) {
        // "&1 " and the path, each '&' doubled so that it shows as itself.
        char label[2 * recentSavePathSize + 3];
        label[0] = '&';
        label[1] = static_cast<char>('1' + i);
        label[2] = ' ';
        char* end = label + 3;
        for (const char* path = editor.recent.paths[i]; *path; ++path)
            if ((*end++ = *path) == '&') *end++ = '&';
        *end = '\0';
        wchar_t wide[2 * recentSavePathSize + 3];
        InsertMenuW(file, IDM_EXIT, MF_BYCOMMAND | MF_STRING, IDM_RECENT_FIRST + i,
                    wideText(label, wide, 2 * recentSavePathSize + 3));
    }
    if (listed > 0)
        InsertMenuW(file, IDM_EXIT, MF_BYCOMMAND | MF_SEPARATOR, IDM_RECENT_DIVIDER, nullptr);
}

// After `path` opened, or was found gone: the list gains it first, or loses it.
void changeRecentSaves(EditorWindow& editor, const char* path, bool opened) {
    readRecentSaves(editor.recent);
    (opened ? noteRecentSave : forgetRecentSave)(editor.recent, path);
    storeRecentSaves(editor.recent);
    showRecentSaves(editor);
}

// Opens `path` into the form and shows what the load reported: one that loaded is the form's
// new unedited state, and the newest of the saves opened last; one that failed says why.
EditorReport openPath(EditorWindow& editor, const char* path) {
    EditorReport report = openSavedGameToEdit(editor.session, path, editor.form.character);
    if (report.outcome == EditorOutcome::OpenFailed) {
        showMessage(editor, describeOutcome(editor.session, report));
    } else {
        noteFormUnedited(editor.session, editor.form.character, editor.unedited);
        changeRecentSaves(editor, editor.session.path, true);
    }
    showTitle(editor);
    return report;
}

// File > Open: a cancelled question or dialog changes nothing; a failed load says why and
// changes nothing.
void openWidePath(EditorWindow& editor, const wchar_t* path);

void onOpen(EditorWindow& editor) {
    if (!mayReplaceForm(editor) || !showOpenDialog(editor)) return;
    openWidePath(editor, editor.chosenPath);
}

// File > 1 to 4: the save is opened as File > Open opens one; a save that is no longer there
// leaves the list.
void onRecent(EditorWindow& editor, int index) {
    if (!mayReplaceForm(editor)) return;
    char path[recentSavePathSize];
    std::memcpy(path, editor.recent.paths[index], sizeof path);
    choosePath(editor, path);
    if (openPath(editor, path).error == RecordFileError::NotFound)
        changeRecentSaves(editor, path, false);
}

// The longest command line that Windows passes, with its NUL: no argument is longer.
constexpr DWORD commandLineSize = 32768;

void appendWide(wchar_t*& end, const wchar_t* text) {
    while (*text) *end++ = *text++;
}

// The box of a failed Open, for a path that is not Unicode (an unpaired surrogate), which no
// UTF-8 spells; in UTF-16, so that it names the file as it was given.
void showNotUnicodePath(const EditorWindow& editor, const wchar_t* path) {
    const char* reason = recordFileErrorReason(RecordFileError::PathNotUnicode);
    // Room for the path, no longer than the command line, and for the words around it.
    wchar_t text[commandLineSize + 256];
    wchar_t* end = text;
    appendWide(end, L"Cannot open ");
    appendWide(end, path);
    appendWide(end, L": ");
    std::size_t written = 0;
    utf16FromUtf8(reason, end, 200, &written, NotUnicode::Replace);
    end += written;
    appendWide(end, L".");
    *end = L'\0';
    wchar_t caption[64];
    MessageBoxW(editor.window, text, wideText(openFailedCaption, caption, 64),
                MB_OK | MB_ICONERROR);
}

// Opens the save at `path`, from the open dialog or from outside the window, in UTF-8 as every
// path is kept; the dialog starts at it next time, whether or not it loads.
void openWidePath(EditorWindow& editor, const wchar_t* path) {
    char utf8[3 * commandLineSize];  // a unit of UTF-16 takes three bytes of UTF-8 at most
    if (utf8FromUtf16(path, utf8, sizeof utf8, nullptr) != UnicodeText::Converted) {
        showNotUnicodePath(editor, path);
        return;
    }
    choosePath(editor, utf8);
    openPath(editor, utf8);
}

// A save named from outside the window (on the command line, or dropped on it) is opened as if
// chosen in the open dialog, by its full path. The buffers are needed only here, for a moment,
// so they are on the stack.
void openGivenPath(EditorWindow& editor, const wchar_t* givenPath) {
    wchar_t fullPath[commandLineSize];
    DWORD length = GetFullPathNameW(givenPath, commandLineSize, fullPath, nullptr);
    openWidePath(editor, length > 0 && length < commandLineSize ? fullPath : givenPath);
}

// A save dropped on the window: the first of the files dropped, opened as File > Open opens one,
// after the same question about unsaved edits.
void onDropFiles(EditorWindow& editor, HDROP drop) {
    auto dragQueryFile = reinterpret_cast<UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT)>(
        reinterpret_cast<void (*)()>(systemFunction("shell32.dll", "DragQueryFileW")));
    auto dragFinish = reinterpret_cast<void(WINAPI*)(HDROP)>(
        reinterpret_cast<void (*)()>(systemFunction("shell32.dll", "DragFinish")));
    if (!dragQueryFile || !dragFinish) return;
    wchar_t path[commandLineSize];
    bool dropped = dragQueryFile(drop, 0, path, commandLineSize) != 0;
    dragFinish(drop);
    if (dropped && mayReplaceForm(editor)) openGivenPath(editor, path);
}

LRESULT onCreate(EditorWindow& editor, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    buildForm(editor.form, window);
    prepareOpenDialog(editor, reinterpret_cast<const CREATESTRUCTA*>(lParam)->hInstance);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT onPaint(const EditorWindow& editor, HWND window, UINT message, WPARAM wParam,
                LPARAM lParam) {
    paintForm(editor.form, window);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window moved to a monitor of another DPI (high word of wParam): it takes the place and size
// that Windows suggests for it there, and the form is placed and its font made again.
LRESULT onDpiChanged(EditorWindow& editor, HWND window, WPARAM wParam, LPARAM lParam) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    placeForm(editor.form, window, HIWORD(wParam));
    return 0;
}

// Only menu commands and the menu's keys match: the whole wParam is compared, so a control's
// notification with the same identifier in its low word falls through, and the keys' code 1 is
// taken only from the accelerators. A field whose text changed is held to its rules, whatever
// changed it, and the title follows the form's edits.
LRESULT onCommand(EditorWindow& editor, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (lParam != 0) {
        if (HIWORD(wParam) == EN_CHANGE)
            holdFieldToItsRules(editor.form, reinterpret_cast<HWND>(lParam));
        showTitle(editor, false);
    }
    switch (editor.translatingKeys && HIWORD(wParam) == 1 ? LOWORD(wParam) : wParam) {
        case IDM_OPEN:
            onOpen(editor);
            break;
        case IDM_SAVE:
            onSave(editor);
            break;
        case IDM_HISTORY:
            onHistory(editor);
            break;
        case IDM_EXIT:
            DestroyWindow(window);
            return 0;
        default:
            if (wParam >= IDM_RECENT_FIRST &&
                wParam < IDM_RECENT_FIRST + static_cast<WPARAM>(recentSavesListed(editor.recent)))
                onRecent(editor, static_cast<int>(wParam - IDM_RECENT_FIRST));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT onDestroy(EditorWindow& editor) {
    releaseForm(editor.form);
    PostQuitMessage(0);
    return 0;
}

// Each message is handled with the EditorWindow given to CreateWindowExA, which the window keeps
// in its GWLP_USERDATA from WM_NCCREATE, the first message that carries it. The few messages
// before that one (WM_GETMINMAXINFO) find none and take the default handling.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<EditorWindow*>(
            reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        created->window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* editor = reinterpret_cast<EditorWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (editor) {
        switch (message) {
            case WM_CREATE:
                return onCreate(*editor, window, message, wParam, lParam);
            case WM_PAINT:
                return onPaint(*editor, window, message, wParam, lParam);
            case WM_DPICHANGED:
                return onDpiChanged(*editor, window, wParam, lParam);
            case WM_COMMAND:
                return onCommand(*editor, window, message, wParam, lParam);
            case WM_DROPFILES:
                onDropFiles(*editor, reinterpret_cast<HDROP>(wParam));
                return 0;
            case WM_DESTROY:
                return onDestroy(*editor);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Reads the command line before there is a window: --help, --version or what is wrong with the
// command line is shown in a box, after which the program ends with the code returned. Otherwise
// returns -1, with the save to open at start in `file` (nullptr for none).
int readCommandLine(const wchar_t*& file) {
    // The C runtime's split of the command line, in UTF-16: quotes group, backslashes before a
    // quote escape it, in pairs, which the shell relies on when it quotes a path with spaces.
    int count = __argc;
    wchar_t** wide = __wargv;
    // The options are read in the ANSI code page, in which a character it cannot spell becomes
    // '?', and the file is taken as given.
    char ansi[3 * commandLineSize];  // UTF-8 as the code page spends three bytes on a unit
    const char* arguments[commandLineSize / 2];  // an argument and a blank take two characters
    char* end = ansi;
    // No best fit, which would make an option of characters that only look like one (full-width
    // hyphens before "help"); UTF-8 as the code page spells everything and takes no flags.
    DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    for (int i = 1; i < count; ++i) {
        arguments[i - 1] = end;
        end += WideCharToMultiByte(CP_ACP, flags, wide[i], -1, end,
                                   static_cast<int>(ansi + sizeof ansi - end), nullptr, nullptr);
    }
    WindowArguments read;
    char text[1024];
    UINT icon = MB_ICONINFORMATION;
    int code = 0;
    if (!readWindowArguments<WindowPlatform::Windows>(count - 1, arguments, read, text,
                                                      sizeof text)) {
        // What is wrong, then the usage, as the Linux window prints them.
        BoundedText problem = {text, sizeof text, std::strlen(text)};
        appendText(problem, "\n");
        appendText(problem, windowUsage<WindowPlatform::Windows>());
        icon = MB_ICONERROR;
        code = 2;
    } else if (read.help) {
        windowHelp<WindowPlatform::Windows>(text, sizeof text);
    } else if (read.version) {
        windowVersion(text, sizeof text);
    } else {
        file = nullptr;
        for (int i = 1; i < count; ++i)
            if (arguments[i - 1] == read.file) file = wide[i];
        return -1;
    }
    MessageBoxA(nullptr, text, windowTitle, MB_OK | icon);
    return code;
}

// Registers the class, creates the window with its form and menu, and runs the message loop.
// Returns the quit message's code.
int mainRoutine(HINSTANCE instance, int /*showMode: the window always shows normally*/) {
    const wchar_t* file;
    int ended = readCommandLine(file);
    if (ended >= 0) return ended;

    // The window's one state, on the stack of the routine that outlives the window.
    EditorWindow editor = {};
    // Off still reads the history that earlier saves noted; Unplaced notes, and so refuses, each
    // save with the reason.
    HistoryPlace place = findUserHistory(editor.history, HistoryProgram::Window);
    startSession(editor.session, platformFileAccess, nullptr,
                 place == HistoryPlace::Off ? nullptr : &editor.history);
    // The size for the screen's DPI, centred on it.
    int dpi = screenDpi();
    SIZE size = editorWindowSize(windowStyle, windowExStyle, dpi);
    int x = centreOrigin(static_cast<unsigned>(size.cx), GetSystemMetrics(SM_CXSCREEN));
    int y = centreOrigin(static_cast<unsigned>(size.cy), GetSystemMetrics(SM_CYSCREEN));

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = windowClassStyle;
    windowClass.lpfnWndProc = editorWindowProc;
    windowClass.hInstance = instance;
    // The icon's sizes for the task bar and Alt+Tab, and for the title bar.
    windowClass.hIcon =
        static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = windowClassName;
    RegisterClassExA(&windowClass);

    HWND window = CreateWindowExA(windowExStyle, windowClassName, windowTitle, windowStyle, x, y,
                                  size.cx, size.cy, nullptr, nullptr, instance, &editor);
    // Made on a monitor of another DPI than the screen's, it takes the size for that one, as the
    // form did.
    if (windowDpi(window) != dpi) {
        size = editorWindowSize(windowStyle, windowExStyle, windowDpi(window));
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetMenu(window, createMainMenu());
    readRecentSaves(editor.recent);
    showRecentSaves(editor);
    // Files dropped on the window come as WM_DROPFILES: what DragAcceptFiles does, without
    // loading the shell at start.
    SetWindowLongPtrA(window, GWL_EXSTYLE,
                      GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (file) openGivenPath(editor, file);

    HACCEL keys = createMenuKeys();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        editor.translatingKeys = true;
        bool translated = TranslateAcceleratorA(window, keys, &message) != 0;
        editor.translatingKeys = false;
        if (translated) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showMode) {
    return mainRoutine(instance, showMode);
}
