#include "fltk/fltk_form.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fields/decimal.h"
#include "form/field_input.h"
#include "form/number_stepping.h"
#include "text/code_page.h"
#include "text/shown_text.h"

namespace {

// Says under the form why a text was not taken, with the error beep.
void refuse(FormArea* form, const char* reason) {
    char hint[192];
    describeNotTaken(reason, hint, sizeof hint);
    form->showRefusalHint(hint);
    fl_beep(FL_BEEP_ERROR);
}

// A text field that takes only characters of the record's code page: a typed or pasted text
// holding any other is not taken at all, and the form's hint says why.
class CodePageInput : public Fl_Input {
  public:
    CodePageInput(int x, int y, int width, int height, FormArea* form)
        : Fl_Input(x, y, width, height), form_(form) {}

    int handle(int event) override {
        if (event != FL_KEYBOARD && event != FL_PASTE) return Fl_Input::handle(event);
        // A key that types nothing (Alt itself, Alt+F, Ctrl+S, an arrow) leaves the hint.
        if (event == FL_KEYBOARD &&
            (Fl::event_length() == 0 || (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))))
            return Fl_Input::handle(event);
        // What a person types or pastes: a stand-in of an undefined byte is not a character.
        CodePageText converted =
            utf8ToCodePage(form_->codePage(), TextSource::Given, Fl::event_text(),
                           static_cast<std::size_t>(Fl::event_length()), nullptr, 0);
        if (converted.refusal == TextRefusal::NotRefused) {
            form_->showRefusalHint("");
            return Fl_Input::handle(event);
        }
        char reason[128];
        describeRefusal(converted, reason, sizeof reason);
        refuse(form_, reason);
        return 1;
    }

  protected:
    FormArea* form_;
};

// The name: no control character, which the game cannot show. A key that FLTK treats as an
// editing key (BackSpace, Tab, Return) brings one control character and inserts nothing, so
// only a longer typed text (an input method's) is looked at; a paste is cut at its first line
// break, as the core says.
class NameInput : public CodePageInput {
  public:
    NameInput(int x, int y, int width, int height, FormArea* form)
        : CodePageInput(x, y, width, height, form) {}

    int handle(int event) override {
        if (event == FL_KEYBOARD && Fl::event_length() > 1) {
            std::size_t taken = 0;
            if (!nameFieldTakesPaste(Fl::event_text(), Fl::event_length(), &taken) ||
                taken < static_cast<std::size_t>(Fl::event_length()))
                return refuseControlCharacter();
        }
        if (event != FL_PASTE) return CodePageInput::handle(event);
        std::size_t taken = 0;
        if (!nameFieldTakesPaste(Fl::event_text(), Fl::event_length(), &taken))
            return refuseControlCharacter();
        // Fl_Input pastes event_length() bytes of the event's text: the line is what it sees.
        int whole = Fl::event_length();
        Fl::e_length = static_cast<int>(taken);
        int handled = CodePageInput::handle(event);
        Fl::e_length = whole;
        return handled;
    }

  private:
    int refuseControlCharacter() {
        char reason[64];
        describeControlCharacterRefusal(
            Fl::event_text(), static_cast<std::size_t>(Fl::event_length()), reason, sizeof reason);
        refuse(form_, reason);
        return 1;
    }
};

// A number field's text: only digits, typed or pasted, and only as many as the field shows;
// the text sits at the right edge.
class NumberInput : public CodePageInput {
  public:
    NumberInput(int x, int y, int width, int height, FormArea* form)
        : CodePageInput(x, y, width, height, form) {}

    int handle(int event) override {
        if (event == FL_KEYBOARD && refusesKey()) return 1;
        if (event == FL_PASTE && refusesPaste()) return 1;
        if (event != FL_PUSH && event != FL_DRAG && event != FL_RELEASE)
            return CodePageInput::handle(event);
        // The text is drawn shifted to the right; the pointer is taken with the same shift.
        // A middle click asks for the selection, which comes back as FL_PASTE.
        int shift = textShift();
        Fl::e_x -= shift;
        int handled = Fl_Input::handle(event);
        Fl::e_x += shift;
        return handled;
    }

  protected:
    void draw() override {
        Fl_Boxtype frame = box();
        // The text moves whenever it grows or shrinks, so every change redraws all of it.
        clear_damage(FL_DAMAGE_ALL);
        draw_box(frame, color());
        int shift = textShift();
        drawtext(x() + Fl::box_dx(frame) + shift, y() + Fl::box_dy(frame),
                 w() - Fl::box_dw(frame) - shift, h() - Fl::box_dh(frame));
    }

  private:
    static constexpr int cursorRoom = 6;  // right of the text, for the cursor

    // Typed printable characters are refused unless they are digits and the text still fits
    // the field's visible width, as in a Windows number field without horizontal scrolling.
    // Editing keys and shortcuts (paste among them) pass.
    bool refusesKey() {
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
        if (Fl::event_length() == 0) return false;
        const char* typed = Fl::event_text();
        if (isControlCharacter(static_cast<unsigned char>(typed[0]))) return false;
        return refusesText(typed, Fl::event_length());
    }

