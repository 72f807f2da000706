// The Windows program: one fixed-size window with a File menu and the character form. The menu
// commands run the shared Open and Save flows and show what they report in message boxes; Open
// asks first when the form holds edits not saved. A file named on the command line (dropped on
// the program, or "Open with") is opened at start.
#include <windows.h>
// commdlg.h builds on windows.h.
#include <commdlg.h>

#include <cstring>
#include <string>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "form/editor_window.h"
#include "record/character_record.h"
#include "win32/win32_form.h"

namespace {

HINSTANCE moduleInstance;
HWND mainWindow;
EditSession editorSession;  // the save the window edits
// The form as the last load or save left it, beside editorSession and characterForm: what
// File > Open compares the form with before it replaces it.
UneditedCharacter uneditedCharacter;

// The dialog writes into its own buffer, so a failed Open leaves the session's path alone; kept for
// the life of the process, it also makes the dialog open at the last file chosen.
char chosenPath[savePathSize];
OPENFILENAMEA openDialog;

// The dialog's filter: the one name and pattern, each NUL-terminated, then an empty string.
constexpr std::size_t filterNameLength = std::char_traits<char>::length(saveFileFilterName);
constexpr std::size_t filterPatternLength = std::char_traits<char>::length(saveFileFilterPattern);
char saveFileFilter[filterNameLength + 1 + filterPatternLength + 1 + 1];

constexpr DWORD windowClassStyle = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW;
constexpr DWORD windowExStyle = WS_EX_OVERLAPPEDWINDOW;
constexpr DWORD windowStyle = WS_SYSMENU | WS_MINIMIZEBOX;  // no sizing border, no maximize box

UINT iconFlags(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Exclamation:
            return MB_ICONEXCLAMATION;
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
        case MessageIcon::Error:
            return MB_ICONERROR;
    }
    return 0;
}

void showMessage(const EditorMessage& message) {
    MessageBoxA(mainWindow, message.text, message.caption, MB_OK | iconFlags(message.icon));
}

void prepareOpenDialog(HWND owner) {
    std::memcpy(saveFileFilter, saveFileFilterName, filterNameLength);
    std::memcpy(saveFileFilter + filterNameLength + 1, saveFileFilterPattern, filterPatternLength);
    // The 64-bit layout without the extension fields that later systems added.
    openDialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    openDialog.hwndOwner = owner;
    openDialog.hInstance = moduleInstance;
    openDialog.lpstrFilter = saveFileFilter;
    openDialog.nFilterIndex = 0;
    openDialog.lpstrFile = chosenPath;
    openDialog.nMaxFile = sizeof chosenPath;
    openDialog.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
}

// The dialog's DLL brings the shell with it (shell32, ole32 and more: a third of the process's
// memory under Wine), so it is loaded from the system folder at the first Open, not at start.
bool showOpenDialog() {
    using GetOpenFileNameProc = BOOL(WINAPI*)(LPOPENFILENAMEA);
    static GetOpenFileNameProc getOpenFileName;
    if (!getOpenFileName) {
        HMODULE dialogs = LoadLibraryExA("comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!dialogs) return false;
        getOpenFileName = reinterpret_cast<GetOpenFileNameProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(dialogs, "GetOpenFileNameA")));
        if (!getOpenFileName) return false;
    }
    return getOpenFileName(&openDialog) != 0;
}

// File > Save: whatever happened, the user is told; the confirmation only after a write.
EditorOutcome onSave() {
    EditorReport report = saveSavedGame(editorSession, characterForm);
    if (report.outcome == EditorOutcome::Saved)
        noteFormUnedited(editorSession, characterForm, uneditedCharacter);
    showMessage(describeOutcome(editorSession, report));
    return report.outcome;
}

// Whether the form may be replaced: when it holds edits not saved, the user chooses to save them
// first (and they are saved), to throw them away, or to keep them and go no further.
bool mayReplaceForm() {
    if (!formHasUnsavedEdits(editorSession, characterForm, uneditedCharacter)) return true;
    char question[savePathSize + 32];
    unsavedEditsQuestion(editorSession, question, sizeof question);
    switch (
        MessageBoxA(mainWindow, question, unsavedEditsCaption, MB_YESNOCANCEL | MB_ICONWARNING)) {
        case IDYES:
            return onSave() == EditorOutcome::Saved;
        case IDNO:
            return true;
        default:
            return false;
    }
}

// Shows what a load reported; one that loaded is the form's new unedited state.
void noteOpened(const EditorReport& report) {
    if (report.outcome == EditorOutcome::OpenFailed)
        showMessage(describeOutcome(editorSession, report));
    else
        noteFormUnedited(editorSession, characterForm, uneditedCharacter);
}

// File > Open: a cancelled question or dialog changes nothing; a failed load says why and
// changes nothing.
void onOpen() {
    if (!mayReplaceForm() || !showOpenDialog()) return;
    noteOpened(openSavedGame(editorSession, chosenPath, characterForm));
}

// The longest command line that Windows passes, with its NUL: no argument is longer.
constexpr DWORD commandLineSize = 32768;
wchar_t givenPath[commandLineSize];
wchar_t fullPath[commandLineSize];
char ansiPath[2 * commandLineSize];  // a double-byte code page spends two bytes on a character
wchar_t unspellableText[commandLineSize + 128];

bool isBlank(wchar_t character) {
    return character == L' ' || character == L'\t';
}

