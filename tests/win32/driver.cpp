// Drives orvandel.exe from outside as a person would: finds its window, posts menu commands,
// fills in the open-file dialog, reads and sets the controls with the ordinary control messages,
// reads and dismisses message boxes, then checks the saved game's bytes with the core.
//
// orvandel-driver PROGRAM PROBE_DLL RESULTS [SCREENSHOT [HISTORY_SCREENSHOT [TITLE_SCREENSHOT
//                [MENU_SCREENSHOT]]]]
// Every line goes to stdout and to RESULTS; the last one is "N passed, M failed". The exit code
// is non-zero when a case failed. SCREENSHOT, when given, receives a BMP of the loaded form,
// HISTORY_SCREENSHOT one of the History dialog over it, TITLE_SCREENSHOT one of the window's
// title with an edit not saved, and MENU_SCREENSHOT one of the File menu with the saves opened
// last. Each case that saves has a %LOCALAPPDATA% of its own, and so a history of its own; each
// case starts with no saves opened last.
//
// orvandel-driver --dpi PROGRAM PROBE_DLL RESULTS [SCREENSHOT [HISTORY_SCREENSHOT]]
// Runs the cases of the window at 144 DPI beside 96 instead, on a desktop large enough for it at
// 144, and takes the screenshots of the form and of the History dialog at 144 DPI.
#include <windows.h>
// shlobj.h builds on windows.h.
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "fields/decimal.h"
#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "form/editor_window.h"
#include "form/form_layout.h"
#include "form/recent_saves.h"
#include "form/window_arguments.h"
#include "history/history_entries.h"
#include "history/save_history.h"
#include "record/character_record.h"
#include "tests/fixtures/save_fixture.h"
#include "tests/win32/history_text.h"
#include "text/bounded_text.h"
#include "win32/history_dialog.h"

namespace {

// Path of the program under test, taken from argv[1]. Every Program and every boxAtStart call
// starts it again from here, in UTF-16 through wideFrom, so a path in the ANSI code page is enough
// for it.
std::string programPath;
// Path of the hook DLL, from argv[2]. The constructor loads it only when a case asks for the
// probe.
std::string probePath;
// The RESULTS file from argv[3]. It stays null when fopen fails, and then say writes to stdout
// alone.
FILE* results;

// ---- Reporting

std::string currentCase;
// Failures of the case now running. main sets it to zero before each case and reads it afterwards
// to print "ok" or "FAILED", so a check made outside any case still counts here.
int caseFailures;

// Formats into a 2048-byte buffer, so vsnprintf cuts a longer line at 2047 characters. Each line
// is flushed to both streams at once, so the results file holds every line written before the
// driver stops, however it stops.
void say(const char* format, ...) {
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (results) {
        std::fputs(line, results);
        std::fflush(results);
    }
}

// Returns `ok` unchanged, so callers can write `if (check(...))` and go on only when the condition
// held. A failure is printed indented four spaces, after the case's name.
bool check(bool ok, const std::string& what) {
    if (!ok) {
        ++caseFailures;
        say("    %s: %s\n", currentCase.c_str(), what.c_str());
    }
    return ok;
}

// Puts both texts in quotes in the failure line, so trailing spaces, such as those in the message
// boxes' texts, show in the results.
bool checkText(const std::string& actual, const std::string& expected, const std::string& what) {
    return check(actual == expected,
                 what + ": got \"" + actual + "\", expected \"" + expected + "\"");
}

// Takes long long so that DWORD, LRESULT, unsigned long styles and ints all compare without a
// signed or unsigned mismatch. CB_ERR's -1 from CB_GETCURSEL, for example, compares as -1.
bool checkNumber(long long actual, long long expected, const std::string& what) {
    return check(actual == expected, what + ": got " + std::to_string(actual) + ", expected " +
                                         std::to_string(expected));
}

// ---- Waiting, always with a bound

constexpr DWORD waitLimit = 10000;

// Polls the condition every 20 ms. The condition runs at least once, even with a limit of 0, and
// it runs before the time is checked, so a condition that turns true just before the limit still
// counts. The DWORD subtraction gives the elapsed time even when GetTickCount wraps around.
bool waitFor(const std::function<bool()>& condition, DWORD limit = waitLimit) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start > limit) return false;
        Sleep(20);
    }
}

// Returns once the window's thread has handled everything sent before: a load that follows a
// dialog has finished, or a message box has come up.
bool settle(HWND window) {
    // WM_NULL does nothing in itself. SendMessageTimeoutA returns only once the window's thread
    // has taken it from its queue, which happens after every message posted before it, or inside a
    // modal loop. The call returns zero when waitLimit passes or the window is gone.
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, waitLimit, &result) != 0;
}

// ---- Windows of another process

// The class's name without the version that Common Controls 6 puts before it
// ("6.0.2600.2982!Edit" under Wine).
std::string classOf(HWND window) {
    // strrchr finds the last '!', so "6.0.2600.2982!Edit" gives "Edit". A name without '!' comes
    // back whole.
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    const char* bang = std::strrchr(name, '!');
    return bang ? bang + 1 : name;
}

