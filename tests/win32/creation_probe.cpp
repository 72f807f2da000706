// A WH_CBT hook procedure that the driver installs on the program's thread. It runs inside the
// program and notes every window the program asks for, exactly as asked (Wine drops some style
// bits from the windows it then makes), one line per window in the file named by
// ORVANDEL_CREATION_LOG: parent, class, style, extended style, x, y, width, height.
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    creationProbe(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        char className[64] = "#atom";
        if (HIWORD(reinterpret_cast<ULONG_PTR>(create->lpszClass)) != 0)
            lstrcpynA(className, create->lpszClass, sizeof className);
        char path[MAX_PATH];
        if (GetEnvironmentVariableA("ORVANDEL_CREATION_LOG", path, sizeof path) != 0) {
            char line[256];
            int length = std::snprintf(
                line, sizeof line, "%llx %s %lx %lx %d %d %d %d\n",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(create->hwndParent)),
                className, static_cast<unsigned long>(create->style),
                static_cast<unsigned long>(create->dwExStyle), create->x, create->y, create->cx,
                create->cy);
            HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (log != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
                CloseHandle(log);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
