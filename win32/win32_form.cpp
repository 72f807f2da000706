// The form's controls and the four field operations, through the ordinary control messages, and
// the rules that hold every change of a text field to what typing takes. Where each control sits,
// what the lists hold and where the labels go come from form/.
#include "win32/win32_form.h"

#include "fields/decimal.h"
#include "form/dpi_scaling.h"
#include "form/editor_window.h"
#include "form/field_input.h"
#include "form/form_layout.h"
#include "form/number_stepping.h"

namespace {

constexpr DWORD nameFieldStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr DWORD numberFieldStyle = nameFieldStyle | WS_VSCROLL | ES_NUMBER | ES_RIGHT;
constexpr DWORD choiceFieldStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | CBS_DROPDOWNLIST | CBS_HASSTRINGS;

HINSTANCE instanceOf(HWND window) {
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

// The arrows send SB_LINEUP or SB_LINEDOWN, then SB_ENDSCROLL, which only rewrites the text.
NumberStep numberStepOf(WPARAM scrollCode) {
    if (scrollCode == SB_LINEUP) return NumberStep::Up;
    if (scrollCode == SB_LINEDOWN) return NumberStep::Down;
    return NumberStep::Rewrite;
}

// Where the labels are painted, and at which DPI.
struct LabelPainting {
    HDC deviceContext;
    int dpi;
};

// Each label is a whole string, measured as the window's own labels are, at its place scaled.
void drawWithTextOut(void* context, int x, int y, const char* text, int /*length*/) {
    const LabelPainting& painting = *static_cast<const LabelPainting*>(context);
    TextOutA(painting.deviceContext, scaledToDpi(x, painting.dpi), scaledToDpi(y, painting.dpi),
             text, lstrlenA(text));
}

// A function of user32.dll that only later editions of Windows have, or nullptr.
template <typename Function>
Function user32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

// What a frame, a caption and a menu bar at `dpi` add around a client area: negative left and
// top, positive right and bottom. Before Windows 10 1607 there is one DPI, the system's, whose
// frame AdjustWindowRectEx gives.
RECT nonClientArea(DWORD style, DWORD exStyle, int dpi) {
    RECT area = {0, 0, 0, 0};
    auto adjustForDpi =
        user32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    if (!adjustForDpi || !adjustForDpi(&area, style, TRUE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&area, style, TRUE, exStyle);
    return area;
}

// The form's font at `dpi`: the system font, in which the form has always been drawn, where it
// already has the height for that DPI (its own bitmap, the sharpest there is); elsewhere a font of
// its kind made at that height in outline, which Windows draws sharp at any size.
HFONT fontForDpi(int dpi, bool* owned) {
    auto system = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTA look = {};
    int height = scaledToDpi(formTextHeight, dpi);
    *owned = false;
    if (!GetObjectA(system, sizeof look, &look) || look.lfHeight == height) return system;
    look.lfHeight = height;
    look.lfWidth = 0;
    look.lfOutPrecision = OUT_OUTLINE_PRECIS;
    look.lfQuality = DEFAULT_QUALITY;
    HFONT made = CreateFontIndirectA(&look);
    *owned = made != nullptr;
    return made ? made : system;
}

// The beep with which the edit control refuses a key.
void refuse() {
    MessageBeep(MB_OK);
}

bool isNumberField(HWND field) {
    return (GetWindowLongPtrA(field, GWL_STYLE) & ES_NUMBER) != 0;
}

// The control characters that the edit control takes as commands, not text: backspace, and
// Ctrl+A, C, V, X and Z.
bool isEditingKey(WPARAM character) {
    return character == 0x08 || character == 0x01 || character == 0x03 || character == 0x16 ||
           character == 0x18 || character == 0x1A;
}

char* allocateText(std::size_t size) {
    return static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
}

int textLength(HWND field) {
    return GetWindowTextLengthA(field);
}

void freeText(char* text) {
    if (text) HeapFree(GetProcessHeap(), 0, text);
}

// The field's text (freed with freeText), its length in `length`; nullptr when there is no room
// for it.
char* fieldText(HWND field, int* length) {
    int size = textLength(field) + 1;
    char* text = allocateText(static_cast<std::size_t>(size));
    *length = text ? GetWindowTextA(field, text, size) : 0;
    return text;
}

// The form's field that `control` is, or -1.
int fieldIdOf(const Win32Form& form, HWND control) {
    for (int id = 0; id < FieldCount; ++id)
        if (form.character.fields[id] == reinterpret_cast<FormField*>(control)) return id;
    return -1;
}

// The form that an edit field belongs to, which createEditField put in its GWLP_USERDATA.
Win32Form& formOf(HWND field) {
    return *reinterpret_cast<Win32Form*>(GetWindowLongPtrA(field, GWLP_USERDATA));
}

void putFieldText(Win32Form& form, HWND field, const char* text) {
    form.puttingFieldText = true;
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    form.puttingFieldText = false;
}

void noteTaken(Win32Form& form, int id, char* text, int length) {
    freeText(form.takenTexts[id].text);
    form.takenTexts[id] = {text, length};
}

// Whether field `id` takes the change from `last` to `text`, held to the rules that typing and
// pasting follow: what the change brought (between the parts the two texts begin and end with
// alike) is digits in a number field, and no control character in the name, which holds no
// more than the record's room. Only what a change brought is looked at, so that a name loaded
// with a control character can still be edited around it. `start` is where the change began.
bool takesChange(int id, const TakenText& last, const char* text, int length, int* start) {
    const char* before = last.text ? last.text : "";
    int common = 0;
    while (common < last.length && common < length && before[common] == text[common]) ++common;
    int after = 0;
    while (after < last.length - common && after < length - common &&
           before[last.length - 1 - after] == text[length - 1 - after])
        ++after;
    *start = common;
    const char* brought = text + common;
    std::size_t broughtLength = static_cast<std::size_t>(length - common - after);
    if (recordField(id).kind == FieldKind::Number)
        return broughtLength == 0 || numberFieldTakesPaste(brought, broughtLength);
    std::size_t line = 0;
    return static_cast<std::size_t>(length) <= recordField(NameField).width &&
           nameFieldTakesPaste(brought, broughtLength, &line) && line == broughtLength;
}

enum class Clipboard { NoText, Unspellable, Text };

// The clipboard's text in the ANSI code page, in `text` (freed with freeText). Read as UTF-16,
// which Windows offers for every text, so that a character the code page cannot spell is
// refused rather than taken as the '?' that Windows would put in its place.
Clipboard clipboardText(HWND owner, char** text, int* length) {
    *text = nullptr;
    *length = 0;
    if (!OpenClipboard(owner)) return Clipboard::NoText;
    Clipboard found = Clipboard::NoText;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* wide = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (wide) {
        found = Clipboard::Unspellable;
        int size = ansiFromWide(wide, nullptr, 0);
        if (size > 0 && (*text = allocateText(static_cast<std::size_t>(size)))) {
            ansiFromWide(wide, *text, size);
            *length = size - 1;
            found = Clipboard::Text;
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return found;
}

// Puts `text` in place of the selection only when the field then shows all of it, as typing
// would, and says whether it did. Whether text fits is the control's own measure (its font,
// its margins), so the text is put in and, when the control cut it, the field is given back.
bool replaceSelectionWhole(HWND field, const char* text, int length) {
    DWORD start = 0, end = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    int before = textLength(field);
    int expected = before - static_cast<int>(end - start) + length;
    // Every character is at least a pixel wide: a longer text cannot fit, and is refused without
    // making the control measure it one character at a time.
    RECT shown;
    SendMessageA(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    if (expected > shown.right - shown.left) return false;
    char* kept = allocateText(static_cast<std::size_t>(before) + 1);
    if (!kept) return false;
    GetWindowTextA(field, kept, before + 1);
    SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    bool whole = textLength(field) == expected;
    if (!whole) {
        SetWindowTextA(field, kept);
        SendMessageA(field, EM_SETSEL, start, end);
    }
    freeText(kept);
    return whole;
}

// A number field takes a paste of digits that it shows whole; the name field takes a paste up
// to its first line break, without any other control character. Anything else is refused, as
// a typed letter is, and leaves the field as it was.
void paste(HWND field) {
    char* text;
    int length;
    Clipboard found = clipboardText(field, &text, &length);
    if (found == Clipboard::NoText) return;
    bool taken = false;
    if (found == Clipboard::Text) {
        std::size_t line = 0;
        if (isNumberField(field)) {
            taken = numberFieldTakesPaste(text, static_cast<std::size_t>(length)) &&
                    replaceSelectionWhole(field, text, length);
        } else if (nameFieldTakesPaste(text, static_cast<std::size_t>(length), &line)) {
            text[line] = '\0';
            SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
            taken = true;
        }
    }
    freeText(text);
    if (!taken) refuse();
}

// Steps a number field on WM_VSCROLL and holds pastes (and the name field's typed control
// characters) to what typing takes; hands every other message to the edit class.
LRESULT CALLBACK editFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    const Win32Form& form = formOf(field);
    if (message == WM_PASTE) {
        paste(field);
        return 0;
    }
    // ES_NUMBER keeps all but digits out of a number field; the name field needs the same for
    // control characters, which some editions of the edit control would insert.
    if (message == WM_CHAR && wParam <= 0xFF &&
        isControlCharacter(static_cast<unsigned char>(wParam)) && !isEditingKey(wParam) &&
        !isNumberField(field)) {
        refuse();
        return 0;
    }
    if (message == WM_VSCROLL) {
        int id = fieldIdOf(form, field);
        int digits = id < 0 ? 0 : recordField(id).digits;
        char text[decimalTextSize];
        GetWindowTextA(field, text, static_cast<int>(steppingTextSize(digits)));
        SetWindowTextA(field, steppedNumberText(text, digits, numberStepOf(wParam), text));
    }
    return CallWindowProcA(form.previousEditProc, field, message, wParam, lParam);
}

// An edit field of `form`, whose procedure becomes editFieldProc. `numeric` fields take only
// digits and carry the stepping arrows; the other is the name field.
HWND createEditField(Win32Form& form, HWND parent, const ControlBox& box, bool numeric) {
    HWND field =
        CreateWindowExA(0, "edit", nullptr, numeric ? numberFieldStyle : nameFieldStyle, box.x,
                        box.y, box.width, box.height, parent, nullptr, instanceOf(parent), nullptr);
    // Before the first message that editFieldProc sees.
    SetWindowLongPtrA(field, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
    // All edit fields share one class procedure, so one saved value serves them all.
    form.previousEditProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editFieldProc)));
    return field;
}

// A drop-down list holding `count` strings of `list`, in order, none selected; its height takes
// in the list dropped down.
HWND createChoiceField(HWND parent, const ControlBox& box, int count, const char* list) {
    HWND field = CreateWindowExA(0, "combobox", nullptr, choiceFieldStyle, box.x, box.y, box.width,
                                 box.height, parent, nullptr, instanceOf(parent), nullptr);
    StringList entry = list;
    for (int i = 0; i < count; ++i, entry = nextString(entry))
        SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    return field;
}

}  // namespace

int ansiFromWide(const wchar_t* wide, char* ansi, int size) {
    // UTF-8 as the code page takes no best-fit flag and reports no default character.
    bool utf8 = GetACP() == CP_UTF8;
    BOOL lossy = FALSE;
    int taken = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                    wide, -1, ansi, size, nullptr, utf8 ? nullptr : &lossy);
    return lossy ? 0 : taken;
}

namespace {

// A field of the form is its control's window.
HWND controlOf(FormField* field) {
    return reinterpret_cast<HWND>(field);
}

// The text the form puts in is what the field has taken.
void setFieldText(FormField* field, const char* text) {
    HWND control = controlOf(field);
    Win32Form& form = formOf(control);
    putFieldText(form, control, text);
    int id = fieldIdOf(form, control);
    int length = 0;
    char* shown = id < 0 ? nullptr : fieldText(control, &length);
    if (shown) noteTaken(form, id, shown, length);
}

// The length first, then no more of the text than the buffer takes: WM_GETTEXT copies at most
// size - 1 characters and a NUL.
std::size_t getFieldText(FormField* field, char* text, std::size_t size) {
    LRESULT length = SendMessageA(controlOf(field), WM_GETTEXTLENGTH, 0, 0);
    if (size > 0) {
        std::size_t asked = static_cast<std::size_t>(length) + 1;
        SendMessageA(controlOf(field), WM_GETTEXT, asked < size ? asked : size,
                     reinterpret_cast<LPARAM>(text));
    }
    return static_cast<std::size_t>(length);
}

void selectFieldEntry(FormField* field, int index) {
    // An index outside the list clears the selection, whatever the control would make of it.
    LRESULT count = SendMessageA(controlOf(field), CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) index = -1;
    SendMessageA(controlOf(field), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int selectedFieldEntry(FormField* field) {
    LRESULT selected = SendMessageA(controlOf(field), CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

const FormOperations controlOperations = {setFieldText, getFieldText, selectFieldEntry,
                                          selectedFieldEntry};

}  // namespace

int windowDpi(HWND window) {
    auto getDpiForWindow = user32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
    if (dpi > 0) return static_cast<int>(dpi);
    HDC deviceContext = GetDC(window);
    int screen = GetDeviceCaps(deviceContext, LOGPIXELSY);
    ReleaseDC(window, deviceContext);
    return screen > 0 ? screen : layoutDpi;
}

int screenDpi() {
    return windowDpi(nullptr);
}

SIZE editorWindowSize(DWORD style, DWORD exStyle, int dpi) {
    // A top-level window that is neither a pop-up nor a child always has its caption.
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION;
    RECT at96 = nonClientArea(style, exStyle, layoutDpi);
    RECT atDpi = nonClientArea(style, exStyle, dpi);
    int clientWidth = windowWidth - (at96.right - at96.left);
    int clientHeight = windowHeight - (at96.bottom - at96.top);
    return {scaledToDpi(clientWidth, dpi) + atDpi.right - atDpi.left,
            scaledToDpi(clientHeight, dpi) + atDpi.bottom - atDpi.top};
}

void buildForm(Win32Form& form, HWND parent) {
    form.character.operations = &controlOperations;
    form.dpi = windowDpi(parent);
    form.font = fontForDpi(form.dpi, &form.ownsFont);
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& recorded = recordField(id);
        ControlBox box = scaledControlBox(id, form.dpi);
        HWND handle = recorded.kind == FieldKind::Choice
                          ? createChoiceField(parent, box, recorded.entryCount, recorded.entries)
                          : createEditField(form, parent, box, recorded.kind == FieldKind::Number);
        form.character.fields[id] = reinterpret_cast<FormField*>(handle);
        SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    }
    // Typing stops at what the record can hold; the load walk never sets more.
    SendMessageA(controlOf(form.character.fields[NameField]), EM_LIMITTEXT,
                 recordField(NameField).width, 0);
}

void placeForm(Win32Form& form, HWND parent, int dpi) {
    HFONT oldFont = form.font;
    bool ownedOldFont = form.ownsFont;
    form.dpi = dpi;
    form.font = fontForDpi(dpi, &form.ownsFont);
    for (int id = 0; id < FieldCount; ++id) {
        HWND control = controlOf(form.character.fields[id]);
        ControlBox box = scaledControlBox(id, dpi);
        SetWindowPos(control, nullptr, box.x, box.y, box.width, box.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), TRUE);
    }
    if (ownedOldFont && oldFont != form.font) DeleteObject(oldFont);
    InvalidateRect(parent, nullptr, TRUE);
}

void releaseForm(Win32Form& form) {
    if (form.ownsFont) DeleteObject(form.font);
    form.font = nullptr;
    form.ownsFont = false;
}

void paintForm(const Win32Form& form, HWND window) {
    PAINTSTRUCT paint;
    HDC deviceContext = BeginPaint(window, &paint);
    HGDIOBJ previousFont = form.font ? SelectObject(deviceContext, form.font) : nullptr;
    LabelPainting painting = {deviceContext, form.dpi > 0 ? form.dpi : layoutDpi};
    drawFormLabels(TextPainter{drawWithTextOut, &painting});
    if (previousFont) SelectObject(deviceContext, previousFont);
    EndPaint(window, &paint);
}

// A refused change is put back as it was taken, the caret where the change began, with the beep
// of a refused key.
void holdFieldToItsRules(Win32Form& form, HWND control) {
    int id = fieldIdOf(form, control);
    if (id < 0 || recordField(id).kind == FieldKind::Choice || form.puttingFieldText) return;
    int length = 0;
    char* text = fieldText(control, &length);
    if (!text) return;
    const TakenText& last = form.takenTexts[id];
    int start = 0;
    if (takesChange(id, last, text, length, &start)) {
        noteTaken(form, id, text, length);
        return;
    }
    freeText(text);
    putFieldText(form, control, last.text ? last.text : "");
    SendMessageA(control, EM_SETSEL, static_cast<WPARAM>(start), start);
    refuse();
}