// WM_GETTEXT with a 1024-byte buffer: a longer text is cut to 1023 characters. Against a window
// that is gone, the call fails and the empty buffer comes back.
std::string textOf(HWND window) {
    char text[1024] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// The wide form of WM_GETTEXT keeps characters that the ANSI code page cannot spell.
// failedOpenAtStartSaysWhyAsFileOpenDoes compares a box's text this way when its path holds an
// unpaired surrogate.
std::wstring wideTextOf(HWND window) {
    wchar_t text[1024] = L"";
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

// Each ANSI byte gives at most one UTF-16 unit, so the byte count is room enough. The string is
// then cut to the count MultiByteToWideChar returns, which is 0, and so an empty string, when the
// conversion fails.
std::wstring wideFrom(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(),
                                                        static_cast<int>(ansi.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    return wide;
}

// Across processes Wine passes CB_GETLBTEXT whole only in its wide form.
std::string entryOf(HWND list, int index) {
    wchar_t wide[256] = L"";
    SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(wide));
    char text[256] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// GetWindowRect gives screen coordinates. MapWindowPoints, treating the RECT as two POINTs, turns
// them into `parent`'s client coordinates, the ones the form's layout uses.
RECT clientRectOf(HWND control, HWND parent) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// GW_CHILD then GW_HWNDNEXT walks the children in z-order. Program's constructor takes that order
// as the fields' ids.
std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// A visible dialog (the open-file dialog or a message box) owned by `owner`.
HWND ownedDialog(HWND owner) {
    // Walks every top-level dialog-class window and returns the first visible one whose owner is
    // `owner`. Hidden dialogs and those of other owners are passed over, and nullptr means none is
    // up now.
    for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", nullptr); window;
         window = FindWindowExA(nullptr, window, "#32770", nullptr))
        if (GetWindow(window, GW_OWNER) == owner && IsWindowVisible(window)) return window;
    return nullptr;
}

// Polls ownedDialog for up to waitLimit. It gives nullptr when nothing shows in that time, and any
// owned dialog otherwise, so callers check what kind it is.
HWND waitForDialog(HWND owner) {
    HWND dialog = nullptr;
    waitFor([&] { return (dialog = ownedDialog(owner)) != nullptr; });
    return dialog;
}

// ---- Pixels

struct Picture {
    // Both are 0 until drawPicture fills them, and pixels then holds width * height entries.
    int width = 0, height = 0;
    std::vector<DWORD> pixels;  // top-down rows of 0x00RRGGBB
    // The pixel at column x of row y, with row 0 at the top. The caller keeps x below width and y
    // below height.
    DWORD at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Runs `draw` on a fresh 32-bit picture of the given size and returns what it drew.
Picture drawPicture(int width, int height, const std::function<void(HDC)>& draw) {
    // The picture is drawn into a DIB section, so the pixels can be read straight from its memory
    // once GDI has finished.
    Picture picture;
    picture.width = width;
    picture.height = height;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so its rows come in the same order as
    // Picture's.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    draw(memory);
    // GDI may batch drawing calls, and the bits are read straight from memory, so the batch is
    // finished first.
    GdiFlush();
    const DWORD* first = static_cast<const DWORD*>(bits);
    picture.pixels.assign(first, first + width * height);
    // Only the colour bytes are kept. Two pictures then compare equal whatever the fourth byte of
    // each pixel holds.
    for (DWORD& pixel : picture.pixels) pixel &= 0xFFFFFF;
    // The old bitmap goes back into the DC first, because a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// `area` is in screen coordinates. Whatever covers it on the screen, another window or a menu, is
// captured with it.
Picture captureScreen(const RECT& area) {
    return drawPicture(area.right - area.left, area.bottom - area.top, [&](HDC memory) {
        HDC screen = GetDC(nullptr);
        BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left,
               area.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

// Two pictures match only when both sizes and every pixel agree. Sizes are compared first, so
// pictures of different sizes never reach the vector comparison.
bool samePixels(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The same, except where `covered` says a pixel is hidden by something drawn over it.
bool samePixelsWhereSeen(const Picture& a, const Picture& b,
                         const std::function<bool(int, int)>& covered) {
    // `covered` is asked in the pictures' own coordinates, with (0, 0) at their top-left, and a
    // covered pixel is never compared.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!covered(x, y) && a.at(x, y) != b.at(x, y)) return false;
    return true;
}

// The text as a fresh device context with its defaults draws it: system font, black on white,
// opaque. Painting the window uses the same defaults.
Picture renderText(const std::string& text) {
    // The text is measured in the screen's DC with the same stock font, so the picture is exactly
    // the text's extent. TextOutA's default opaque background then fills every pixel of it.
    HDC screen = GetDC(nullptr);
    HGDIOBJ font = SelectObject(screen, GetStockObject(SYSTEM_FONT));
    SIZE size;
    GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(screen, font);
    ReleaseDC(nullptr, screen);
    return drawPicture(size.cx, size.cy, [&](HDC memory) {
        SelectObject(memory, GetStockObject(SYSTEM_FONT));
        TextOutA(memory, 0, 0, text.c_str(), static_cast<int>(text.size()));
    });
}

// Writes a 32-bit top-down BMP with no palette. The pixels start right after the two headers: for
// a 100 x 20 picture, that is 8000 bytes at offset 54. The result is false when the file cannot be
// opened or closed.
bool writeBitmap(const Picture& picture, const std::string& path) {
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = -picture.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    DWORD size = static_cast<DWORD>(picture.pixels.size() * sizeof(DWORD));
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    // The file's length is both headers plus the pixels.
    file.bfSize = file.bfOffBits + size;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(picture.pixels.data(), size, 1, out);
    return std::fclose(out) == 0;
}

// ---- The program under test

struct Created {
    // One line of the probe's log, read back by creations() in the order the probe wrote it, which
    // is the order the windows were asked for.
    unsigned long long parent;
    std::string className;
    unsigned long style, exStyle;
    int x, y, width, height;
};

// Starts the program, finds its window and its fields, and ends it on destruction. It is not
// copyable because the destructor closes the process's handles.
struct Program {
    // Stays zeroed when CreateProcessW fails. The destructor then has nothing to end.
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
    // The form's controls, indexed by field id. They are filled only when the window holds exactly
    // FieldCount children; otherwise all stay null, which is why cases test fields[0] before they
    // go on.
    HWND fields[FieldCount] = {};
    // The WH_CBT hook set on the program's main thread, or null without the probe.
    HHOOK probe = nullptr;
    // Empty without the probe. With it, they name the files the probe writes, and the destructor
    // deletes them.
    std::string creationLog, menuLog;
    // STILL_ACTIVE until waitForExit sees the process end.
    DWORD exitCode = STILL_ACTIVE;

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // `arguments` follow the program's quoted path on its command line; `folder`, when given, is
    // its current folder.
    explicit Program(bool withProbe = false, const std::wstring& arguments = L"",
                     const std::wstring& folder = L"");
    ~Program();

    // A wait of zero only asks whether the process is still alive.
    bool running() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
    // Posts a menu command, as a click on the menu item does.
    void command(WPARAM wParam) const { PostMessageA(window, WM_COMMAND, wParam, 0); }
    // Waits for the program to end by itself and notes its exit code.
    bool waitForExit() {
        // Gives up after waitLimit and leaves exitCode as it was, so a caller can read it only
        // when this returns true.
        if (WaitForSingleObject(process.hProcess, waitLimit) != WAIT_OBJECT_0) return false;
        GetExitCodeProcess(process.hProcess, &exitCode);
        return true;
    }
    std::vector<Created> creations() const;
    // GetGUIThreadInfo reads the focus of the program's main thread from outside its process. When
    // the call fails, info stays zeroed and the result is null.
    HWND focus() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(process.dwThreadId, &info);
        return info.hwndFocus;
    }
};

// The window may exist before it shows, and other programs' windows may share the class, so both
// the owning process and visibility are required.
HWND findMainWindow(DWORD processId) {
    for (HWND window = FindWindowExA(nullptr, nullptr, windowClassName, nullptr); window;
         window = FindWindowExA(nullptr, window, windowClassName, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

// The probe's environment variables are set before CreateProcessW, because the child inherits the
// driver's environment as it is at that moment.
Program::Program(bool withProbe, const std::wstring& arguments, const std::wstring& folder) {
    // Counts probed starts in this driver. Together with the driver's process id, it makes each
    // log's name unique: the third probed start of process 4242 logs to
    // "orvandel-creations-4242-3.log".
    static int started;
    if (withProbe) {
        char directory[MAX_PATH];
        GetTempPathA(sizeof directory, directory);
        creationLog = std::string(directory) + "orvandel-creations-" +
                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++started) +
                      ".log";
        // A log left by an earlier run under the same name would otherwise be read as this
        // start's.
        DeleteFileA(creationLog.c_str());
        menuLog = creationLog + ".menu";
        DeleteFileA(menuLog.c_str());
    }
    // A null value removes the variable, so a program started without the probe finds neither
    // variable and the hook, if any were loaded, writes nothing.
    SetEnvironmentVariableA("ORVANDEL_CREATION_LOG", withProbe ? creationLog.c_str() : nullptr);
    SetEnvironmentVariableA("ORVANDEL_MENU_LOG", withProbe ? menuLog.c_str() : nullptr);
    // In UTF-16, so that an argument may hold what the ANSI code page cannot spell.
    std::wstring commandLine = L"\"" + wideFrom(programPath) + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // The thread starts suspended so that the hook is in place before the program makes its first
    // window. Otherwise the main window's creation could be missed by the log. The command line
    // goes in as a writable buffer, which CreateProcessW requires.
    if (!CreateProcessW(wideFrom(programPath).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, folder.empty() ? nullptr : folder.c_str(),
                        &startup, &process)) {
        check(false, "cannot start " + programPath);
        return;
    }
    if (withProbe) {
        // The DLL is loaded here only to give SetWindowsHookExA the procedure's address and its
        // module. The system then loads the DLL into the program's thread.
        HMODULE dll = LoadLibraryA(probePath.c_str());
        auto procedure = reinterpret_cast<HOOKPROC>(
            reinterpret_cast<void*>(GetProcAddress(dll, "creationProbe")));
        // When LoadLibraryA or GetProcAddress fails, no hook is set and the check below records
        // it.
        probe = dll && procedure ? SetWindowsHookExA(WH_CBT, procedure, dll, process.dwThreadId)
                                 : nullptr;
        check(probe != nullptr, "cannot hook the program's thread");
    }
    // The program runs from here on, with the hook in place when asked for.
    ResumeThread(process.hThread);
    // `window` stays null if the window does not show within waitLimit, and the cases that test it
    // stop there.
    check(waitFor([&] { return (window = findMainWindow(process.dwProcessId)) != nullptr; }),
          "the main window does not appear");
    std::vector<HWND> children = childrenOf(window);
    // Fields stay null unless the count matches, so no index can run past `children`.
    if (check(children.size() == FieldCount,
              "the form holds " + std::to_string(children.size()) + " controls, not 22"))
        for (int id = 0; id < FieldCount; ++id) fields[id] = children[static_cast<size_t>(id)];
}

// A process that never started leaves nothing to end or close.
Program::~Program() {
    if (process.hProcess == nullptr) return;
    if (running()) {
        // Close whatever dialog is still up, then leave as a person would.
        for (int i = 0; i < 5; ++i) {
            HWND dialog = ownedDialog(window);
            if (!dialog) break;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            waitFor([&] { return !IsWindow(dialog); });
        }
        // IDM_EXIT is posted as the menu would send it. If the program is still alive after
        // waitLimit, that is a failure of the case now running, and the process is terminated.
        PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
        if (WaitForSingleObject(process.hProcess, waitLimit) != WAIT_OBJECT_0) {
            check(false, "the program did not end");
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, waitLimit);
        }
    }
    // The hook is removed only after the program has ended, so it never goes away while the
    // program is still making windows.
    if (probe) UnhookWindowsHookEx(probe);
    if (!creationLog.empty()) DeleteFileA(creationLog.c_str());
    if (!menuLog.empty()) DeleteFileA(menuLog.c_str());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Reads the probe's log from the start. A missing log, without the probe or before any window,
// gives an empty list.
std::vector<Created> Program::creations() const {
    std::vector<Created> created;
    FILE* log = std::fopen(creationLog.c_str(), "r");
    if (!log) return created;
    char className[64];
    Created entry;
    // Reading stops at the first line that does not give all eight fields. %63s fits the 64-byte
    // buffer, as the probe's own buffer for the class does, and a class given by atom is logged as
    // "#atom".
    while (std::fscanf(log, "%llx %63s %lx %lx %d %d %d %d", &entry.parent, className, &entry.style,
                       &entry.exStyle, &entry.x, &entry.y, &entry.width, &entry.height) == 8) {
        entry.className = className;
        created.push_back(entry);
    }
    std::fclose(log);
    return created;
}

// ---- Dialogs and boxes

struct MessageBoxSeen {
    // Null when no dialog showed. text and caption then stay empty.
    HWND handle = nullptr;
    std::string text, caption;
};

// Takes whichever visible dialog the window owns. The text is that of the dialog's child with the
// id read here; when there is no such child, GetDlgItem gives null and the text stays empty.
MessageBoxSeen waitForMessageBox(const Program& program) {
    MessageBoxSeen box;
    box.handle = waitForDialog(program.window);
    if (!check(box.handle != nullptr, "no message box appears")) return box;
    box.text = textOf(GetDlgItem(box.handle, 0xFFFF));
    box.caption = textOf(box.handle);
    return box;
}

// Posted, not sent, so the driver never waits inside the dialog's own message loop. The dialog
// counts as dismissed once its window is destroyed.
void dismiss(HWND dialog, WPARAM button = IDOK) {
    PostMessageA(dialog, WM_COMMAND, button, 0);
    check(waitFor([&] { return !IsWindow(dialog); }), "a dialog does not close");
}

// The message box shows `icon` when its icon control holds what that system icon draws.
bool showsIcon(const MessageBoxSeen& box, LPCSTR icon) {
    // Compares the screen under the icon control with the system icon drawn over that control's
    // own background. The check is retried for up to 3000 ms, because the box may not have painted
    // yet.
    HWND control = GetDlgItem(box.handle, 0x440);
    return waitFor(
        [&] {
            RECT area;
            GetWindowRect(control, &area);
            Picture seen = captureScreen(area);
            if (seen.width == 0) return false;
            // A program at another DPI than the driver's shows the icon's image of that size.
            HICON expected =
                seen.width == GetSystemMetrics(SM_CXICON)
                    ? LoadIconA(nullptr, icon)
                    : static_cast<HICON>(LoadImageA(nullptr, icon, IMAGE_ICON, seen.width,
                                                    seen.height, LR_SHARED));
            // The top-left pixel is taken as the control's background, and it fills the expected
            // picture before the icon is drawn over it.
            DWORD background = seen.at(0, 0);
            Picture drawn = drawPicture(seen.width, seen.height, [&](HDC memory) {
                // The pixel is packed as 0x00RRGGBB and RGB wants its three parts: 0x00F0F0F0
                // gives RGB(0xF0, 0xF0, 0xF0).
                HBRUSH brush = CreateSolidBrush(
                    RGB(background >> 16, (background >> 8) & 0xFF, background & 0xFF));
                RECT all = {0, 0, seen.width, seen.height};
                FillRect(memory, &all, brush);
                DeleteObject(brush);
                // A width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size.
                // For an image loaded at `seen`'s size, that is the picture's size.
                DrawIconEx(memory, 0, 0, expected, 0, 0, 0, nullptr, DI_NORMAL);
            });
            return samePixels(seen, drawn);
        },
        3000);
}

// Returns early when no dialog shows, which waitForMessageBox has already counted as a failure.
// Otherwise it checks text, caption and icon, then closes the box with IDOK. Texts compare
// exactly, trailing spaces included.
void checkMessageBox(const Program& program, const char* text, const char* caption, LPCSTR icon,
                     const std::string& what) {
    MessageBoxSeen box = waitForMessageBox(program);
    if (!box.handle) return;
    checkText(box.text, text, what + ", text");
    checkText(box.caption, caption, what + ", caption");
    check(showsIcon(box, icon), what + ", icon");
    dismiss(box.handle);
}

// The open-file dialog, not a message box: it has the box for the file's name.
bool isOpenDialog(HWND dialog) {
    // A message box has no child with that id, so this tells the two kinds of owned dialog apart.
    return dialog != nullptr && GetDlgItem(dialog, 0x47C) != nullptr;
}

// Answers the question File > Open asks when the form holds unsaved edits, once it shows.
void answerUnsavedEditsQuestion(const Program& program, WPARAM answer) {
    // Only the caption is checked here. The cases that need the question's words check them
    // themselves.
    MessageBoxSeen box = waitForMessageBox(program);
    if (!box.handle) return;
    checkText(box.caption, unsavedEditsCaption, "the question before Open, caption");
    dismiss(box.handle, answer);
}

// Chooses `path` in the open-file dialog and waits until the program has dealt with it. With
// `discardEdits`, the form holds unsaved edits, and the question that comes first is answered No.
void openThroughDialog(Program& program, const std::string& path, bool discardEdits = false) {
    // The command is posted, so the question and the dialog show while the driver watches. The
    // question, when it comes, comes first. A dialog that is not the open-file dialog, such as an
    // unexpected box, is left up for the caller or the destructor.
    program.command(IDM_OPEN);
    if (discardEdits) answerUnsavedEditsQuestion(program, IDNO);
    HWND dialog = waitForDialog(program.window);
    if (!check(isOpenDialog(dialog), "the open-file dialog does not appear")) return;
    HWND fileName = GetDlgItem(dialog, 0x47C);
    // The chosen path goes into the name box as a whole text, and IDOK then accepts it, as
    // pressing Open does.
    SendMessageA(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    check(waitFor([&] { return !IsWindow(dialog); }), "the open-file dialog stays open");
    // settle waits until the program has dealt with the chosen file. A box it shows for a failed
    // load is left for the caller.
    settle(program.window);
}

// ---- The form

struct FieldShown {
    // Empty for lists, whose `selected` holds CB_GETCURSEL, which is -1 when nothing is chosen.
    // Text fields hold -1 there.
    std::string text;  // text fields
    int selected;      // list fields
};

using FormShown = std::vector<FieldShown>;

// Reads each field by its kind in the core's record description, so the result lines up with
// formFor's, field by field.
FormShown formShown(const Program& program) {
    FormShown shown(FieldCount);
    for (int id = 0; id < FieldCount; ++id) {
        HWND field = program.fields[id];
        if (recordField(id).kind == FieldKind::Choice)
            shown[id] = {"", static_cast<int>(SendMessageA(field, CB_GETCURSEL, 0, 0))};
        else
            shown[id] = {textOf(field), -1};
    }
    return shown;
}

// What the form shows for `record`, by the core's own load walk over fields in memory.
FormShown formFor(const CharacterRecord& record) {
    // One MemoryForm is kept across calls, and initMemoryForm makes it ready again before each
    // walk, so no call sees what the previous one showed.
    static MemoryForm memory;
    initMemoryForm(memory);
    showRecord(record, memory.form);
    FormShown shown(FieldCount);
    for (int id = 0; id < FieldCount; ++id)
        shown[id] = {memory.fields[id].text, memory.fields[id].selected};
    return shown;
}

// Every mismatch counts as its own failure, so a form that is wrong throughout adds two failures
// per field.
void checkForm(const FormShown& actual, const FormShown& expected, const std::string& what) {
    for (int id = 0; id < FieldCount; ++id) {
        std::string field = what + ", field " + std::to_string(id);
        checkText(actual[id].text, expected[id].text, field);
        checkNumber(actual[id].selected, expected[id].selected, field + " selection");
    }
}

// Replaces the whole text at once, as another program's WM_SETTEXT would.
void setText(HWND field, const std::string& text) {
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// SendMessageA returns once the program has handled the scroll code, so the text read after it
// shows the step's result.
std::string scroll(HWND field, WPARAM code) {
    SendMessageA(field, WM_VSCROLL, code, 0);
    return textOf(field);
}

// Marks the file read-only and says whether that keeps writers out here: Wine run as root
// opens any file for writing, whatever its attributes.
bool makeReadOnly(const std::string& path) {
    // The attribute is set first, and then a write open is tried. true means the open failed, so
    // read-only files keep writers out here. Callers that get false set the attribute back and
    // skip the case.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    CloseHandle(file);
    return false;
}

// A skip is reported but not counted as a failure, so the case can still pass.
void skipReadOnly(const std::string& what) {
    say("    %s: %s skipped, read-only files can be written here\n", currentCase.c_str(),
        what.c_str());
}

// ---- Cases

void windowIsPlacedAndFixed() {
    // Started with the probe, so the creation of the main window and its controls is logged.
    Program program(true);
    if (!program.window) return;
    checkText(classOf(program.window), "SimpleWinClass", "class");
    // The window is activated a moment after it shows.
    check(waitFor([&] { return program.focus() == program.window; }, 3000),
          "the window does not hold the keyboard focus at start");
    // The class style is compared as one number, so any bit added or dropped fails.
    checkNumber(GetClassLongPtrA(program.window, GCL_STYLE), 0x2003, "class style");
    checkText(textOf(program.window), "Orvandel - Saved Game Editor", "title");
    // The expected position is in pixels of an 800-pixel-wide screen, so the screen's width is
    // checked next to it.
    checkNumber(GetSystemMetrics(SM_CXSCREEN), 800, "screen width");
    RECT rect;
    GetWindowRect(program.window, &rect);
    checkNumber(rect.left, 120, "x");
    checkNumber(rect.top, 110, "y");
    checkNumber(rect.right - rect.left, 560, "width");
    checkNumber(rect.bottom - rect.top, 380, "height");

    // Files may be dropped on it: DragAcceptFiles's style, added once the window exists.
    checkNumber(GetWindowLongA(program.window, GWL_EXSTYLE),
                WS_EX_OVERLAPPEDWINDOW | WS_EX_ACCEPTFILES, "extended style");
    LONG style = GetWindowLongA(program.window, GWL_STYLE);
    check((style & WS_CAPTION) == WS_CAPTION, "has a caption");
    check(style & WS_SYSMENU, "has a system menu");
    check(style & WS_MINIMIZEBOX, "has a minimize box");
    check(!(style & WS_MAXIMIZEBOX), "has no maximize box");
    check(!(style & WS_THICKFRAME), "has no sizing border");
    // A point on the right edge is border, not a place to grab for resizing.
    LRESULT hit = SendMessageA(program.window, WM_NCHITTEST, 0, MAKELPARAM(rect.right - 1, 300));
    check(hit < HTLEFT || hit > HTBOTTOMRIGHT, "the right edge resizes the window");

    std::vector<Created> created = program.creations();
    const Created* main = nullptr;
    // The last logged window of the main class is the one checked.
    for (const Created& entry : created)
        if (entry.className == "SimpleWinClass") main = &entry;
    if (check(main != nullptr, "the creation of the main window was not seen")) {
        // The style as the program asked for it, from the probe. The style that the window holds
        // can differ from it under Wine.
        checkNumber(main->style, 0xA0000, "style asked for");
        // Wine's CreateWindowExA works out WS_EX_WINDOWEDGE itself before the hook sees it.
        check(main->exStyle & WS_EX_CLIENTEDGE, "extended style asked for");
        // A parent of 0 means a top-level window.
        checkNumber(main->parent, 0, "parent");
        checkNumber(main->x, 120, "x asked for");
        checkNumber(main->y, 110, "y asked for");
        checkNumber(main->width, 560, "width asked for");
        checkNumber(main->height, 380, "height asked for");
    }
}

void menuHoldsTheFileCommands() {
    Program program(true);
    if (!program.window) return;
    check(GetMenu(program.window) != nullptr, "the window has no menu");
    // The probe inside the program writes its menu when asked to open it from the keyboard.
    PostMessageA(program.window, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    std::vector<std::string> lines;
    // The probe writes from inside the program, so the log is read again until it holds at least
    // the expected number of lines, or waitLimit passes.
    waitFor([&] {
        lines.clear();
        std::ifstream log(program.menuLog);
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines.size() >= static_cast<std::size_t>(fileMenuItemCount);
    });
    // Each bar item writes its own "P" line, so an exact count shows that the bar holds one item,
    // whose popup gives every other line.
    if (!checkNumber(static_cast<long long>(lines.size()), fileMenuItemCount, "menu lines")) return;
    checkText(lines[0], std::string("P ") + fileMenuItems[0].text, "the bar's one item");
    for (int i = 1; i < fileMenuItemCount; ++i) {
        const MenuItem& expected = fileMenuItems[i];
        std::string what = "File item " + std::to_string(i);
        bool separator = expected.kind == MenuItemKind::Separator;
        std::string line = lines[static_cast<std::size_t>(i)];
        // Everything after the second space: "12 C Open\tCtrl+O" gives "Open\tCtrl+O". A
        // separator's line ends in " S ", so its words are empty.
        std::string words =
            line.substr(std::min(line.size(), line.find(' ', line.find(' ') + 1) + 1));
        // The identifier is everything before the first space.
        checkText(line.substr(0, line.find(' ')), std::to_string(expected.id),
                  what + " identifier");
        check(line.find(separator ? " S" : " C") != std::string::npos, what + " kind: " + line);
        if (separator) continue;
        // The item's words, then, after a tab, the keys that give the command.
        std::string keys;
        if (std::size_t tab = words.find('\t'); tab != std::string::npos) {
            keys = words.substr(tab + 1);
            words.resize(tab);
        }
        checkText(words, expected.text, what + " text");
        checkText(keys,
                  expected.id == IDM_OPEN   ? "Ctrl+O"
                  : expected.id == IDM_SAVE ? "Ctrl+S"
                                            : "",
                  what + " keys");
    }
}

void controlsStartEmptyAtTheirPlaces() {
    Program program(true);
    if (!program.fields[0]) return;
    std::vector<Created> created;
    for (const Created& entry : program.creations())
        if (entry.parent == reinterpret_cast<ULONG_PTR>(program.window)) created.push_back(entry);
    checkNumber(static_cast<long long>(created.size()), FieldCount, "controls created");

    for (int id = 0; id < FieldCount; ++id) {
        const FormControl& control = formControls[id];
        const RecordField& recorded = recordField(id);
        HWND field = program.fields[id];
        std::string what = "control " + std::to_string(id);
        bool choice = recorded.kind == FieldKind::Choice;
        // The style each kind of control asks for, as one number: one for lists, one for number
        // fields, one for other text fields.
        unsigned long style = choice                               ? 0x50A00203
                              : recorded.kind == FieldKind::Number ? 0x50A02002
                                                                   : 0x50800000;
        if (static_cast<size_t>(id) < created.size()) {
            const Created& asked = created[static_cast<size_t>(id)];
            // Under Common Controls 6 the class asked for carries its version:
            // "6.0.2600.2982!Edit".
            std::string askedClass = asked.className.substr(asked.className.rfind('!') + 1);
            check(_stricmp(askedClass.c_str(), choice ? "combobox" : "edit") == 0,
                  what + " class asked for: " + asked.className);
            checkNumber(asked.style, style, what + " style asked for");
            checkNumber(asked.exStyle, 0, what + " extended style asked for");
            checkNumber(asked.x, control.x, what + " x asked for");
            checkNumber(asked.y, control.y, what + " y asked for");
            checkNumber(asked.width, control.width, what + " width asked for");
            // A list asks for more height than its closed field shows, so the shown height is
            // checked for text fields alone, below.
            checkNumber(asked.height, choice ? 120 : 20, what + " height asked for");
        }
        check(_stricmp(classOf(field).c_str(), choice ? "ComboBox" : "Edit") == 0,
              what + " class " + classOf(field));
        RECT rect = clientRectOf(field, program.window);
        checkNumber(rect.left, control.x, what + " x");
        checkNumber(rect.top, control.y, what + " y");
        checkNumber(rect.right - rect.left, control.width, what + " width");
        if (!choice) checkNumber(rect.bottom - rect.top, 20, what + " height");
        if (choice) {
            checkNumber(SendMessageA(field, CB_GETCOUNT, 0, 0), recorded.entryCount,
                        what + " entries");
            // The entries are walked with nextString, as many as entryCount says, and each is
            // compared with what the list holds at that index.
            StringList entry = recorded.entries;
            for (int i = 0; i < recorded.entryCount; ++i, entry = nextString(entry))
                checkText(entryOf(field, i), entry, what + " entry " + std::to_string(i));
            checkNumber(SendMessageA(field, CB_GETCURSEL, 0, 0), -1, what + " selection");
        } else {
            checkNumber(SendMessageA(field, WM_GETTEXTLENGTH, 0, 0), 0, what + " text length");
        }
    }
}

void labelsArePaintedInPlace() {
    Program program;
    if (!program.window) return;
    struct Label {
        int x, y;
        std::string text;
    };
    // A captureless lambda reaches `labels` only because it is static. It is cleared first, so
    // nothing from an earlier call remains in it.
    static std::vector<Label> labels;
    labels.clear();
    drawFormLabels(TextPainter{[](void*, int x, int y, const char* text, int length) {
                                   labels.push_back({x, y, std::string(text, length)});
                               },
                               nullptr});
    // drawFormLabels is the core's painting walk. It hands each label's place and text to the
    // painter instead of a DC.
    check(labels.size() == 25, "labels: " + std::to_string(labels.size()));
    POINT origin = {0, 0};
    // The labels' places are in client coordinates, and the capture needs screen coordinates.
    ClientToScreen(program.window, &origin);
    std::vector<RECT> controls;
    for (HWND field : program.fields) {
        RECT rect;
        GetWindowRect(field, &rect);
        controls.push_back(rect);
    }
    for (const Label& label : labels) {
        // The label as a fresh DC draws it, which fixes the size of the area to capture.
        Picture expected = renderText(label.text);
        RECT area = {origin.x + label.x, origin.y + label.y, origin.x + label.x + expected.width,
                     origin.y + label.y + expected.height};
        // Some labels run under the control beside them, which hides their last pixels.
        auto covered = [&](int x, int y) {
            POINT point = {area.left + x, area.top + y};
            for (const RECT& control : controls)
                if (PtInRect(&control, point)) return true;
            return false;
        };
        // Each label has 3000 ms to appear, for a window that has not finished painting.
        check(waitFor([&] { return samePixelsWhereSeen(captureScreen(area), expected, covered); },
                      3000),
              "\"" + label.text + "\" is not painted at (" + std::to_string(label.x) + ", " +
                  std::to_string(label.y) + ")");
    }
}

void saveBeforeOpenSaysNoFile() {
    Program program;
    if (!program.window) return;
    program.command(IDM_SAVE);
    // The expected text ends in spaces, and checkText compares them exactly.
    checkMessageBox(program, "No file to save         ", "Error", IDI_EXCLAMATION,
                    "Save before Open");
    // The focus goes back to the window once the box closes, not to a control of the form and not
    // to nothing.
    check(waitFor([&] { return program.focus() == program.window; }),
          "the window does not get the focus back");
}

void openEditSaveWritesOnlyTheEdits() {
    // The demo character, with a first copy of the attributes that Save must overwrite.
    const CharacterRecord original = [] {
        RecordBuilder builder;
        builder.record = demoRecord();
        return builder.byte(layout::attributesFirstCopyOffset, 1)
            .byte(layout::attributesFirstCopyOffset + 5, 2)
            .record;
    }();
    const Bytes before = makeSave(original, demoSaveLength);
    TempFile save(before);
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    // The form after Open must show what the core's own load walk shows for the same record.
    checkForm(formShown(program), formFor(original), "after Open");

    // One edit of every kind: typed texts, a stepped number, picked list entries.
    setText(program.fields[NameField], "Brenna Ashfold");
    setText(program.fields[HitPointsField], "150");
    setText(program.fields[AcPointsField], "");
    // Longer than the 21 characters that a number's text may bring to Save: the rest is cut.
    const std::string longText = "123456789012345678901234567890";
    setText(program.fields[SpellPointsMaxField], longText);
    // A line up on the experience points; the expected bytes below hold 48251 for that field.
    scroll(program.fields[ExpPointsField], SB_LINEUP);
    setText(program.fields[StrengthField], "18");
    setText(program.fields[PowerField], "7");
    // CB_SETCURSEL changes the selection without sending CBN_SELCHANGE, so Save must read the
    // lists' selections for itself. The expected bytes below show the indices' mapping: index 11
    // of the level gives 11, index 0 of the long-edged list gives 1, and index 9 of healing gives
    // 10.
    SendMessageA(program.fields[ExpLevelField], CB_SETCURSEL, 11, 0);
    SendMessageA(program.fields[LongEdgedField], CB_SETCURSEL, 0, 0);
    SendMessageA(program.fields[HealingField], CB_SETCURSEL, 9, 0);
    FormShown edited = formShown(program);

    program.command(IDM_SAVE);
    // After the box, the form must still show the edits, not the file's record read back.
    checkMessageBox(program, "File has been saved        ", "File Saved", IDI_INFORMATION, "Save");
    checkForm(formShown(program), edited, "after Save");

    RecordBuilder expected;
    expected.record = original;
    // The six attributes as Save must write them, in the layout's order.
    const unsigned char attributes[layout::attributeCount] = {18, 14, 16, 12, 9, 7};
    expected.name("Brenna Ashfold")
        .number(layout::hitPointsOffset, 2, 150)
        .number(layout::acPointsOffset, 2, 0)
        .number(layout::spellPointsMaxOffset, 2,
                static_cast<std::uint32_t>(parseDecimal(longText.substr(0, 21).c_str())))
        .number(layout::expPointsOffset, 4, 48251)
        .byte(layout::levelOffset, 11)
        .byte(layout::longEdgedOffset, 1)
        .byte(layout::healingOffset, 10)
        .attributes(attributes);
    Bytes after = save.bytes();
    checkNumber(static_cast<long long>(after.size()), static_cast<long long>(before.size()),
                "length");
    // The bytes the file must hold: the original save with only its record replaced. The loop
    // reports the first byte that differs and stops, so one shifted block gives one failure.
    Bytes wanted = withRecord(before, expected.record);
    for (size_t i = 0; i < after.size() && i < wanted.size(); ++i)
        if (!check(after[i] == wanted[i], "byte " + std::to_string(i) + " of the saved game"))
            break;
}

void nameFieldTakesThirtyCharacters() {
    Program program;
    if (!program.fields[0]) return;
    // Narrow letters, so that 35 of them would fit the field's width.
    for (int i = 0; i < 35; ++i) SendMessageA(program.fields[NameField], WM_CHAR, 'i', 0);
    checkNumber(static_cast<long long>(textOf(program.fields[NameField]).size()), 30,
                "typed name length");
}

void cancelledAndFailedOpensChangeNothing() {
    const Bytes loaded = makeSave(demoRecord(), demoSaveLength);
    TempFile save(loaded);
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    setText(program.fields[NameField], "Unsaved Edit");
    const FormShown edited = formShown(program);

    // Cancel: the dialog opens at the last file chosen; nothing changes.
    program.command(IDM_OPEN);
    answerUnsavedEditsQuestion(program, IDNO);
    HWND dialog = waitForDialog(program.window);
    if (check(isOpenDialog(dialog), "the open-file dialog does not appear")) {
        // The dialog may show just the file's name, so the offer must be part of the full path and
        // hold the temp file's prefix.
        std::string offered = textOf(GetDlgItem(dialog, 0x47C));
        check(offered.find("orvandel-") != std::string::npos &&
                  save.path.find(offered) != std::string::npos,
              "the dialog offers \"" + offered + "\", not the last file chosen");
        checkText(textOf(GetDlgItem(dialog, 0x470)), "Saved Games", "the dialog's file type");
        dismiss(dialog, IDCANCEL);
        settle(program.window);
    }
    checkForm(formShown(program), edited, "after a cancelled Open");

    struct Failure {
        const char* name;
        Bytes bytes;
        RecordFileError reason;
    };
    // Each file makes Open fail for its own reason, and the core gives the words the box must
    // hold.
    const Failure failures[] = {
        {"too short", Bytes(100, 0x41), RecordFileError::TooShort},
        {"in use", makeSave(demoRecord(), demoSaveLength, 4), RecordFileError::InUse},
    };
    for (const Failure& failure : failures) {
        TempFile other(failure.bytes);
        std::string what = std::string("Open of a file ") + failure.name;
        HANDLE holder = INVALID_HANDLE_VALUE;
        // Opened with no sharing, so the program cannot open the file at all while `holder` lives.
        if (failure.reason == RecordFileError::InUse)
            holder = CreateFileA(other.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The form still holds "Unsaved Edit", so the question comes first and is answered No.
        openThroughDialog(program, other.path, true);
        MessageBoxSeen box = waitForMessageBox(program);
        if (box.handle) {
            checkText(box.caption, openFailedCaption, what + ", caption");
            check(box.text.find(other.path) != std::string::npos,
                  what + ": \"" + box.text + "\" does not name the file");
            check(box.text.find(recordFileErrorReason(failure.reason)) != std::string::npos,
                  what + ": \"" + box.text + "\" does not give the reason");
            check(showsIcon(box, IDI_ERROR), what + ", icon");
            dismiss(box.handle);
        }
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        SetFileAttributesA(other.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A failed Open must leave the file's bytes as they were, and the form as edited.
        check(other.bytes() == failure.bytes, what + ": the file changed");
        checkForm(formShown(program), edited, what);
    }

    // Save still writes to the file that was loaded.
    program.command(IDM_SAVE);
    checkMessageBox(program, "File has been saved        ", "File Saved", IDI_INFORMATION,
                    "Save after failed Opens");
    checkText(textOf(program.fields[NameField]), "Unsaved Edit", "name after Save");
    CharacterRecord saved = recordIn(save.bytes());
    // The record's first 12 bytes, the length of "Unsaved Edit", hold the name.
    checkText(std::string(reinterpret_cast<const char*>(saved.bytes), 12), "Unsaved Edit",
              "name saved");

    // Opening the same file again reloads it, dropping edits that were not saved.
    setText(program.fields[NameField], "Dropped Edit");
    // Opening the file already loaded again asks first too, because the form holds an edit.
    openThroughDialog(program, save.path, true);
    checkForm(formShown(program), formFor(saved), "after opening the same file again");
}

std::string fileNameOf(const std::string& path) {
    // Everything after the last backslash. With no backslash, npos + 1 wraps to 0 and the whole
    // path is kept.
    return path.substr(path.find_last_of('\\') + 1);
}

// The title as the window shows it with `path` open.
std::string titleFor(const std::string& path, bool unsaved, const char* note = nullptr) {
    char title[1024];
    // The core's own title builder. A null note adds none, which is the common case.
    composeWindowTitle(title, sizeof title, fileNameOf(path).c_str(), unsaved, note);
    return title;
}

// A read-only save opens to be viewed, says so in the title, and Save says why it cannot write.
void readOnlySaveOpensToBeViewed() {
    const Bytes bytes = makeSave(demoRecord(), demoSaveLength, 3);
    TempFile save(bytes);
    // makeReadOnly returning false means the file could still be written here. The attribute is
    // set back and the case ends as skipped.
    if (!makeReadOnly(save.path)) {
        SetFileAttributesA(save.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        skipReadOnly("a read-only save");
        return;
    }
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    checkForm(formShown(program), formFor(recordIn(bytes)), "the read-only save's form");
    // The title carries readOnlyTitleNote, with no mark of an edit yet.
    checkText(textOf(program.window), titleFor(save.path, false, readOnlyTitleNote),
              "the read-only save's title");

    setText(program.fields[NameField], "Never Written");
    // An edit is allowed, and the title marks it, though the file cannot take it.
    checkText(textOf(program.window), titleFor(save.path, true, readOnlyTitleNote),
              "the read-only save's title after an edit");
    program.command(IDM_SAVE);
    MessageBoxSeen box = waitForMessageBox(program);
    if (check(box.handle != nullptr, "Save of a read-only save shows no message")) {
        checkText(box.caption, saveFailedCaption, "Save of a read-only save, caption");
        for (const std::string& words :
             {save.path, std::string(recordFileErrorReason(RecordFileError::ReadOnly))})
            check(box.text.find(words) != std::string::npos,
                  "\"" + box.text + "\" does not say \"" + words + "\"");
        dismiss(box.handle);
    }
    SetFileAttributesA(save.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The attribute comes off first, so the bytes can be read back; they must be unchanged.
    check(save.bytes() == bytes, "the read-only save changed");
}

void failedSavesNeverConfirm() {
    struct Disturbance {
        const char* name;
        RecordFileError reason;
    };
    // The outside change is the guard against overwriting a newer save.
    const Disturbance disturbances[] = {
        {"changed on disk after Open", RecordFileError::ChangedOnDisk},
        {"made read-only after Open", RecordFileError::ReadOnly},
        {"held by another program", RecordFileError::InUse},
    };
    // Each disturbance gets a fresh save and a fresh program, so nothing left by one round reaches
    // the next.
    for (const Disturbance& disturbance : disturbances) {
        std::string what = std::string("Save of a file ") + disturbance.name;
        TempFile save(makeSave(demoRecord(), demoSaveLength));
        Program program;
        // A program that does not start ends the whole case, not just this round.
        if (!program.fields[0]) return;
        openThroughDialog(program, save.path);
        setText(program.fields[NameField], "Never Written");

        HANDLE holder = INVALID_HANDLE_VALUE;
        if (disturbance.reason == RecordFileError::ChangedOnDisk) {
            Bytes changed = save.bytes();
            // XOR with 0x55 changes the byte whatever it held, so the file surely differs from
            // what Open read.
            changed[recordOffsetIn(changed) + layout::hitPointsOffset] ^= 0x55;
            writeBytes(save.path, changed);
        } else if (disturbance.reason == RecordFileError::ReadOnly) {
            if (!makeReadOnly(save.path)) {
                SetFileAttributesA(save.path.c_str(), FILE_ATTRIBUTE_NORMAL);
                skipReadOnly(what);
                continue;
            }
        } else {
            // Shared for reading only: the program can still read the file but cannot open it for
            // writing.
            holder = CreateFileA(save.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        // The bytes after the disturbance: a failed Save must leave exactly these.
        const Bytes onDisk = save.bytes();

        program.command(IDM_SAVE);
        MessageBoxSeen box = waitForMessageBox(program);
        if (box.handle) {
            checkText(box.caption, saveFailedCaption, what + ", caption");
            check(box.text.find(save.path) != std::string::npos,
                  what + ": \"" + box.text + "\" does not name the file");
            // The reason for a save changed on disk is checked by its words, not by
            // recordFileErrorReason.
            std::string reason = disturbance.reason == RecordFileError::ChangedOnDisk
                                     ? "changed on disk"
                                     : recordFileErrorReason(disturbance.reason);
            check(box.text.find(reason) != std::string::npos,
                  what + ": \"" + box.text + "\" does not give the reason");
            check(showsIcon(box, IDI_ERROR), what + ", icon");
            dismiss(box.handle);
        }
        // settle lets any further box come up before the check that none did.
        settle(program.window);
        check(ownedDialog(program.window) == nullptr, what + ": another box follows");
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        SetFileAttributesA(save.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        check(save.bytes() == onDisk, what + ": the file changed");
    }
}

void commandsWithANotificationCodeDoNothing() {
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    const Bytes before = save.bytes();
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    setText(program.fields[NameField], "Not Saved");
    // In each round the form holds an unsaved edit, so a command that ran would ask a question,
    // show a dialog or end the program.
    for (WPARAM id : {IDM_OPEN, IDM_SAVE, IDM_EXIT}) {
        std::string what = "command " + std::to_string(id) + " with notification code 1";
        // With a notification code of 1 in the high word, each command must be handled at once and
        // leave no dialog behind.
        DWORD_PTR result = 0;
        // Handled at once: a dialog would hold the call until it closed.
        check(SendMessageTimeoutA(program.window, WM_COMMAND, MAKEWPARAM(id, 1), 0, SMTO_NORMAL,
                                  3000, &result) != 0,
              what + " does not return");
        check(ownedDialog(program.window) == nullptr, what + " opens a dialog");
        check(program.running(), what + " ends the program");
    }
    check(save.bytes() == before, "the file changed");
}

void exitAndCloseEndWithCodeZero() {
    struct Ending {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    // Both endings must end the program by themselves with exit code 0, with no edit or file open.
    const Ending endings[] = {{"File > Exit", WM_COMMAND, IDM_EXIT},
                              {"closing the window", WM_SYSCOMMAND, SC_CLOSE}};
    for (const Ending& ending : endings) {
        Program program;
        if (!program.window) return;
        // Posted, so the program handles it in its own time and waitForExit watches for the end.
        PostMessageA(program.window, ending.message, ending.wParam, 0);
        if (check(program.waitForExit(), std::string(ending.name) + " does not end the program"))
            checkNumber(program.exitCode, 0, std::string(ending.name) + ", exit code");
    }
}

void arrowsStepNumberFields() {
    // A record with 1234 AC points, 1 hit point, and the six attributes given below, so the steps
    // start from known texts.
    RecordBuilder loaded(5);
    loaded.number(layout::acPointsOffset, 2, 1234).number(layout::hitPointsOffset, 2, 1);
    const unsigned char attributes[layout::attributeCount] = {100, 150, 0, 99, 7, 1};
    loaded.attributes(attributes);
    TempFile save(makeSave(loaded.record, demoSaveLength));
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    checkText(textOf(program.fields[AcPointsField]), "1234", "AC Points loaded");

    struct Step {
        FieldId field;
        const char* shown;  // nullptr: as loaded or left by the previous step
        WPARAM code;
        const char* expected;
    };
    // The steps run in order on the same fields. A step with no `shown` starts from what the
    // previous step on that field left, so reordering them changes what they test.
    const Step steps[] = {
        {AcPointsField, nullptr, SB_LINEUP, "123"},  // four loaded digits cut to three
        {AcPointsField, "1005", SB_LINEDOWN, "99"},
        {AcPointsField, "99", SB_LINEUP, "99"},
        {AcPointsField, "99", SB_LINEDOWN, "98"},
        {HitPointsField, nullptr, SB_LINEDOWN, "1"},
        {HitPointsMaxField, "9999", SB_LINEUP, "9999"},
        {StrengthField, nullptr, SB_LINEDOWN, "99"},
        {AgilityField, nullptr, SB_LINEUP, "150"},
        {AgilityField, nullptr, SB_LINEDOWN, "150"},
        {TalentField, "007", SB_ENDSCROLL, "7"},
        {TalentField, "007", SB_LINEUP, "8"},
        {EnduranceField, nullptr, SB_LINEDOWN, ""},
        {EnduranceField, nullptr, SB_LINEUP, "1"},
        {ExpPointsField, "9999999", SB_LINEUP, "9999999"},
        {ExpPointsField, "9999999", SB_LINEDOWN, "9999998"},
        {AcPointsField, "5", SB_PAGEUP, "5"},  // page and thumb codes step by 0
        {AcPointsField, "5", SB_THUMBTRACK, "5"},
    };
    for (const Step& step : steps) {
        HWND field = program.fields[step.field];
        // WM_SETTEXT first, when the step gives a text, then the scroll code.
        if (step.shown) setText(field, step.shown);
        std::string what = "field " + std::to_string(step.field) + " showing " +
                           (step.shown ? step.shown : "its text") + ", scroll code " +
                           std::to_string(step.code);
        checkText(scroll(field, step.code), step.expected, what);
    }
}

// What File > Open says of `path`: the core's own message, from an Open over a form in memory.
std::string openFailureText(const std::string& path) {
    // Static, as in formFor: initMemoryForm and startSession make each ready again, so every call
    // starts from an empty form and a fresh session.
    static MemoryForm memory;
    initMemoryForm(memory);
    static EditSession session;
    startSession(session, platformFileAccess, nullptr, nullptr);
    // An Open through the core with the same file access the program uses. A load gives "", and a
    // failure gives the very text the program's box must show.
    EditorReport report = openSavedGame(session, path.c_str(), memory.form);
    if (report.outcome == EditorOutcome::Loaded) return "";
    return describeOutcome(session, report).text;
}

FormShown emptyForm() {
    // Every text empty and every selection -1, which is what formShown reads from a form nothing
    // was loaded into.
    return FormShown(FieldCount, FieldShown{"", -1});
}

std::string folderOf(const std::string& path) {
    // Keeps the trailing backslash, so a file's name can be appended directly. With no backslash,
    // it gives "".
    return path.substr(0, path.find_last_of('\\') + 1);
}

void fileNamedOnTheCommandLineOpensAtStart() {
    const Bytes demo = makeSave(demoRecord(), demoSaveLength);
    TempFile spaced(demo, " with spaces.sav");
    TempFile plain(demo);
    struct Start {
        const char* name;
        // A reference, so Save's effect is read from the same temp file the start named.
        const TempFile& save;
        std::wstring arguments, folder;
    };
    // The shell quotes the path of a file dropped on the program, or opened with it.
    const Start starts[] = {
        {"a quoted full path with spaces", spaced, L"\"" + wideFrom(spaced.path) + L"\"", L""},
        {"a bare path relative to the current folder", plain, wideFrom(fileNameOf(plain.path)),
         wideFrom(folderOf(plain.path))},
    };
    for (const Start& start : starts) {
        std::string what = std::string("started with ") + start.name;
        Program program(false, start.arguments, start.folder);
        if (!program.fields[0]) return;
        // settle waits until the load at start has been handled, or a box has shown.
        settle(program.window);
        check(ownedDialog(program.window) == nullptr, what + ": a box appears");
        checkForm(formShown(program), formFor(demoRecord()), what);

        // The file is the one that Save writes, and the one the open dialog starts at.
        setText(program.fields[NameField], "Started");
        program.command(IDM_SAVE);
        checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, what + ", Save");
        // The name lies at the record's start, and "Started" is 7 characters long.
        checkText(std::string(reinterpret_cast<const char*>(recordIn(start.save.bytes()).bytes), 7),
                  "Started", what + ", the name saved");
        program.command(IDM_OPEN);
        HWND dialog = waitForDialog(program.window);
        if (check(dialog != nullptr, what + ": the open-file dialog does not appear")) {
            checkText(textOf(GetDlgItem(dialog, 0x47C)), fileNameOf(start.save.path),
                      what + ", the file the dialog offers");
            dismiss(dialog, IDCANCEL);
        }
        // The demo bytes go back into the file once the round ends.
        writeBytes(start.save.path, demo);
    }
}

void failedOpenAtStartSaysWhyAsFileOpenDoes() {
    TempFile tooShort(Bytes(100, 0x41), " too short.sav");
    // A name in the temp folder that no file holds.
    const std::string missing = folderOf(tooShort.path) + "orvandel no such save.sav";
    // No UTF-8 spells an unpaired surrogate: refused, named as it was given.
    const std::wstring unpaired = wideFrom(folderOf(tooShort.path)) + L"orvandel \xD800.sav";

    struct Failure {
        const char* name;
        std::wstring path;
        std::wstring text;   // the box's text
        bool throughDialog;  // File > Open can reach the file too
    };
    const Failure failures[] = {
        {"a missing file", wideFrom(missing), wideFrom(openFailureText(missing)), false},
        {"a file too short", wideFrom(tooShort.path), wideFrom(openFailureText(tooShort.path)),
         true},
        {"a path with an unpaired surrogate", unpaired,
         L"Cannot open " + unpaired +
             L": the path is not valid Unicode (it holds bytes that are not UTF-8, or an unpaired "
             L"surrogate).",
         false},
    };
    for (const Failure& failure : failures) {
        std::string what = std::string("started with ") + failure.name;
        // The path is quoted on the command line, as the shell quotes it.
        Program program(false, L"\"" + failure.path + L"\"");
        if (!program.fields[0]) return;
        MessageBoxSeen box = waitForMessageBox(program);
        if (!box.handle) continue;
        // Compared in UTF-16, because the ANSI text cannot hold an unpaired surrogate. box.text
        // appears only in the failure line.
        check(wideTextOf(GetDlgItem(box.handle, 0xFFFF)) == failure.text,
              what + ": the box says \"" + box.text + "\"");
        checkText(box.caption, openFailedCaption, what + ", caption");
        check(showsIcon(box, IDI_ERROR), what + ", icon");
        dismiss(box.handle);
        checkForm(formShown(program), emptyForm(), what);
        // Only the file that exists can be chosen in the dialog, and File > Open's box must then
        // say exactly what the box at start said.
        if (failure.throughDialog) {
            openThroughDialog(program, tooShort.path);
            MessageBoxSeen again = waitForMessageBox(program);
            if (again.handle) {
                checkText(again.text, box.text, what + ", File > Open's text");
                checkText(again.caption, box.caption, what + ", File > Open's caption");
                dismiss(again.handle);
            }
        }
        // After a failed start there is no file to save.
        program.command(IDM_SAVE);
        checkMessageBox(program, noFileToSaveText, "Error", IDI_EXCLAMATION, what + ", Save");
    }
}

// A save whose name no ANSI code page but UTF-8 spells (Greek and Japanese together), started
// with, opens, shows its name in the title, and saves.
void aSaveNamedBeyondTheCodePageOpensAndSaves() {
    // A one-byte temp file, made only so that its folder can hold the save with the wide name.
    TempFile beside(Bytes(1, 0), " beside.sav");  // for its folder
    const std::wstring path =
        wideFrom(folderOf(beside.path)) + L"orvandel \u03A9mega \u65E5\u672C.sav";
    // The wide API, because no ANSI call can spell the name. The check comes after the write,
    // which fails by itself on an invalid handle.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const Bytes demo = makeSave(demoRecord(), demoSaveLength);
    DWORD done = 0;
    WriteFile(file, demo.data(), static_cast<DWORD>(demo.size()), &done, nullptr);
    CloseHandle(file);
    if (!check(file != INVALID_HANDLE_VALUE, "cannot write the save named with \u03A9")) return;
    Program program(false, L"\"" + path + L"\"");
    if (!program.fields[0]) return;
    settle(program.window);
    check(ownedDialog(program.window) == nullptr, "a box appears");
    checkForm(formShown(program), formFor(demoRecord()), "the save opened");
    // The title as the window keeps it, in UTF-16: what its caption shows.
    wchar_t title[256] = L"";
    // InternalGetWindowText reads the text the window holds without sending it a message, in
    // UTF-16.
    InternalGetWindowText(program.window, title, 256);
    // The title must begin with the save's name, whatever follows it.
    check(std::wstring(title).find(L"orvandel \u03A9mega \u65E5\u672C.sav") == 0,
          "the title is not the save's name");
    setText(program.fields[NameField], "Saved");
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "Save");
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    Bytes saved(demo.size());
    ReadFile(file, saved.data(), static_cast<DWORD>(saved.size()), &done, nullptr);
    CloseHandle(file);
    checkText(std::string(reinterpret_cast<const char*>(recordIn(saved).bytes), 5), "Saved",
              "the name saved");
    // Not a TempFile, so it is removed here.
    DeleteFileW(path.c_str());
}

// Puts `text` on the clipboard, as another program's Copy does. The clipboard needs an owner
// window for SetClipboardData to take the text.
bool setClipboard(const std::wstring& text) {
    // A window of the driver's own process, made on the first call and kept. No parent and no
    // style, so it never shows.
    static HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    // Another program may hold the clipboard for a moment, so opening is retried for up to 3000
    // ms.
    if (!waitFor([] { return OpenClipboard(owner) != 0; }, 3000)) return false;
    EmptyClipboard();
    // The size counts the terminating NUL, which CF_UNICODETEXT needs.
    size_t size = (text.size() + 1) * sizeof(wchar_t);
    // Clipboard memory must be movable global memory. Once SetClipboardData takes it, the system
    // owns it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), text.c_str(), size);
    GlobalUnlock(memory);
    bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return set;
}

std::string digits(size_t count) {
    std::string text;
    // Cycles through 1 to 9: digits(11) gives "12345678912".
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('1' + i % 9);
    return text;
}

void pastesTakeOnlyWhatTypingTakes() {
    Program program;
    if (!program.fields[0]) return;
    HWND number = program.fields[HitPointsField];
    // How many digits typing puts into the number field: as many as it shows.
    setText(number, "");
    for (int i = 0; i < 40; ++i) SendMessageA(number, WM_CHAR, '9', 0);
    const size_t room = textOf(number).size();
    // Fewer than 3 would leave no room for "87" plus a digit, and 40 would show no limit at all.
    // Either way, the edits below cannot be checked.
    if (!check(room >= 3 && room < 40, "typing fits " + std::to_string(room) + " digits")) return;

    enum Selection { CaretAtEnd, AllSelected };
    struct Edit {
        const char* name;
        FieldId field;
        std::string shown;
        Selection selection;
        std::wstring clipboard;
        WPARAM typed;  // 0: WM_PASTE; otherwise this character, as the key typed
        std::string expected;
    };
    // "87" plus `fill` is exactly `room` digits, and plus `tooMany` it is one over. With room 5:
    // "87123" is taken, and "871234" is refused whole.
    const std::wstring fill = wideFrom(digits(room - 2)), tooMany = wideFrom(digits(room - 1));
    // Each edit starts from its `shown` text and selection. `expected` equal to `shown` means the
    // paste or key was refused.
    const Edit edits[] = {
        {"a paste of digits, then letters", HitPointsField, "87", CaretAtEnd, L"12abc", 0, "87"},
        {"a paste of a minus sign", HitPointsField, "87", CaretAtEnd, L"-5", 0, "87"},
        {"a paste of 10,000 digits", HitPointsField, "87", CaretAtEnd, wideFrom(digits(10000)), 0,
         "87"},
        {"a paste of digits that fill the field", HitPointsField, "87", CaretAtEnd, fill, 0,
         "87" + digits(room - 2)},
        {"a paste of one digit more than the field shows", HitPointsField, "87", CaretAtEnd,
         tooMany, 0, "87"},
        {"Ctrl+V of digits over the selection", HitPointsField, "87", AllSelected,
         wideFrom(digits(room)), 0x16, digits(room)},
        {"a paste of a name with CR LF", NameField, "Aldric", AllSelected, L"Brenna\r\nAshfold", 0,
         "Brenna"},
        {"Ctrl+V of a name with LF", NameField, "Aldric", CaretAtEnd, L" Thornvale\nof the North",
         0x16, "Aldric Thornvale"},
        {"a paste of a name with a tab", NameField, "Aldric", AllSelected, L"Bren\tna", 0,
         "Aldric"},
        {"a paste of a name with ESC", NameField, "Aldric", AllSelected, L"Bren\x1Bna", 0,
         "Aldric"},
        {"a paste of a name in the code page", NameField, "Aldric", AllSelected, L"Zo\u00EB", 0,
         "Zo\xEB"},
        {"a paste of a name beyond the code page", NameField, "Aldric", AllSelected, L"Zo\u03A9", 0,
         "Aldric"},
        {"a paste of a name of 40 characters", NameField, "", AllSelected, std::wstring(40, L'i'),
         0, std::string(30, 'i')},
        {"backspace typed in the name", NameField, "Aldric", CaretAtEnd, L"", 0x08, "Aldri"},
    };
    for (const Edit& edit : edits) {
        std::string what = edit.name;
        HWND field = program.fields[edit.field];
        setText(field, edit.shown);
        // EM_SETSEL from 0 to -1 selects the whole text. Otherwise the caret goes to the end.
        if (edit.selection == AllSelected)
            SendMessageA(field, EM_SETSEL, 0, -1);
        else
            SendMessageA(field, EM_SETSEL, edit.shown.size(), edit.shown.size());
        // The selection before the edit, to compare with the one after a refusal.
        LRESULT selection = SendMessageA(field, EM_GETSEL, 0, 0);
        if (!check(setClipboard(edit.clipboard), what + ": cannot set the clipboard")) continue;
        // A WM_CHAR of 0x16 is the character Ctrl+V types, and 0x08 the one backspace types.
        if (edit.typed)
            SendMessageA(field, WM_CHAR, edit.typed, 0);
        else
            SendMessageA(field, WM_PASTE, 0, 0);
        checkText(textOf(field), edit.expected, what);
        // A refused edit must leave the caret and selection where they were, not just the text.
        if (edit.expected == edit.shown)
            checkNumber(SendMessageA(field, EM_GETSEL, 0, 0), selection, what + ", selection");
    }
}

// Sends a menu command from a thread of its own, so that the driver can answer what it shows:
// the window has handled the command only once every box and dialog it showed has closed.
class SentCommand {
  public:
    // The thread starts at once and sends the command. Nothing else touches the object until the
    // destructor.
    SentCommand(HWND window, WPARAM command) : window_(window), command_(command) {
        thread_ = CreateThread(nullptr, 0, send, this, 0, nullptr);
    }
    // The thread reads `this`, so the object waits for it. The wait of six times waitLimit is
    // longer than the send's own limit of five, so the thread has returned by then unless it never
    // ran.
    ~SentCommand() {
        if (!thread_) return;
        WaitForSingleObject(thread_, 6 * waitLimit);
        CloseHandle(thread_);
    }
    SentCommand(const SentCommand&) = delete;
    SentCommand& operator=(const SentCommand&) = delete;
    // True once SendMessageTimeoutA has returned, whether the command was handled or its time ran
    // out.
    bool handled() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

  private:
    static DWORD WINAPI send(void* data) {
        auto* sent = static_cast<SentCommand*>(data);
        DWORD_PTR result = 0;
        // Sent, not posted, so the call returns only when the command has been handled to its end,
        // every box and dialog it showed included.
        SendMessageTimeoutA(sent->window_, WM_COMMAND, sent->command_, 0, SMTO_NORMAL,
                            5 * waitLimit, &result);
        return 0;
    }
    HWND window_;
    WPARAM command_;
    HANDLE thread_;
};

// With no edit to lose, File > Open shows its dialog at once; it is cancelled.
void checkOpenGoesStraightToItsDialog(Program& program, const std::string& what) {
    // When a question shows instead of the dialog, the check fails and the question is cancelled,
    // so the form keeps its edits.
    program.command(IDM_OPEN);
    HWND dialog = waitForDialog(program.window);
    check(isOpenDialog(dialog), what + ": File > Open does not go straight to its dialog");
    if (dialog) dismiss(dialog, IDCANCEL);
    settle(program.window);
}

void openAsksBeforeUnsavedEditsAreReplaced() {
    const Bytes loaded = makeSave(demoRecord(), demoSaveLength);
    TempFile save(loaded);
    // Started with the save on its command line, the first of three ways the form gets a file with
    // no edits.
    Program program(false, L"\"" + wideFrom(save.path) + L"\"");
    if (!program.fields[0]) return;
    settle(program.window);
    checkOpenGoesStraightToItsDialog(program, "just after the file named at start opened");
    openThroughDialog(program, save.path);
    checkOpenGoesStraightToItsDialog(program, "just after File > Open");
    setText(program.fields[NameField], "Saved Edit");
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "File > Save");
    checkOpenGoesStraightToItsDialog(program, "just after File > Save");

    struct Answer {
        const char* name;
        WPARAM button;
        const char* edit;         // typed into the name first
        bool fileHeld;            // by another program, so that a save fails
        const char* saveCaption;  // of the box that the save shows; nullptr: nothing is saved
        bool opens;               // the open-file dialog follows
    };
    const Answer answers[] = {
        {"Cancel", IDCANCEL, "Kept Edit", false, nullptr, false},
        {"No", IDNO, "Discarded Edit", false, nullptr, true},
        {"Yes, and the save fails", IDYES, "Unsaved Edit", true, saveFailedCaption, false},
        {"Yes", IDYES, "Saved Before Open", false, fileSavedCaption, true},
    };
    // The words the question must hold, naming the file alone.
    const std::string question = "Save changes to " + fileNameOf(save.path) + "?";
    for (const Answer& answer : answers) {
        std::string what = std::string("answered ") + answer.name;
        // Each answer starts from its own edit, so the form differs from the file each time.
        setText(program.fields[NameField], answer.edit);
        const FormShown edited = formShown(program);
        const Bytes onDisk = save.bytes();
        // Shared for reading only, so a save from the question fails while `holder` lives.
        HANDLE holder = answer.fileHeld
                            ? CreateFileA(save.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE;
        {
            // Inside this block the command runs on its own thread while the driver answers. The
            // block's end waits for the thread, before the holder is closed and the form checked.
            SentCommand open(program.window, IDM_OPEN);
            MessageBoxSeen box = waitForMessageBox(program);
            if (box.handle) {
                checkText(box.text, question, what + ", the question");
                checkText(box.caption, unsavedEditsCaption, what + ", caption");
                check(showsIcon(box, IDI_WARNING), what + ", icon");
                dismiss(box.handle, answer.button);
            }
            // Only answers that save show a second box, and it comes before any dialog.
            if (answer.saveCaption) {
                MessageBoxSeen saved = waitForMessageBox(program);
                if (saved.handle) {
                    checkText(saved.caption, answer.saveCaption, what + ", the save's box");
                    dismiss(saved.handle);
                }
            }
            if (answer.opens) {
                HWND dialog = waitForDialog(program.window);
                check(isOpenDialog(dialog), what + ": the open-file dialog does not follow");
                if (dialog) dismiss(dialog, IDCANCEL);
            }
            // A dialog that nobody closes would hold the command until the end.
            if (!check(waitFor([&] { return open.handled(); }),
                       what + ": File > Open shows more than was answered"))
                if (HWND left = ownedDialog(program.window)) dismiss(left, IDCANCEL);
        }
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        checkForm(formShown(program), edited, what + ", the form");
        Bytes expected = onDisk;
        // Compares pointers: the table holds this same constant for the answer whose save
        // succeeds.
        if (answer.saveCaption == fileSavedCaption) {
            RecordBuilder saved;
            saved.record = recordIn(onDisk);
            // A save from the question writes only the name that the form holds into the record on
            // disk.
            expected = withRecord(onDisk, saved.name(answer.edit).record);
        }
        check(save.bytes() == expected, what + ": the file holds other bytes than expected");
    }
    checkOpenGoesStraightToItsDialog(program, "just after saving through the question");
}

void changesFromOutsideAreHeldToTheFieldsRules() {
    const Bytes before = makeSave(demoRecord(), demoSaveLength);
    TempFile save(before);
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);

    enum Outcome { PutBack, Taken, TakenCut };
    struct Change {
        const char* name;
        FieldId field;
        const char* shown;  // set first; nullptr: the text that Open loaded
        size_t at;          // where the change begins: EM_REPLACESEL puts its text at a caret there
        UINT message;       // EM_REPLACESEL or WM_SETTEXT, as another program sends them
        std::string text;
        Outcome outcome;
    };
    // A text far longer than the name's 30 characters, with no control character in it.
    const std::string address = "file:///home/player/saves/campaign/hero.sav";
    const Change changes[] = {
        {"a tab", NameField, nullptr, 16, EM_REPLACESEL, "a\tb", PutBack},
        {"ESC amid the name", NameField, "Aldric", 3, EM_REPLACESEL, "\x1B", PutBack},
        {"a line break", NameField, "Aldric", 6, EM_REPLACESEL, "\r\nb", PutBack},
        {"a whole name with a tab", NameField, "Aldric", 3, WM_SETTEXT, "Ald\tric", PutBack},
        {"a whole name of 31 characters", NameField, "Aldric", 6, WM_SETTEXT,
         "Aldric" + std::string(25, 'i'), PutBack},
        {"a whole name of 30 characters", NameField, "Aldric", 6, WM_SETTEXT,
         "Aldric" + std::string(24, 'i'), Taken},
        // The control cuts what it is given where its room ends: under Wine at its width, before
        // 30 characters. The cut holds no control character, and is taken.
        {"a file address dropped in", NameField, "Aldric", 6, EM_REPLACESEL, address, TakenCut},
        {"letters in a number", HitPointsField, nullptr, 2, EM_REPLACESEL, "1a", PutBack},
        {"a minus sign in a number", HitPointsField, "87", 0, WM_SETTEXT, "-87", PutBack},
        {"digits in a number", HitPointsField, "87", 1, EM_REPLACESEL, "6", Taken},
        {"\"Kim\"", NameField, "Aldric ", 7, EM_REPLACESEL, "Kim", Taken},
    };
    // Each change acts on the field as earlier changes left it, unless it sets `shown` first.
    for (const Change& change : changes) {
        std::string what =
            std::string(change.name) +
            (change.message == EM_REPLACESEL ? " by EM_REPLACESEL" : " by WM_SETTEXT");
        HWND field = program.fields[change.field];
        if (change.shown) setText(field, change.shown);
        const std::string first = textOf(field);
        // An empty selection at `at`, so EM_REPLACESEL inserts there. WM_SETTEXT replaces the
        // whole text wherever the caret is.
        SendMessageA(field, EM_SETSEL, change.at, change.at);
        // EM_REPLACESEL takes TRUE as undoable, and WM_SETTEXT takes 0.
        SendMessageA(field, change.message, change.message == EM_REPLACESEL ? TRUE : 0,
                     reinterpret_cast<LPARAM>(change.text.c_str()));
        std::string shown = textOf(field);
        // Put back: the text is as it was and the caret is where it was put. EM_GETSEL gives the
        // start in the low word and the end in the high.
        if (change.outcome == PutBack) {
            checkText(shown, first, what);
            checkNumber(SendMessageA(field, EM_GETSEL, 0, 0), MAKELONG(change.at, change.at),
                        what + ", the caret");
        } else if (change.outcome == Taken) {
            // What the field shows when the change is taken whole. For example, "6" put at 1 into
            // "87" gives "867".
            std::string whole =
                change.message == WM_SETTEXT
                    ? change.text
                    : first.substr(0, change.at) + change.text + first.substr(change.at);
            checkText(shown, whole, what);
        } else {
            // A cut change must add something and stay within 30 characters, and what it adds must
            // be the start of the text that it brought.
            size_t added = shown.size() - first.size();
            check(shown.size() > first.size() && shown.size() <= 30 &&
                      shown == first + change.text.substr(0, added),
                  what + ": the field shows \"" + shown + "\"");
        }
    }

    // Save writes what the fields show.
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "Save");
    RecordBuilder expected;
    expected.record = demoRecord();
    // The expected record is built from what the fields show after all the changes.
    expected.name(textOf(program.fields[NameField]))
        .number(layout::hitPointsOffset, 2,
                static_cast<std::uint32_t>(
                    parseDecimal(textOf(program.fields[HitPointsField]).c_str())));
    // The last change put "Kim" after "Aldric ", at 7.
    checkText(textOf(program.fields[NameField]), "Aldric Kim", "the name saved");
    check(save.bytes() == withRecord(before, expected.record),
          "the saved game holds other bytes than the fields show");

    // A name that a save brings with a control character is shown as it is, and can still be
    // edited around it: only what a change brings is held to the rules.
    RecordBuilder tabbed;
    tabbed.record = demoRecord();
    // A save whose name already holds a tab.
    TempFile other(makeSave(tabbed.name("Ald\tric").record, demoSaveLength));
    openThroughDialog(program, other.path);
    HWND name = program.fields[NameField];
    checkText(textOf(name), "Ald\tric", "a name loaded with a tab");
    // The caret goes at 7, the end of "Ald\tric".
    SendMessageA(name, EM_SETSEL, 7, 7);
    SendMessageA(name, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(" Kim"));
    checkText(textOf(name), "Ald\tric Kim", "letters typed after a loaded tab");
    // A new tab is refused even though the name already holds one.
    SendMessageA(name, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\t"));
    checkText(textOf(name), "Ald\tric Kim", "a tab brought after a loaded tab");
}

// ---- The history of saves

// A folder of its own for the program's %LOCALAPPDATA%, made when the case starts and removed with
// the history in it when it ends; the programs started meanwhile inherit it.
struct AppData {
    // A new folder in the temp folder, unique per driver process and per AppData.
    std::string folder;
    std::string history;  // the file the programs append to
    AppData() {
        // Counts the AppData objects made in this driver; with the process id, it makes each
        // folder's name unique.
        static int made;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder = std::string(temp) + "orvandel-appdata-" + std::to_string(GetCurrentProcessId()) +
                 "-" + std::to_string(++made);
        CreateDirectoryA(folder.c_str(), nullptr);
        // Where the program keeps its history under %LOCALAPPDATA%. Cases put a file or a folder
        // there.
        history = folder + "\\Orvandel\\history";
        // Set in the driver's environment, so every program started while it holds inherits the
        // folder.
        SetEnvironmentVariableA("LOCALAPPDATA", folder.c_str());
    }
    ~AppData() {
        // The history may be a file or, in some cases, a folder, so a failed file delete is
        // followed by removing it as a folder. Removals of folders that still hold anything fail
        // and leave them.
        if (!DeleteFileA(history.c_str())) RemoveDirectoryA(history.c_str());
        RemoveDirectoryA((folder + "\\Orvandel").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;
};

// The history's lines as they are written, each without its newline.
std::vector<std::string> historyText(const std::string& history) {
    // historyLinesIn splits the bytes into lines and leaves what follows the last newline in
    // `rest`, which must be empty.
    Bytes bytes = readBytes(history);
    std::string rest;
    std::vector<std::string> lines = historyLinesIn(std::string(bytes.begin(), bytes.end()), &rest);
    check(rest.empty(), "the history's last line has no end: \"" + rest + "\"");
    return lines;
}

// The core's own reading of the history, entry by entry, for one save. The callback keeps each one
// and returns true for every entry.
std::vector<HistoryEntry> entriesOf(const std::string& history, const std::string& save) {
    std::vector<HistoryEntry> entries;
    readSaveHistory(
        platformFileAccess, history.c_str(), save.c_str(),
        [](void* context, const HistoryEntry& entry) {
            static_cast<std::vector<HistoryEntry>*>(context)->push_back(entry);
            return true;
        },
        &entries);
    return entries;
}

// Falls back to `path` when GetFullPathNameA fails, giving 0, or needs more room than MAX_PATH,
// giving the size it needs.
std::string fullPathOf(const std::string& path) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? full : path;
}

// Edits the hit points and saves; the box is checked and dismissed.
void saveHitPoints(const Program& program, const char* hitPoints) {
    // Checks the box with the same texts the program uses for a save that succeeds.
    setText(program.fields[HitPointsField], hitPoints);
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION,
                    std::string("Save of hit points ") + hitPoints);
}

// The demo save, opened through File > Open in a program started for it.
struct OpenedSave {
    // Members are made in this order: the bytes, then the file from them, then the program. The
    // program ends before the file goes.
    const Bytes before = makeSave(demoRecord(), demoSaveLength);
    TempFile save{before};
    Program program;
    OpenedSave() {
        if (program.fields[0]) openThroughDialog(program, save.path);
    }
};

void aSaveNotesOneLineInTheHistory() {
    AppData appData;
    OpenedSave opened;
    const Bytes& before = opened.before;
    const TempFile& save = opened.save;
    Program& program = opened.program;
    if (!program.fields[0]) return;
    // Opening must not write the history: no file is there until a save.
    check(GetFileAttributesA(appData.history.c_str()) == INVALID_FILE_ATTRIBUTES,
          "opening a save writes the history");
    saveHitPoints(program, "150");

    std::vector<std::string> lines = historyText(appData.history);
    if (!checkNumber(static_cast<long long>(lines.size()), 1, "lines in the history")) return;
    const std::string& line = lines[0];
    // The line's tab-separated fields: the program, the save's full path, its length, the record
    // before in hex, and the record after.
    checkText(tabField(line, 1), "window", "the program");
    checkText(tabField(line, 2), fullPathOf(save.path), "the save");
    checkText(tabField(line, 3), std::to_string(demoSaveLength), "the save's length");
    checkText(tabField(line, 4), hexOf(recordIn(before)), "the record before");
    checkText(tabField(line, 5), hexOf(recordIn(save.bytes())), "the record after");
    HistoryLine parsed;
    check(parseHistoryLine(line.data(), line.size(), &parsed), "the line is not the history's");
}

// The History dialog, once it shows: a dialog with the list.
HWND waitForHistoryDialog(const Program& program) {
    // Any owned dialog with the list. A message box in its place fails the check and gives
    // nullptr.
    HWND dialog = waitForDialog(program.window);
    check(dialog && GetDlgItem(dialog, IDC_HISTORY_LIST), "the History dialog does not appear");
    return dialog && GetDlgItem(dialog, IDC_HISTORY_LIST) ? dialog : nullptr;
}

std::vector<std::wstring> listedEntries(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    std::vector<std::wstring> shown;
    // LB_GETTEXTLEN gives each entry's length without its NUL.
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        shown.push_back(text);
    }
    return shown;
}

// The summary that every list shows, in UTF-16.
std::wstring summaryOf(int number, const HistoryEntry& entry, EntryState state) {
    char text[4096];
    BoundedText words = startText(text, sizeof text);
    appendEntrySummary(words, number, entry, state, nullptr, historyArrow);
    wchar_t wide[4096];
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 4096);
    return wide;
}

void historyListsTheSavesAndPutsOneInTheForm() {
    AppData appData;
    OpenedSave opened;
    const Bytes& before = opened.before;
    const TempFile& save = opened.save;
    Program& program = opened.program;
    if (!program.fields[0]) return;

    // With no save in the history, the dialog says so.
    program.command(IDM_HISTORY);
    if (HWND dialog = waitForHistoryDialog(program)) {
        checkText(textOf(GetDlgItem(dialog, IDC_HISTORY_HEADING)), historyEmptyText,
                  "the heading of an empty history");
        checkNumber(static_cast<long long>(listedEntries(dialog).size()), 0, "entries listed");
        // Nothing to choose: Put in Form leaves the dialog up.
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        // The dialog runs on the program's thread, so settling it waits until IDOK has been
        // handled.
        settle(dialog);
        check(IsWindow(dialog), "Put in Form with nothing to choose closes the dialog");
        dismiss(dialog, IDCANCEL);
    }

    const std::string original = textOf(program.fields[HitPointsField]);
    // Two saves, so the history holds two entries for the file: entries[0] for hit points 150, and
    // entries[1] for 151 with the new name.
    saveHitPoints(program, "150");
    setText(program.fields[NameField], "Brenna");
    saveHitPoints(program, "151");
    const Bytes saved = save.bytes();
    std::vector<HistoryEntry> entries = entriesOf(appData.history, fullPathOf(save.path));
    if (!checkNumber(static_cast<long long>(entries.size()), 2, "entries of the save")) return;

    struct Choice {
        const char* name;
        // Index 0 is the newest entry, entries[1], and index 1 is the older, entries[0].
        int index;      // in the list, newest first
        WPARAM button;  // IDOK, IDCANCEL, or 0 for a double-click
    };
    const Choice choices[] = {
        {"Cancel", 1, IDCANCEL},
        {"Put in Form", 1, IDOK},
        {"a double-click", 0, 0},
    };
    for (const Choice& choice : choices) {
        std::string what = choice.name;
        const FormShown shown = formShown(program);
        program.command(IDM_HISTORY);
        HWND dialog = waitForHistoryDialog(program);
        if (!dialog) return;
        checkText(textOf(dialog), historyDialogTitle, what + ", the title");
        checkText(textOf(GetDlgItem(dialog, IDC_HISTORY_HEADING)), historyDialogHeading,
                  what + ", the heading");
        checkText(textOf(GetDlgItem(dialog, IDOK)), historyTakeButton, what + ", the button");
        checkText(textOf(GetDlgItem(dialog, IDCANCEL)), historyCancelButton,
                  what + ", the other button");
        std::vector<std::wstring> listed = listedEntries(dialog);
        if (checkNumber(static_cast<long long>(listed.size()), 2, what + ", entries listed")) {
            // The newest entry is the one the file holds now, and the older is followed by
            // another.
            check(listed[0] == summaryOf(0, entries[1], EntryState::Holds),
                  what + ": the newest entry is not listed first as the save holds it");
            check(listed[1] == summaryOf(1, entries[0], EntryState::Followed),
                  what + ": the older entry is not listed second as followed");
            // The older entry shows the hit points going from their loaded text to 150.
            check(listed[1].find(L"Hit Points " + wideFrom(original) + L" \u2192 150") !=
                      std::wstring::npos,
                  what + ": the older entry does not show the hit points with the arrow");
        }
        HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
        SendMessageW(list, LB_SETCURSEL, choice.index, 0);
        if (choice.button)
            PostMessageW(dialog, WM_COMMAND, choice.button, 0);
        else
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_HISTORY_LIST, LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(list));
        check(waitFor([&] { return !IsWindow(dialog); }), what + ": the dialog stays open");
        settle(program.window);
        // Maps the list's index back to the entries read: index 1 is entries[0], and index 0 is
        // entries[1].
        const HistoryEntry& chosen = entries[1 - choice.index];
        // A chosen entry puts its record before that save in the form. Cancel leaves the form as
        // it was. The file never changes.
        checkForm(formShown(program), choice.button == IDCANCEL ? shown : formFor(chosen.before),
                  what + ", the form");
        check(save.bytes() == saved, what + ": the save changed");
    }

    // What was put in the form shows as unsaved edits, and Save writes it.
    program.command(IDM_OPEN);
    answerUnsavedEditsQuestion(program, IDCANCEL);
    settle(program.window);
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION,
                    "Save of an entry put in the form");
    check(save.bytes() == withRecord(before, entries[1].before),
          "the save does not hold the record put in the form");
    // The save of the entry put in the form adds its own line, after the two saves.
    checkNumber(static_cast<long long>(historyText(appData.history).size()), 3,
                "lines in the history after that save too");
}

void historyWithNoSaveOpenSaysSo() {
    Program program;
    if (!program.window) return;
    // No save is open, so History... shows a box, not the dialog.
    program.command(IDM_HISTORY);
    checkMessageBox(program, historyNoFileText, historyDialogTitle, IDI_INFORMATION,
                    "History... with no save open");
}

// History... where the history cannot be read says why, in the words of every program, and lists
// nothing: a folder in its place, and no folder known for it.
void historyThatCannotBeReadSaysWhy() {
    struct Unreadable {
        const char* name;
        bool folderInItsPlace;  // otherwise LOCALAPPDATA is not set
        RecordFileError error;
    };
    const Unreadable cases[] = {
        {"a folder in the history's place", true, RecordFileError::IsDirectory},
        {"no folder known for the history", false, RecordFileError::NotFound},
    };
    for (const Unreadable& c : cases) {
        AppData appData;
        if (c.folderInItsPlace) {
            // A folder where the history's file belongs.
            CreateDirectoryA((appData.folder + "\\Orvandel").c_str(), nullptr);
            CreateDirectoryA(appData.history.c_str(), nullptr);
        } else {
            // Removed in the driver's environment, so the program started next inherits none.
            SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
        }
        // The history as the program finds it, in the environment it inherits.
        SaveHistory history;
        // The same lookup as the program's, in the same environment, gives the words the box must
        // say.
        findUserHistory(history, HistoryProgram::Window);
        char expected[savePathSize + 128];
        describeHistoryUnreadable(history, c.error, expected, sizeof expected);
        // The program starts only now, with the environment that this round set.
        OpenedSave opened;
        Program& program = opened.program;
        if (!program.fields[0]) return;
        program.command(IDM_HISTORY);
        checkMessageBox(program, expected, historyDialogTitle, IDI_ERROR,
                        std::string("History... with ") + c.name);
        settle(program.window);
        check(ownedDialog(program.window) == nullptr,
              std::string("History... with ") + c.name + ": a dialog shows after the box");
    }
}

void aHistoryThatCannotBeWrittenRefusesTheSave() {
    AppData appData;
    // A folder in the history's place, so the program cannot append its line and must refuse the
    // save.
    CreateDirectoryA((appData.folder + "\\Orvandel").c_str(), nullptr);
    CreateDirectoryA(appData.history.c_str(), nullptr);
    OpenedSave opened;
    const Bytes& before = opened.before;
    const TempFile& save = opened.save;
    Program& program = opened.program;
    if (!program.fields[0]) return;
    setText(program.fields[HitPointsField], "150");
    program.command(IDM_SAVE);
    MessageBoxSeen box = waitForMessageBox(program);
    if (box.handle) {
        checkText(box.caption, saveFailedCaption, "caption");
        // The box must name the save, the history, the reason, and that the save was left alone.
        for (const std::string& words :
             {save.path, "the history of saves could not be written to " + appData.history,
              std::string(recordFileErrorReason(RecordFileError::IsDirectory)),
              std::string("so nothing was written to the save")})
            check(box.text.find(words) != std::string::npos,
                  "\"" + box.text + "\" does not say \"" + words + "\"");
        check(showsIcon(box, IDI_ERROR), "icon");
        dismiss(box.handle);
    }
    check(save.bytes() == before, "the save changed");
}

// Picking a list entry as a person does: the selection, then the notification the list sends.
void pickEntry(const Program& program, int id, int entry) {
    HWND list = program.fields[id];
    // CB_SETCURSEL sends no notification, so the driver sends the one the list would.
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    // Id 0 in the low word: only the list's handle in lParam names the list.
    SendMessageA(program.window, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void titleNamesTheSaveAndMarksUnsavedEdits() {
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    Program program;
    if (!program.fields[0]) return;
    checkText(textOf(program.window), windowTitle, "with no save");
    openThroughDialog(program, save.path);
    checkText(textOf(program.window), titleFor(save.path, false), "after Open");
    const std::string name = textOf(program.fields[NameField]);
    setText(program.fields[NameField], "Edited");
    checkText(textOf(program.window), titleFor(save.path, true), "after an edit");
    setText(program.fields[NameField], name);
    checkText(textOf(program.window), titleFor(save.path, false), "after the edit is undone");
    const int level =
        static_cast<int>(SendMessageA(program.fields[ExpLevelField], CB_GETCURSEL, 0, 0));
    // Picks another entry than the one shown: entry 0, or entry 1 when 0 is already chosen.
    pickEntry(program, ExpLevelField, level == 0 ? 1 : 0);
    checkText(textOf(program.window), titleFor(save.path, true), "after a list entry is picked");
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "Save");
    checkText(textOf(program.window), titleFor(save.path, false), "after Save");
    // A failed Open must leave the title naming the save still loaded.
    TempFile tooShort(Bytes(100, 0x41));
    openThroughDialog(program, tooShort.path);
    checkMessageBox(program, openFailureText(tooShort.path).c_str(), openFailedCaption, IDI_ERROR,
                    "a failed Open");
    checkText(textOf(program.window), titleFor(save.path, false), "after a failed Open");
}

// Drops `path` on the window as Explorer does: a DROPFILES block in the program's own memory,
// named by WM_DROPFILES. Returns once the program has handled it, or shows a box.
void dropFile(const Program& program, const std::string& path) {
    const std::wstring wide = wideFrom(path);
    // The header, the path, and two wide NULs: one ends the path, and one ends the list of files.
    // The vector starts zeroed, so both NULs are already there.
    std::vector<unsigned char> block(sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t));
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    // The list of names starts right after the header.
    header->pFiles = sizeof(DROPFILES);
    // The names are UTF-16, so any path the driver can spell passes whole.
    header->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), wide.c_str(), wide.size() * sizeof(wchar_t));
    // GlobalLock takes memory that is no handle as its own address.
    void* remote = VirtualAllocEx(program.process.hProcess, nullptr, block.size(),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // Nothing is posted unless the whole block reached the program's memory.
    SIZE_T written = 0;
    if (!check(remote && WriteProcessMemory(program.process.hProcess, remote, block.data(),
                                            block.size(), &written),
               "cannot put the dropped file's name in the program"))
        return;
    // The address in the program's memory goes as the drop's handle. settle then waits until the
    // drop is handled or a box shows.
    PostMessageA(program.window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    settle(program.window);
}

void aSaveDroppedOnTheWindowOpensAsFileOpenDoes() {
    const Bytes first = makeSave(demoRecord(), demoSaveLength);
    CharacterRecord other = demoRecord();
    // A record that differs from the demo in its first name byte, so the form shows which file
    // loaded.
    other.bytes[layout::nameOffset] = 'Z';
    TempFile save(first, " dropped.sav");
    TempFile otherSave(makeSave(other, demoSaveLength));
    Program program;
    if (!program.fields[0]) return;
    dropFile(program, save.path);
    check(ownedDialog(program.window) == nullptr, "a box appears after the drop");
    checkForm(formShown(program), formFor(demoRecord()), "the dropped save");
    checkText(textOf(program.window), titleFor(save.path, false), "the title after the drop");

    // The dropped save is the one Save writes, and the one the open dialog starts at.
    setText(program.fields[NameField], "Dropped");
    program.command(IDM_SAVE);
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "Save");
    checkText(std::string(reinterpret_cast<const char*>(recordIn(save.bytes()).bytes), 7),
              "Dropped", "the name saved");
    program.command(IDM_OPEN);
    HWND dialog = waitForDialog(program.window);
    if (check(dialog != nullptr, "the open-file dialog does not appear")) {
        checkText(textOf(GetDlgItem(dialog, 0x47C)), fileNameOf(save.path),
                  "the file the dialog offers");
        dismiss(dialog, IDCANCEL);
    }

    // Unsaved edits are asked about first, as before File > Open: Cancel keeps them.
    setText(program.fields[NameField], "Kept Edit");
    const FormShown edited = formShown(program);
    const std::string question = "Save changes to " + fileNameOf(save.path) + "?";
    // Cancel first, which must keep the edit, then No, which must load the other save.
    for (WPARAM answer : {IDCANCEL, IDNO}) {
        dropFile(program, otherSave.path);
        MessageBoxSeen box = waitForMessageBox(program);
        if (!box.handle) return;
        checkText(box.text, question, "the question before the drop");
        checkText(box.caption, unsavedEditsCaption, "the question's caption");
        dismiss(box.handle, answer);
        settle(program.window);
        if (answer == IDCANCEL)
            checkForm(formShown(program), edited, "the drop answered Cancel");
        else
            checkForm(formShown(program), formFor(other), "the drop answered No");
    }

    // A file that does not load says why, as File > Open does.
    TempFile tooShort(Bytes(100, 0x41));
    dropFile(program, tooShort.path);
    checkMessageBox(program, openFailureText(tooShort.path).c_str(), openFailedCaption, IDI_ERROR,
                    "a dropped file too short");
}

// *.sav is SPSS's extension too: a data file of SPSS is refused with the reason, and the form
// keeps what it held.
void anSpssDataFileIsRefused() {
    Bytes spss = makeSave(demoRecord(), demoSaveLength);
    const std::string head = "$FL2@(#) SPSS DATA FILE";
    // The bytes at the start are overwritten with the header text, and the rest stays a saved
    // game.
    std::memcpy(spss.data(), head.data(), head.size());
    TempFile data(spss);
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, data.path);
    MessageBoxSeen box = waitForMessageBox(program);
    if (!box.handle) return;
    checkText(box.text, openFailureText(data.path), "the box");
    check(box.text.find("it is an SPSS data file, not a saved game") != std::string::npos,
          "the box does not name the reason: \"" + box.text + "\"");
    checkText(box.caption, openFailedCaption, "caption");
    dismiss(box.handle);
    // Nothing was loaded before, so the form stays empty and the title stays the bare window
    // title.
    checkForm(formShown(program), emptyForm(), "the form");
    checkText(textOf(program.window), windowTitle, "the title");
}

// Presses Ctrl and `key` as a person does, into whichever window has the keyboard.
void pressControlAnd(WORD key) {
    INPUT keys[4] = {};
    // Ctrl down, the key down, the key up, then Ctrl up, as a person presses them.
    const WORD order[4] = {VK_CONTROL, key, key, VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        // The first two events press, and the last two release.
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    // The keys go to whichever window has the keyboard, so callers bring the program to the front
    // first.
    SendInput(4, keys, sizeof *keys);
}

void controlOAndControlSOpenAndSave() {
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    setText(program.fields[NameField], "Keyed");
    // The window must be in front for the keys to reach it.
    SetForegroundWindow(program.window);
    SetFocus(program.fields[NameField]);
    settle(program.window);
    pressControlAnd('S');
    checkMessageBox(program, fileSavedText, fileSavedCaption, IDI_INFORMATION, "Ctrl+S");
    checkText(std::string(reinterpret_cast<const char*>(recordIn(save.bytes()).bytes), 5), "Keyed",
              "the name Ctrl+S saved");
    checkText(textOf(program.window), titleFor(save.path, false), "the title after Ctrl+S");
    SetForegroundWindow(program.window);
    settle(program.window);
    pressControlAnd('O');
    HWND dialog = waitForDialog(program.window);
    if (check(isOpenDialog(dialog), "Ctrl+O shows no open-file dialog")) dismiss(dialog, IDCANCEL);
}

// ---- The command line

// What a program started with `arguments` showed in a box before any window of its own, and how
// it ended once the box was dismissed.
struct BoxAtStart {
    // Filled only when a box showed; otherwise the handle stays null.
    MessageBoxSeen box;
    bool iconShown = false;
    bool windowShown = false;
    DWORD exitCode = STILL_ACTIVE;
};

// Any visible dialog of the process, whatever its owner, since no main window of the process
// exists to own it.
HWND dialogOfProcess(DWORD processId) {
    for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", nullptr); window;
         window = FindWindowExA(nullptr, window, "#32770", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

// Started without the probe and not suspended, since nothing is hooked. Nothing is shown before
// the box.
BoxAtStart boxAtStart(const std::wstring& arguments, LPCSTR icon) {
    BoxAtStart seen;
    std::wstring commandLine = L"\"" + wideFrom(programPath) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!check(CreateProcessW(wideFrom(programPath).c_str(), commandLine.data(), nullptr, nullptr,
                              FALSE, 0, nullptr, nullptr, &startup, &process),
               "cannot start " + programPath))
        return seen;
    HWND box = nullptr;
    waitFor([&] { return (box = dialogOfProcess(process.dwProcessId)) != nullptr; });
    if (check(box != nullptr, "no box appears")) {
        seen.box.handle = box;
        seen.box.text = textOf(GetDlgItem(box, 0xFFFF));
        seen.box.caption = textOf(box);
        seen.iconShown = showsIcon(seen.box, icon);
        // Looked for while the box is still up, so a window shown behind it counts.
        seen.windowShown = findMainWindow(process.dwProcessId) != nullptr;
        dismiss(box);
    }
    // The exit code is read only when the program ends within waitLimit; otherwise it is
    // terminated and STILL_ACTIVE stays.
    if (WaitForSingleObject(process.hProcess, waitLimit) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &seen.exitCode);
    } else {
        check(false, "the program did not end after its box");
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seen;
}

void helpVersionAndWrongArgumentsAnswerInABox() {
    char help[1024];
    windowHelp<WindowPlatform::Windows>(help, sizeof help);
    char version[64];
    windowVersion(version, sizeof version);
    const std::string usage = windowUsage<WindowPlatform::Windows>();
    // The help and version texts are checked themselves, so that an empty text cannot make the
    // boxes' checks pass.
    check(std::string(help).find("/?") != std::string::npos, "the help names /?");
    check(std::string(version).rfind("orvandel ", 0) == 0, "the version names the program");
    struct Start {
        std::wstring arguments;
        std::string text;
        LPCSTR icon;
        DWORD exitCode;
    };
    const Start starts[] = {
        {L"--help", help, IDI_INFORMATION, 0},
        {L"-h", help, IDI_INFORMATION, 0},
        {L"/?", help, IDI_INFORMATION, 0},
        {L"--version", version, IDI_INFORMATION, 0},
        {L"--bogus", "unknown option '--bogus'\n" + usage, IDI_ERROR, 2},
        // Every argument is read before any is acted on.
        {L"--help --bogus", "unknown option '--bogus'\n" + usage, IDI_ERROR, 2},
        {L"one.sav two.sav", "more than one saved game given\n" + usage, IDI_ERROR, 2},
        // A character that the ANSI code page cannot spell is named as '?'.
        {L"--\u03A9", "unknown option '--?'\n" + usage, IDI_ERROR, 2},
    };
    for (const Start& start : starts) {
        // Each UTF-16 unit is narrowed to one char, so only ASCII arguments read right in the
        // failure line.
        std::string what =
            "started with " + std::string(start.arguments.begin(), start.arguments.end());
        BoxAtStart seen = boxAtStart(start.arguments, start.icon);
        if (!seen.box.handle) continue;
        checkText(seen.box.text, start.text, what + ", the box's text");
        checkText(seen.box.caption, windowTitle, what + ", caption");
        check(seen.iconShown, what + ", icon");
        check(!seen.windowShown, what + ": the window shows behind the box");
        checkNumber(seen.exitCode, start.exitCode, what + ", exit code");
    }
    // After "--" an argument is a save, whatever it looks like.
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    // The program runs in the save's folder, so "--help" is read as the name of a file there,
    // which does not exist.
    Program program(false, L"-- --help", wideFrom(folderOf(save.path)));
    if (!program.fields[0]) return;
    MessageBoxSeen box = waitForMessageBox(program);
    if (!box.handle) return;
    // The expected words are those of an Open of "--help" in that folder.
    checkText(box.text, openFailureText(folderOf(save.path) + "--help"), "-- --help");
    dismiss(box.handle);
}

// ---- The saves opened last

constexpr char settingsKey[] = "Software\\Orvandel";

// The saves opened last as the registry keeps them for the user, newest first.
std::vector<std::string> storedRecentSaves() {
    // Two more bytes than a full list, left zero: the size passed keeps them out of the read, so
    // the walk below always meets an empty string.
    char stored[recentSaveCount * recentSavePathSize + 2] = {};
    DWORD size = sizeof stored - 2;
    std::vector<std::string> paths;
    // Only a REG_MULTI_SZ value is read. Another type, a value too large, or no value at all gives
    // an empty list.
    if (RegGetValueA(HKEY_CURRENT_USER, settingsKey, "Recent Saves", RRF_RT_REG_MULTI_SZ, nullptr,
                     stored, &size) != ERROR_SUCCESS)
        return paths;
    // Each path ends at its NUL, and an empty string ends the list.
    for (const char* path = stored; *path; path += std::strlen(path) + 1) paths.push_back(path);
    return paths;
}

void checkStoredRecentSaves(const std::vector<std::string>& expected, const std::string& what) {
    std::vector<std::string> stored = storedRecentSaves();
    std::string listed;
    // Each path in brackets, so empty or spaced paths show in the failure line.
    for (const std::string& path : stored) listed += "[" + path + "]";
    check(stored == expected, what + ": the saves opened last are " + listed);
}

// Opens the File menu and presses `key`, as a person chooses an item by its mnemonic. (Wine gives
// no other process the program's menu to read.)
void chooseFromFileMenu(const Program& program, WORD key) {
    SetForegroundWindow(program.window);
    // The system command opens the File menu as Alt+F does.
    PostMessageA(program.window, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    // The popup-menu class must show before the key is pressed.
    if (!check(waitFor([] {
                   HWND popup = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
                   return popup && IsWindowVisible(popup);
               }),
               "the File menu does not open"))
        return;
    INPUT keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = key;
        keys[i].ki.dwFlags = i == 0 ? 0 : KEYEVENTF_KEYUP;
    }
    // The key down and up, as a person chooses the item by its number.
    SendInput(2, keys, sizeof *keys);
    // The choice closes the menu. The wait ends when no popup menu shows.
    waitFor([] {
        HWND popup = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
        return !popup || !IsWindowVisible(popup);
    });
}

void recentSavesAreListedAcrossStarts() {
    const Bytes demo = makeSave(demoRecord(), demoSaveLength);
    // The name holds an ampersand, which a menu item reads as a mnemonic mark.
    TempFile first(demo, " first & best.sav");
    CharacterRecord renamed = demoRecord();
    // "Second" and its NUL, 7 bytes, over the name's start.
    std::memcpy(renamed.bytes, "Second", 7);
    TempFile second(makeSave(renamed, demoSaveLength), " second.sav");
    const std::string firstPath = fullPathOf(first.path), secondPath = fullPathOf(second.path);
    {
        Program program(false, L"\"" + wideFrom(first.path) + L"\"");
        if (!program.fields[0]) return;
        settle(program.window);
        // A save named at start enters the list as it opens.
        checkStoredRecentSaves({firstPath}, "after a save named on the command line");
        openThroughDialog(program, second.path);
        checkStoredRecentSaves({secondPath, firstPath}, "after File > Open");
        // Opened again, a save moves up rather than showing twice.
        openThroughDialog(program, first.path);
        openThroughDialog(program, second.path);
        checkStoredRecentSaves({secondPath, firstPath}, "after opening both again");
    }
    // The next start lists them as they were left: the second item is the first save.
    Program program;
    if (!program.fields[0]) return;
    // The list was left with the second save first and the first save second, so item 2 is the
    // first save.
    chooseFromFileMenu(program, '2');
    settle(program.window);
    checkForm(formShown(program), formFor(demoRecord()), "File > 2");
    checkText(textOf(program.window), titleFor(first.path, false), "File > 2, the title");
    // The save chosen moves to the top.
    checkStoredRecentSaves({firstPath, secondPath}, "after File > 2");

    // A save that is gone says so, and leaves the list; the form keeps what it held.
    DeleteFileA(second.path.c_str());
    // Item 2 is now the second save, which is gone.
    chooseFromFileMenu(program, '2');
    MessageBoxSeen box = waitForMessageBox(program);
    if (!box.handle) return;
    checkText(box.text, openFailureText(secondPath), "File > 2 of a save gone");
    dismiss(box.handle);
    checkStoredRecentSaves({firstPath}, "after a save gone");
    checkForm(formShown(program), formFor(demoRecord()), "after a save gone, the form");
    checkText(textOf(program.window), titleFor(first.path, false), "after a save gone, the title");
}

// What the registry holds is anybody's to write: a list that is not one, or a path longer than
// any the program keeps, is passed over, and the next save opened is listed alone.
void recentSavesThatMakeNoSenseArePassedOver() {
    const Bytes demo = makeSave(demoRecord(), demoSaveLength);
    TempFile save(demo);
    struct Stored {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    // Values that the list must pass over: one long path, a block larger than the list, a single
    // string instead of a list, and a list with no NUL at its end.
    const Stored storeds[] = {
        {"a path too long", REG_MULTI_SZ, std::string(3 * recentSavePathSize, 'x') + '\0' + '\0'},
        {"more than the list holds", REG_MULTI_SZ,
         std::string(8 * recentSavePathSize, '\0').replace(0, 5, "a.sav")},
        {"a single string", REG_SZ, std::string("C:\\nothing.sav") + '\0'},
        {"no NUL at its end", REG_MULTI_SZ, std::string(recentSavePathSize - 1, 'y')},
    };
    for (const Stored& stored : storeds) {
        // The key is removed whole, and RegSetKeyValueA makes it again with just this value.
        RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey);
        RegSetKeyValueA(HKEY_CURRENT_USER, settingsKey, "Recent Saves", stored.type,
                        stored.bytes.data(), static_cast<DWORD>(stored.bytes.size()));
        Program program;
        if (!program.fields[0]) return;
        openThroughDialog(program, save.path);
        checkForm(formShown(program), formFor(demoRecord()), stored.name);
        std::vector<std::string> listed = storedRecentSaves();
        // Whatever the value held, the save opened must come first in the list it writes.
        check(!listed.empty() && listed[0] == fullPathOf(save.path),
              std::string(stored.name) + ": the save opened is not listed first");
    }
}

// ---- The window at another DPI

// Programs started while one lives read `dpi` as the screen's (Wine reads it at each start); the
// DPI before comes back at its end.
class ScreenDpi {
  public:
    explicit ScreenDpi(DWORD dpi) {
        DWORD size = sizeof before_;
        // The value as it was, if any, to put back later.
        had_ = RegGetValueA(HKEY_CURRENT_USER, key, "LogPixels", RRF_RT_REG_DWORD, nullptr,
                            &before_, &size) == ERROR_SUCCESS;
        // The new DPI reaches only programs started from now on.
        RegSetKeyValueA(HKEY_CURRENT_USER, key, "LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    ~ScreenDpi() {
        // The earlier value goes back, or, when there was none, the one written is deleted.
        if (had_)
            RegSetKeyValueA(HKEY_CURRENT_USER, key, "LogPixels", REG_DWORD, &before_,
                            sizeof before_);
        else
            RegDeleteKeyValueA(HKEY_CURRENT_USER, key, "LogPixels");
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

  private:
    static constexpr const char* key = "Control Panel\\Desktop";
    DWORD before_ = 0;
    bool had_ = false;
};

// The height of the text that `control` shows, in pixels, from its highest dark pixel to its
// lowest, as the screen shows it: the edit field's client area, or the left of a list's closed
// field, before its arrow.
int shownTextHeight(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&area), 2);
    // Only the left three fifths of a list's field are measured: for a field 100 pixels wide, 60,
    // which stays clear of the arrow.
    if (_stricmp(classOf(control).c_str(), "ComboBox") == 0)
        area.right = area.left + (area.right - area.left) * 3 / 5;
    // One pixel off each side, so the field's border is not counted as text.
    InflateRect(&area, -1, -1);
    Picture seen = captureScreen(area);
    int top = -1, bottom = -1;
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
            DWORD pixel = seen.at(x, y);
            // Dark means each of the three channels is below 0x80.
            if ((pixel >> 16) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
    // From the first dark row to the last: rows 3 to 12 give 10 pixels. No dark pixel gives 0.
    return top < 0 ? 0 : bottom - top + 1;
}

struct FormMeasures {
    SIZE window = {};
    int textHeights[FieldCount] = {};
};

FormMeasures measureForm(const Program& program) {
    FormMeasures measures;
    RECT rect;
    GetWindowRect(program.window, &rect);
    measures.window = {rect.right - rect.left, rect.bottom - rect.top};
    // Each field shows a text, drawn in its font: a digit, or a list's first entry.
    for (HWND field : program.fields) {
        // Every field is given text to show: a list its first entry, and an edit a digit.
        if (_stricmp(classOf(field).c_str(), "ComboBox") == 0)
            SendMessageA(field, CB_SETCURSEL, 0, 0);
        else
            setText(field, "8");
    }
    // Paints everything now, so the capture sees the new texts.
    RedrawWindow(program.window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    settle(program.window);
    for (int id = 0; id < FieldCount; ++id)
        measures.textHeights[id] = shownTextHeight(program.fields[id]);
    return measures;
}

bool within(double actual, double expected, double share) {
    // A share of 0.04 accepts 4 % either way: for 840 expected, 806.4 to 873.6.
    return actual >= expected * (1 - share) && actual <= expected * (1 + share);
}

// At 150 %, the window, the controls and their font are half as large again as at 96 DPI, every
// control inside the client area and clear of the others, and each number field shows its
// widest number whole.
void theFormScalesWithTheDpi() {
    FormMeasures at96;
    {
        // The program at 96 DPI ends before the DPI changes.
        Program program;
        if (!program.fields[0]) return;
        at96 = measureForm(program);
    }
    // Set before the second start, since Wine reads the DPI as a program starts.
    ScreenDpi dpi(144);
    Program program;
    if (!program.fields[0]) return;
    FormMeasures at144 = measureForm(program);
    const std::string sizes = std::to_string(at144.window.cx) + " x " +
                              std::to_string(at144.window.cy) + " at 144 DPI, " +
                              std::to_string(at96.window.cx) + " x " +
                              std::to_string(at96.window.cy) + " at 96";
    // The window must be 1.5 times as large, within 4 %, both across and down.
    check(within(at144.window.cx, 1.5 * at96.window.cx, 0.04) &&
              within(at144.window.cy, 1.5 * at96.window.cy, 0.04),
          "window " + sizes);
    RECT client;
    GetClientRect(program.window, &client);
    std::vector<RECT> rects;
    for (int id = 0; id < FieldCount; ++id) {
        std::string what = "control " + std::to_string(id);
        RECT rect = clientRectOf(program.fields[id], program.window);
        rects.push_back(rect);
        RECT inside;
        // Wholly inside: the intersection with the client area is the control's rectangle itself.
        check(IntersectRect(&inside, &rect, &client) && EqualRect(&inside, &rect),
              what + " reaches outside the client area");
        // Glyphs are whole pixels high: a 1.5 times larger font's text is within a pixel of it.
        check(at96.textHeights[id] > 0 &&
                  std::abs(at144.textHeights[id] - 1.5 * at96.textHeights[id]) <= 1.5,
              what + " text " + std::to_string(at144.textHeights[id]) +
                  " pixels high at 144 DPI, " + std::to_string(at96.textHeights[id]) + " at 96");
        FormControl control = formControls[id];
        // Integer arithmetic, as 1.5 times the layout's numbers: a control at x 15 must be at 22.
        checkNumber(rect.left, control.x * 3 / 2, what + " x");
        checkNumber(rect.right - rect.left, control.width * 3 / 2, what + " width");
        if (recordField(id).kind != FieldKind::Number) continue;
        // The widest text the field takes: as many nines as it has digits.
        std::string widest(static_cast<size_t>(recordField(id).digits), '9');
        setText(program.fields[id], widest);
        RECT shown = {};
        // The edit's formatting rectangle, within which its text is drawn.
        SendMessageA(program.fields[id], EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
        // Where the first character begins and where the last ends.
        auto xOf = [&](size_t index) {
            return static_cast<short>(
                LOWORD(SendMessageA(program.fields[id], EM_POSFROMCHAR, index, 0)));
        };
        // The field must hold all the nines, the first beginning inside the rectangle and the last
        // ending inside it.
        check(textOf(program.fields[id]) == widest && xOf(0) >= shown.left &&
                  xOf(widest.size()) <= shown.right,
              what + " does not show " + widest + " whole");
    }
    // Every pair once. IntersectRect finds no overlap for rectangles that only share an edge.
    for (int a = 0; a < FieldCount; ++a)
        for (int b = a + 1; b < FieldCount; ++b) {
            RECT both;
            check(!IntersectRect(&both, &rects[static_cast<size_t>(a)],
                                 &rects[static_cast<size_t>(b)]),
                  "controls " + std::to_string(a) + " and " + std::to_string(b) + " overlap");
        }
    // The bottom row, whose lower half the window cut off before it scaled.
    for (int id : {EnduranceField, PowerField, HealingField})
        check(rects[static_cast<size_t>(id)].bottom <= client.bottom,
              "field " + std::to_string(id) + " of the bottom row is cut off");
}

// The History dialog at 144 DPI is half as large again as at 96, its font scaled with it.
void historyScalesWithTheDpi() {
    // Makes its own history, save and program. When anything fails, it returns early and leaves
    // the size zero.
    auto measure = [](SIZE& size) {
        AppData appData;
        TempFile save(makeSave(demoRecord(), demoSaveLength));
        Program program;
        if (!program.fields[0]) return;
        openThroughDialog(program, save.path);
        saveHitPoints(program, "150");
        program.command(IDM_HISTORY);
        HWND dialog = waitForHistoryDialog(program);
        if (!dialog) return;
        RECT rect;
        GetWindowRect(dialog, &rect);
        size = {rect.right - rect.left, rect.bottom - rect.top};
    };
    SIZE at96 = {}, at144 = {};
    // The first measure at the DPI the desktop already has.
    measure(at96);
    {
        // The earlier DPI comes back at the end of this block.
        ScreenDpi dpi(144);
        measure(at144);
    }
    // Dialog units follow the dialog font, whose sizes are whole pixels: as near to 1.5 as that
    // allows.
    check(at96.cx > 0 && within(at144.cx, 1.5 * at96.cx, 0.08) &&
              within(at144.cy, 1.5 * at96.cy, 0.08),
          "History dialog " + std::to_string(at144.cx) + " x " + std::to_string(at144.cy) +
              " at 144 DPI, " + std::to_string(at96.cx) + " x " + std::to_string(at96.cy) +
              " at 96");
}

struct Case {
    // The name printed with "ok" or "FAILED", and matched against ORVANDEL_DRIVER_CASES.
    const char* name;
    void (*run)();
};

// The cases run in this order, each with a fresh AppData and no saves opened last.
const Case cases[] = {
    {"window is placed and fixed", windowIsPlacedAndFixed},
    {"menu holds the File commands", menuHoldsTheFileCommands},
    {"controls start empty at their places", controlsStartEmptyAtTheirPlaces},
    {"labels are painted in place", labelsArePaintedInPlace},
    {"Save before Open says there is no file", saveBeforeOpenSaysNoFile},
    {"Open, edit, Save writes only the edits", openEditSaveWritesOnlyTheEdits},
    {"the name field takes 30 characters", nameFieldTakesThirtyCharacters},
    {"cancelled and failed Opens change nothing", cancelledAndFailedOpensChangeNothing},
    {"a read-only save opens to be viewed", readOnlySaveOpensToBeViewed},
    {"failed Saves never confirm", failedSavesNeverConfirm},
    {"commands with a notification code do nothing", commandsWithANotificationCodeDoNothing},
    {"Exit and Close end with code 0", exitAndCloseEndWithCodeZero},
    {"arrows step number fields", arrowsStepNumberFields},
    {"a file named on the command line opens at start", fileNamedOnTheCommandLineOpensAtStart},
    {"a save named beyond the code page opens and saves", aSaveNamedBeyondTheCodePageOpensAndSaves},
    {"a failed Open at start says why, as File > Open does",
     failedOpenAtStartSaysWhyAsFileOpenDoes},
    {"pastes take only what typing takes", pastesTakeOnlyWhatTypingTakes},
    {"Open asks before unsaved edits are replaced", openAsksBeforeUnsavedEditsAreReplaced},
    {"changes from outside are held to the fields' rules",
     changesFromOutsideAreHeldToTheFieldsRules},
    {"a save notes one line in the history", aSaveNotesOneLineInTheHistory},
    {"History... lists the saves and puts one in the form",
     historyListsTheSavesAndPutsOneInTheForm},
    {"History... with no save open says so", historyWithNoSaveOpenSaysSo},
    {"History... where the history cannot be read says why", historyThatCannotBeReadSaysWhy},
    {"a history that cannot be written refuses the save",
     aHistoryThatCannotBeWrittenRefusesTheSave},
    {"the title names the save and marks unsaved edits", titleNamesTheSaveAndMarksUnsavedEdits},
    {"a save dropped on the window opens as File > Open does",
     aSaveDroppedOnTheWindowOpensAsFileOpenDoes},
    {"an SPSS data file is refused", anSpssDataFileIsRefused},
    {"Ctrl+O and Ctrl+S open and save", controlOAndControlSOpenAndSave},
    {"--help, /?, --version and wrong arguments answer in a box",
     helpVersionAndWrongArgumentsAnswerInABox},
    {"the saves opened last are listed across starts", recentSavesAreListedAcrossStarts},
    {"saves opened last that make no sense are passed over",
     recentSavesThatMakeNoSenseArePassedOver},
};

// Run with --dpi.
const Case dpiCases[] = {
    {"the form scales with the DPI", theFormScalesWithTheDpi},
    {"History... scales with the DPI", historyScalesWithTheDpi},
};

void takeScreenshot(const std::string& path) {
    // The whole screen is captured with the demo save loaded.
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    Program program;
    if (!program.window) return;
    openThroughDialog(program, save.path);
    // Paint every control now: the fields repaint lazily after the load.
    RedrawWindow(program.window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    settle(program.window);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!writeBitmap(captureScreen(screen), path)) say("cannot write %s\n", path.c_str());
}

// The History dialog over the form, after two saves, its newest entry chosen.
void takeHistoryScreenshot(const std::string& path) {
    AppData appData;
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    // Two saves, the second with a new name and level, so the list shows two entries.
    saveHitPoints(program, "150");
    setText(program.fields[NameField], "Brenna Ashfold");
    SendMessageA(program.fields[ExpLevelField], CB_SETCURSEL, 11, 0);
    saveHitPoints(program, "151");
    program.command(IDM_HISTORY);
    HWND dialog = waitForHistoryDialog(program);
    if (!dialog) return;
    // Entry 0, the newest, chosen before the capture.
    SendDlgItemMessageW(dialog, IDC_HISTORY_LIST, LB_SETCURSEL, 0, 0);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    settle(dialog);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!writeBitmap(captureScreen(screen), path)) say("cannot write %s\n", path.c_str());
}

// The window's title bar with an edit not saved.
void takeTitleScreenshot(const std::string& path) {
    TempFile save(makeSave(demoRecord(), demoSaveLength), " title.sav");
    Program program;
    if (!program.fields[0]) return;
    openThroughDialog(program, save.path);
    setText(program.fields[NameField], "Brenna Ashfold");
    check(waitFor([&] { return textOf(program.window) == titleFor(save.path, true); }),
          "the title does not mark the edit");
    // The caption is drawn again with the new title, whether or not the window is active.
    SetWindowPos(program.window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(program.window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    settle(program.window);
    RECT window;
    GetWindowRect(program.window, &window);
    // From the window's top down past the caption and menu, and 12 more pixels.
    RECT title = {window.left, window.top, window.right,
                  window.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + 12};
    if (!writeBitmap(captureScreen(title), path)) say("cannot write %s\n", path.c_str());
}

// The File menu open, listing two saves opened last.
void takeMenuScreenshot(const std::string& path) {
    // The list starts empty: the save named at start comes first, then the one opened, so the menu
    // shows two.
    RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey);
    const Bytes demo = makeSave(demoRecord(), demoSaveLength);
    TempFile first(demo, " first & best.sav");
    TempFile second(demo, " second.sav");
    Program program(false, L"\"" + wideFrom(first.path) + L"\"");
    if (!program.fields[0]) return;
    openThroughDialog(program, second.path);
    PostMessageA(program.window, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    HWND popup = nullptr;
    if (!check(waitFor([&] {
                   popup = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
                   return popup && IsWindowVisible(popup);
               }),
               "the File menu does not open"))
        return;
    settle(program.window);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!writeBitmap(captureScreen(screen), path)) say("cannot write %s\n", path.c_str());
    // Closes the menu before the destructor posts Exit.
    PostMessageA(program.window, WM_CANCELMODE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // --dpi is taken off the front, so the other arguments have the same indices in both forms.
    bool atDpi = argc > 1 && std::strcmp(argv[1], "--dpi") == 0;
    if (atDpi) {
        --argc;
        ++argv;
    }
    // Too few arguments: the usage is printed and the exit code is 2, with no case run.
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: %s PROGRAM PROBE_DLL RESULTS [SCREENSHOT [HISTORY_SCREENSHOT "
            "[TITLE_SCREENSHOT [MENU_SCREENSHOT]]]]\n"
            "       %s --dpi PROGRAM PROBE_DLL RESULTS [SCREENSHOT [HISTORY_SCREENSHOT]]\n",
            argv[0], argv[0]);
        return 2;
    }
    programPath = argv[1];
    probePath = argv[2];
    // When the file cannot be opened, results stays null and say writes to stdout alone.
    results = std::fopen(argv[3], "wb");
    int passed = 0, failed = 0;
    std::vector<Case> chosen(std::begin(cases), std::end(cases));
    // With --dpi, the DPI cases replace the others.
    if (atDpi) chosen.assign(std::begin(dpiCases), std::end(dpiCases));
    // ORVANDEL_DRIVER_CASES, when set, runs only the cases whose names hold it (while working on
    // them).
    if (const char* only = std::getenv("ORVANDEL_DRIVER_CASES"); only && *only)
        chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                    [&](const Case& c) { return !std::strstr(c.name, only); }),
                     chosen.end());
    for (const Case& test : chosen) {
        currentCase = test.name;
        AppData appData;  // the saves of a case that makes none of its own
        // And no saves opened last, but those the case opens.
        RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey);
        caseFailures = 0;
        // An exception counts as one failure of the case, and the run goes on with the next case.
        try {
            test.run();
        } catch (const std::exception& error) {
            check(false, std::string("exception: ") + error.what());
        }
        // "ok" is padded to the width of "FAILED", so the names line up.
        say("%s %s\n", caseFailures == 0 ? "ok    " : "FAILED", test.name);
        (caseFailures == 0 ? passed : failed)++;
    }
    // The DPI screenshots are taken while 144 DPI holds. argc is then set to 4, so none of the
    // screenshots below are taken.
    if (atDpi && argc > 4) {
        ScreenDpi dpi(144);
        currentCase = "screenshot at 144 DPI";
        takeScreenshot(argv[4]);
        if (argc > 5) {
            currentCase = "screenshot of the History dialog at 144 DPI";
            takeHistoryScreenshot(argv[5]);
        }
        argc = 4;
    }
    if (argc > 4) {
        currentCase = "screenshot";
        takeScreenshot(argv[4]);
    }
    if (argc > 5) {
        currentCase = "screenshot of the History dialog";
        takeHistoryScreenshot(argv[5]);
    }
    if (argc > 6) {
        currentCase = "screenshot of the title";
        takeTitleScreenshot(argv[6]);
    }
    if (argc > 7) {
        currentCase = "screenshot of the File menu";
        takeMenuScreenshot(argv[7]);
    }
    say("%d passed, %d failed\n", passed, failed);
    if (results) std::fclose(results);
    // Non-zero when any case failed. Screenshot failures are not counted here.
    return failed == 0 ? 0 : 1;
}