// The first argument after the program's name, split as the C runtime splits a command line
// (quotes group; backslashes before a quote escape it, in pairs), which the shell relies on when
// it quotes a path with spaces. False when there is none.
bool firstArgument(const wchar_t* line, wchar_t* argument) {
    // The program's name is quoted or ends at a blank, and knows no escapes.
    if (*line == L'"') {
        for (++line; *line && *line != L'"';) ++line;
        if (*line) ++line;
    } else {
        while (*line && !isBlank(*line)) ++line;
    }
    while (isBlank(*line)) ++line;
    if (!*line) return false;
    bool quoted = false;
    while (*line && (quoted || !isBlank(*line))) {
        DWORD backslashes = 0;
        for (; *line == L'\\'; ++line) ++backslashes;
        if (*line == L'"') {
            for (DWORD i = 0; i < backslashes / 2; ++i) *argument++ = L'\\';
            if (backslashes % 2 == 1) {
                *argument++ = *line++;
            } else if (quoted && line[1] == L'"') {
                *argument++ = L'"';
                line += 2;
            } else {
                quoted = !quoted;
                ++line;
            }
        } else {
            for (DWORD i = 0; i < backslashes; ++i) *argument++ = L'\\';
            if (*line && (quoted || !isBlank(*line))) *argument++ = *line++;
        }
    }
    *argument = L'\0';
    return true;
}

void appendWide(wchar_t*& end, const wchar_t* text) {
    while (*text) *end++ = *text++;
}

// The box of a failed Open, for a path that the ANSI file calls cannot take; in UTF-16, so that
// it names the file as it is.
void showUnspellablePath(const wchar_t* path) {
    wchar_t* end = unspellableText;
    appendWide(end, L"Cannot open ");
    appendWide(end, path);
    appendWide(end, L": the path has characters that the system's code page (");
    wchar_t digits[12];
    wchar_t* first = digits + 11;
    *first = L'\0';
    UINT codePage = GetACP();
    do {
        *--first = static_cast<wchar_t>(L'0' + codePage % 10);
        codePage /= 10;
    } while (codePage != 0);
    appendWide(end, first);
    appendWide(end, L") cannot spell.");
    *end = L'\0';
    wchar_t caption[64];
    MultiByteToWideChar(CP_ACP, 0, openFailedCaption, -1, caption, 64);
    MessageBoxW(mainWindow, unspellableText, caption, MB_OK | MB_ICONERROR);
}

// The file named on the command line is opened as if chosen in the open dialog: by its full
// path, and the dialog starts at it next time, whether or not it loads.
void openFileNamedAtStart() {
    if (!firstArgument(GetCommandLineW(), givenPath)) return;
    DWORD length = GetFullPathNameW(givenPath, commandLineSize, fullPath, nullptr);
    const wchar_t* path = length > 0 && length < commandLineSize ? fullPath : givenPath;
    if (ansiFromWide(path, ansiPath, sizeof ansiPath) == 0) {
        showUnspellablePath(path);
        return;
    }
    std::size_t ansiLength = std::strlen(ansiPath);
    if (ansiLength < sizeof chosenPath) std::memcpy(chosenPath, ansiPath, ansiLength + 1);
    noteOpened(openSavedGame(editorSession, ansiPath, characterForm));
}

LRESULT onCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    mainWindow = window;
    buildForm(window);
    prepareOpenDialog(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT onPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    paintForm(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Only menu commands match: the whole wParam is compared, so a control's notification with the
// same identifier in its low word falls through. A field whose text changed is held to its rules,
// whatever changed it.
LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == EN_CHANGE && lParam != 0)
        holdFieldToItsRules(reinterpret_cast<HWND>(lParam));
    switch (wParam) {
        case IDM_OPEN:
            onOpen();
            break;
        case IDM_SAVE:
            onSave();
            break;
        case IDM_EXIT:
            DestroyWindow(window);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT onDestroy() {
    PostQuitMessage(0);
    return 0;
}

}  // namespace

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return onCreate(window, message, wParam, lParam);
        case WM_PAINT:
            return onPaint(window, message, wParam, lParam);
        case WM_COMMAND:
            return onCommand(window, message, wParam, lParam);
        case WM_DESTROY:
            return onDestroy();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers the class, creates the window with its form and menu, and runs the message loop.
// Returns the quit message's code.
int mainRoutine(HINSTANCE instance, int /*showMode: the window always shows normally*/) {
    moduleInstance = instance;
    startSession(editorSession, platformFileAccess, nullptr);
    int x = centreOrigin(windowWidth, GetSystemMetrics(SM_CXSCREEN));
    int y = centreOrigin(windowHeight, GetSystemMetrics(SM_CYSCREEN));

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = windowClassStyle;
    windowClass.lpfnWndProc = editorWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = windowClassName;
    RegisterClassExA(&windowClass);

    HWND window = CreateWindowExA(windowExStyle, windowClassName, windowTitle, windowStyle, x, y,
                                  windowWidth, windowHeight, nullptr, nullptr, instance, nullptr);
    SetMenu(window, LoadMenuA(instance, MAKEINTRESOURCEA(IDM_MAIN_MENU)));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    openFileNamedAtStart();

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// The entry, which Windows calls itself: the program is linked without the C runtime's start-up
// (win32/CMakeLists.txt), as it needs none of it: no C streams, no static constructors, and
// its one argument it reads from the command line itself.
extern "C" void orvandelEntry() {
    ExitProcess(static_cast<UINT>(mainRoutine(GetModuleHandleA(nullptr), SW_SHOWDEFAULT)));
}