    // A paste is held to what typing its digits would take.
    bool refusesPaste() { return refusesText(Fl::event_text(), Fl::event_length()); }

    bool refusesText(const char* text, int length) {
        if (!numberFieldTakesPaste(text, static_cast<std::size_t>(length))) {
            refuse(form_, digitsOnlyReason);
            return true;
        }
        if (!fitsWith(text, length)) {
            refuse(form_, noMoreDigitsReason);
            return true;
        }
        return false;
    }

    // Whether the text, with the selection replaced by `inserted`, fits the visible width.
    bool fitsWith(const char* inserted, int insertedLength) {
        int from = std::min(position(), mark());
        int to = std::max(position(), mark());
        char text[decimalTextSize];
        int length = size() - (to - from) + insertedLength;
        if (length >= static_cast<int>(sizeof text)) return false;
        std::memcpy(text, value(), static_cast<std::size_t>(from));
        std::memcpy(text + from, inserted, static_cast<std::size_t>(insertedLength));
        std::memcpy(text + from + insertedLength, value() + to,
                    static_cast<std::size_t>(size() - to));
        fl_font(textfont(), textsize());
        return fl_width(text, length) + cursorRoom <= w() - Fl::box_dw(box());
    }

    // How far right the text starts so that it ends at the field's right edge; 0 once it fills
    // the field, which then scrolls as a left-aligned input does.
    int textShift() {
        int room = w() - Fl::box_dw(box());
        fl_font(textfont(), textsize());
        int textWidth = static_cast<int>(fl_width(value(), size())) + cursorRoom;
        return textWidth < room ? room - textWidth : 0;
    }
};

// One arrow of a number field. It never takes the keyboard focus, as a scroll bar's arrow.
class ArrowButton : public Fl_Button {
  public:
    ArrowButton(int x, int y, int width, int height, const char* symbol, FltkField* field,
                int digits, NumberStep step)
        : Fl_Button(x, y, width, height, symbol), field_(field), digits_(digits), step_(step) {
        labelsize(7);
        clear_visible_focus();
        callback(onClick, this);
    }

  private:
    static void onClick(Fl_Widget*, void* data) {
        auto* arrow = static_cast<ArrowButton*>(data);
        clickNumberArrow(arrow->field_, arrow->digits_, arrow->step_);
    }
    FltkField* field_;
    int digits_;
    NumberStep step_;
};

Fl_Input* createTextInput(Fl_Input* input) {
    input->textfont(formFont);
    input->textsize(formFontSize);
    return input;
}

void createNameField(FltkField& field, int x, int y, int width, FormArea* form) {
    field.input = createTextInput(new NameInput(x, y, width, editFieldHeight, form));
    field.input->maximum_size(static_cast<int>(recordField(NameField).width));
    field.control = field.input;
}

void createNumberField(FltkField& field, int x, int y, int width, int digits, FormArea* form) {
    auto* group = new Fl_Group(x, y, width, editFieldHeight);
    int arrowX = x + width - numberArrowWidth;
    int arrowHeight = editFieldHeight / 2;
    field.input =
        createTextInput(new NumberInput(x, y, width - numberArrowWidth, editFieldHeight, form));
    new ArrowButton(arrowX, y, numberArrowWidth, arrowHeight, "@8>", &field, digits,
                    NumberStep::Up);
    new ArrowButton(arrowX, y + arrowHeight, numberArrowWidth, editFieldHeight - arrowHeight, "@2>",
                    &field, digits, NumberStep::Down);
    group->end();
    group->resizable(nullptr);
    field.control = group;
}

