// The form's controls and the four field operations, through the ordinary control messages.
// Where each control sits, what the lists hold and where the labels go come from ui/.
#include "ui/win32/win32_form.h"

#include "binding/decimal.h"
#include "ui/form_layout.h"
#include "ui/number_stepping.h"

CharacterForm characterForm;
WNDPROC previousEditProc;

namespace {

FormField formFields[FieldCount];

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

void drawWithTextOut(void* context, int x, int y, const char* text, int length) {
    TextOutA(static_cast<HDC>(context), x, y, text, length);
}

}  // namespace

HWND createEditField(HWND parent, int x, int y, int width, bool numeric) {
    HWND field =
        CreateWindowExA(0, "edit", nullptr, numeric ? numberFieldStyle : nameFieldStyle, x, y,
                        width, editFieldHeight, parent, nullptr, instanceOf(parent), nullptr);
    // All edit fields share one class procedure, so one saved value serves them all.
    previousEditProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(numberFieldProc)));
    return field;
}

HWND createChoiceField(HWND parent, int x, int y, int width, int count, const char* list) {
    HWND field = CreateWindowExA(0, "combobox", nullptr, choiceFieldStyle, x, y, width,
                                 choiceFieldHeight, parent, nullptr, instanceOf(parent), nullptr);
    StringList entry = list;
    for (int i = 0; i < count; ++i, entry = nextString(entry))
        SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    return field;
}

void buildForm(HWND parent) {
    for (int id = 0; id < FieldCount; ++id) {
        const FormControl& control = formControls[id];
        const RecordField& recorded = recordField(id);
        HWND handle = recorded.kind == FieldKind::Choice
                          ? createChoiceField(parent, control.x, control.y, control.width,
                                              recorded.entryCount, recorded.entries)
                          : createEditField(parent, control.x, control.y, control.width,
                                            recorded.kind == FieldKind::Number);
        formFields[id].handle = handle;
        characterForm.fields[id] = &formFields[id];
    }
    // Typing stops at what the record can hold; the load walk never sets more.
    SendMessageA(formFields[NameField].handle, EM_LIMITTEXT, recordField(NameField).width, 0);
}

void paintForm(HWND window) {
    PAINTSTRUCT paint;
    HDC deviceContext = BeginPaint(window, &paint);
    drawFormLabels(TextPainter{drawWithTextOut, deviceContext});
    EndPaint(window, &paint);
}

LRESULT CALLBACK numberFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        RECT outer;
        GetWindowRect(field, &outer);
        int width = outer.right - outer.left;
        GetWindowTextA(field, scratchText, static_cast<int>(steppingTextSize(width)));
        SetWindowTextA(field, steppedNumberText(scratchText, width, numberStepOf(wParam)));
    }
    return CallWindowProcA(previousEditProc, field, message, wParam, lParam);
}

void setFieldText(FormField* field, const char* text) {
    SendMessageA(field->handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

std::size_t getFieldTextLength(FormField* field) {
    return static_cast<std::size_t>(SendMessageA(field->handle, WM_GETTEXTLENGTH, 0, 0));
}

void getFieldText(FormField* field, char* text, std::size_t size) {
    if (size == 0) return;
    // WM_GETTEXT copies at most size - 1 characters and a NUL.
    SendMessageA(field->handle, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text));
}

void selectFieldEntry(FormField* field, int index) {
    // An index outside the list clears the selection, whatever the control would make of it.
    LRESULT count = SendMessageA(field->handle, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) index = -1;
    SendMessageA(field->handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int selectedFieldEntry(FormField* field) {
    LRESULT selected = SendMessageA(field->handle, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}
