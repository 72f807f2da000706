// The Windows program: one fixed-size window with a File menu and the character form. The menu
// commands run the shared Open and Save flows and show what they report in message boxes.
#include <windows.h>
// commdlg.h builds on windows.h.
#include <commdlg.h>

#include <cstring>
#include <string>

#include "record/character_record.h"
#include "ui/editor_commands.h"
#include "ui/win32/win32_form.h"

namespace {

HINSTANCE moduleInstance;
HWND mainWindow;
const char* commandLine;

// The dialog writes into its own buffer, so a failed Open leaves savePath alone; kept for the
// life of the process, it also makes the dialog open at the last file chosen.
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

// File > Open: a cancelled dialog changes nothing; a failed load says why and changes nothing.
void onOpen() {
    if (!showOpenDialog()) return;
    EditorMessage message;
    if (openSavedGame(chosenPath, characterForm, &message) == OpenOutcome::Failed)
        showMessage(message);
}

// File > Save: whatever happened, the user is told; the confirmation only after a write.
void onSave() {
    EditorMessage message;
    saveSavedGame(characterForm, &message);
    showMessage(message);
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
// same identifier in its low word falls through.
LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// The entry, which Windows calls itself: the program is linked without the C runtime's start-up
// (ui/win32/CMakeLists.txt), as it needs none of it: no arguments, no C streams, no heap, no
// static constructors. The command line is kept but never used: the program has no options.
extern "C" void orvandelEntry() {
    commandLine = GetCommandLineA();
    ExitProcess(static_cast<UINT>(mainRoutine(GetModuleHandleA(nullptr), SW_SHOWDEFAULT)));
}
