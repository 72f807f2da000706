/* A minimal Win32 window of the editor's size: the floor for orvandel.exe's start and memory.
   Built by bench/run.sh with the same mingw-w64 compiler and static linking as orvandel.exe;
   with IMPORT_COMDLG it also imports the open dialog, and with CONTROLS it also creates as many
   edit fields (13) and drop-down lists (9, of 12 entries) as the form, to show what each costs. */
#include <windows.h>
#ifdef IMPORT_COMDLG
#include <commdlg.h>
#endif

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    (void)show;
    WNDCLASSEXA windowClass = {sizeof windowClass};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "MinimalWindow";
    RegisterClassExA(&windowClass);
    HWND window =
        CreateWindowExA(0, "MinimalWindow", "Win32 minimal window", WS_SYSMENU | WS_MINIMIZEBOX,
                        120, 110, 560, 380, NULL, NULL, instance, NULL);
#ifdef CONTROLS
    for (int i = 0; i < 13; ++i)
        CreateWindowExA(0, "edit", NULL, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10 + i * 20, 60, 18,
                        window, NULL, instance, NULL);
    for (int i = 0; i < 9; ++i) {
        HWND list = CreateWindowExA(0, "combobox", NULL, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                    200, 10 + i * 24, 120, 200, window, NULL, instance, NULL);
        for (int j = 0; j < 12; ++j) SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "Entry");
    }
#endif
#ifdef IMPORT_COMDLG
    if (!window) {
        OPENFILENAMEA dialog = {sizeof dialog};
        GetOpenFileNameA(&dialog);
    }
#endif
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}
