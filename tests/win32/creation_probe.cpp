// A WH_CBT hook procedure that the driver installs on the program's thread. It runs inside the
// program and notes every window the program asks for, exactly as asked (Wine drops some style
// bits from the windows it then makes), one line per window in the file named by
// ORVANDEL_CREATION_LOG: parent, class, style, extended style, x, y, width, height. Asked to open
// the menu from the keyboard (SC_KEYMENU), it writes the menu of the thread's window into the
// file named by ORVANDEL_MENU_LOG instead, as Wine gives no other process a menu to read: one
// line per item, "P TEXT" for the bar's, then "ID KIND TEXT" for each item of its popup, KIND S
// for a separator and C for a command.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void appendToLog(const char* variable, const std::string& text) {
    char path[MAX_PATH];
    if (GetEnvironmentVariableA(variable, path, sizeof path) == 0) return;
    HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
}

std::string itemText(HMENU menu, UINT index) {
    char text[256] = "";
    GetMenuStringA(menu, index, text, sizeof text, MF_BYPOSITION);
    return text;
}

BOOL CALLBACK noteMenu(HWND window, LPARAM written) {
    HMENU bar = GetMenu(window);
    if (!bar) return TRUE;
    std::string lines;
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        lines += "P " + itemText(bar, static_cast<UINT>(i)) + "\n";
        HMENU popup = GetSubMenu(bar, i);
        for (int j = 0; popup && j < GetMenuItemCount(popup); ++j) {
            MENUITEMINFOA item = {};
            item.cbSize = sizeof item;
            item.fMask = MIIM_FTYPE | MIIM_ID;
            GetMenuItemInfoA(popup, static_cast<UINT>(j), TRUE, &item);
            lines += std::to_string(item.wID) + ((item.fType & MFT_SEPARATOR) ? " S " : " C ") +
                     itemText(popup, static_cast<UINT>(j)) + "\n";
        }
    }
    appendToLog("ORVANDEL_MENU_LOG", lines);
    *reinterpret_cast<bool*>(written) = true;
    return FALSE;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    creationProbe(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        char className[64] = "#atom";
        if (HIWORD(reinterpret_cast<ULONG_PTR>(create->lpszClass)) != 0)
            lstrcpynA(className, create->lpszClass, sizeof className);
        char line[256];
        std::snprintf(
            line, sizeof line, "%llx %s %lx %lx %d %d %d %d\n",
            static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(create->hwndParent)),
            className, static_cast<unsigned long>(create->style),
            static_cast<unsigned long>(create->dwExStyle), create->x, create->y, create->cx,
            create->cy);
        appendToLog("ORVANDEL_CREATION_LOG", line);
    }
    if (code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU &&
        GetEnvironmentVariableA("ORVANDEL_MENU_LOG", nullptr, 0) != 0) {
        bool written = false;
        EnumThreadWindows(GetCurrentThreadId(), noteMenu, reinterpret_cast<LPARAM>(&written));
        if (written) return 1;  // the menu stays closed
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
