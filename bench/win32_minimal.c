/* A minimal Win32 window of the editor's size: the floor for orvandel.exe's start and memory.
   Built by bench/run.sh with the same mingw-w64 compiler and static linking as orvandel.exe;
   with IMPORT_COMDLG it also imports the open dialog, as orvandel.exe does, to show its cost. */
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
    HWND window = CreateWindowExA(0, "MinimalWindow", "Win32 minimal window",
                                  WS_SYSMENU | WS_MINIMIZEBOX, 120, 110, 560, 380, NULL, NULL,
                                  instance, NULL);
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