// The list's entries, in the order of the shared list; nothing selected.
void createChoiceField(FltkField& field, int x, int y, int width, StringList entries,
                       int entryCount) {
    StringList entry = entries;
    for (int i = 0; i < entryCount; ++i, entry = nextString(entry))
        field.entries[i] = Fl_Menu_Item{entry, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
    field.entries[entryCount] = Fl_Menu_Item{nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
    field.choice = new Fl_Choice(x, y, width, choiceClosedHeight);
    field.choice->textfont(formFont);
    field.choice->textsize(formFontSize);
    field.choice->menu(field.entries);
    field.choice->value(-1);
    field.control = field.choice;
}

struct FormOrigin {
    int x, y;
};

void drawLabel(void* context, int x, int y, const char* text, int length) {
    const auto* origin = static_cast<const FormOrigin*>(context);
    LabelBox box = formLabelBox(origin->x, origin->y, x, y, text, length);
    fl_draw(text, length, box.x, box.y + fl_height() - fl_descent());
}

}  // namespace

LabelBox formLabelBox(int originX, int originY, int x, int y, const char* text, int length) {
    fl_font(formFont, formFontSize);
    return LabelBox{originX + x, originY + y, static_cast<int>(fl_width(text, length) + 0.5),
                    fl_height()};
}

void clickNumberArrow(FltkField* field, int digits, NumberStep step) {
    char text[decimalTextSize];
    for (NumberStep each : {step, NumberStep::Rewrite})
        field->input->value(steppedNumberText(field->input->value(), digits, each, text));
}

FormArea::FormArea(int x, int y, int width, int height) : Fl_Group(x, y, width, height) {
    box(FL_FLAT_BOX);
    form_.operations = &fltkFormOperations;
    codePage_ = findCodePage(fallbackCodePage);
    for (int id = 0; id < FieldCount; ++id) {
        const FormControl& control = formControls[id];
        const RecordField& recorded = recordField(id);
        FltkField& field = fields_[id];
        field = FltkField{this, recorded.kind, nullptr, nullptr, nullptr, {}};
        int fieldX = x + control.x;
        int fieldY = y + control.y;
        switch (recorded.kind) {
            case FieldKind::Name:
                createNameField(field, fieldX, fieldY, control.width, this);
                break;
            case FieldKind::Number:
                createNumberField(field, fieldX, fieldY, control.width, recorded.digits, this);
                break;
            case FieldKind::Choice:
                createChoiceField(field, fieldX, fieldY, control.width, recorded.entries,
                                  recorded.entryCount);
                break;
        }
        form_.fields[id] = reinterpret_cast<FormField*>(&field);
    }
    refusalHint_ =
        new Fl_Box(x + refusalHintX, y + refusalHintY, width - 2 * refusalHintX, editFieldHeight);
    refusalHint_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    refusalHint_->labelfont(formFont);
    refusalHint_->labelsize(formFontSize);
    refusalHint_->labelcolor(FL_RED);
    end();
    resizable(nullptr);
}

void FormArea::showRefusalHint(const char* text) {
    if (std::strcmp(refusalHint(), text) == 0) return;
    refusalHint_->copy_label(text);
    // The hint has no box of its own: the form paints beneath it again.
    damage(FL_DAMAGE_ALL);
}

const char* FormArea::refusalHint() const {
    return refusalHint_->label() ? refusalHint_->label() : "";
}

// Tab goes round the fields as in a dialog: past the last to the first, and Shift+Tab past the
// first to the last. FLTK's own navigation stops at the form's edge, since the form is the only
// part of the window that takes the keyboard.
int FormArea::handle(int event) {
    if (Fl_Group::handle(event)) return 1;
    if (event != FL_KEYBOARD || Fl::event_key() != FL_Tab ||
        Fl::event_state(FL_CTRL | FL_ALT | FL_META))
        return 0;
    const bool back = Fl::event_state(FL_SHIFT) != 0;
    for (int i = 0; i < FieldCount; ++i)
        if (fields_[back ? FieldCount - 1 - i : i].control->take_focus()) return 1;
    return 0;
}

void FormArea::draw() {
    // Labels are painted only with the whole form: painting antialiased text twice over itself
    // would darken it.
    bool whole = (damage() & ~FL_DAMAGE_CHILD) != 0;
    Fl_Group::draw();
    if (!whole) return;
    fl_font(formFont, formFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    FormOrigin origin{x(), y()};
    drawFormLabels(TextPainter{drawLabel, &origin});
}

// The four field operations, on FLTK widgets. Texts cross between the record's code page and
// the widgets' UTF-8 here. A field holds the loaded text and what was taken as typed, so it is
// read back as stored text: a loaded name's stand-ins become their bytes again.

void setFieldText(FltkField* field, const char* text) {
    char utf8[3 * 64 + 1];  // the walks' texts: a name of 30 bytes, numbers of at most 21
    codePageToUtf8(field->form->codePage(), text, std::strlen(text), utf8, sizeof utf8);
    field->input->value(utf8);
}

std::size_t getFieldText(FltkField* field, char* text, std::size_t size) {
    const Fl_Input* input = field->input;
    return utf8ToCodePage(field->form->codePage(), TextSource::Stored, input->value(),
                          static_cast<std::size_t>(input->size()), text, size)
        .length;
}

void selectFieldEntry(FltkField* field, int index) {
    int entryCount = field->choice->size() - 1;  // size() counts the closing empty item
    if (index < 0 || index >= entryCount)
        field->choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
    else
        field->choice->value(index);
}

int selectedFieldEntry(FltkField* field) {
    return field->choice->value();
}

namespace {

FltkField* fltkField(FormField* field) {
    return reinterpret_cast<FltkField*>(field);
}

}  // namespace

const FormOperations fltkFormOperations = {
    [](FormField* field, const char* text) { setFieldText(fltkField(field), text); },
    [](FormField* field, char* text, std::size_t size) {
        return getFieldText(fltkField(field), text, size);
    },
    [](FormField* field, int index) { selectFieldEntry(fltkField(field), index); },
    [](FormField* field) { return selectedFieldEntry(fltkField(field)); },
};
