// The character form in FLTK: the 22 controls of the shared control table as widgets, placed at
// the table's coordinates relative to the form's origin, and the labels painted beside them.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>

#include "fields/form_fields.h"
#include "form/form_layout.h"
#include "form/number_stepping.h"
#include "text/code_page.h"

class Fl_Box;
class Fl_Input;
class Fl_Choice;

// The text fields hold UTF-8, as FLTK does; the field operations convert it from and to the
// record's code page (text/code_page.h), and the fields take only text that the code page
// can hold.

// One field of the form. `control` is the widget at the table's place and of the table's width:
// the input itself for the name, a group of input and arrows for a number, the drop-down for a
// list.
class FormArea;

struct FltkField {
    const FormArea* form;  // whose code page the text is converted in
    FieldKind kind;
    Fl_Widget* control;
    Fl_Input* input;                               // text fields; nullptr for lists
    Fl_Choice* choice;                             // lists; nullptr for text fields
    Fl_Menu_Item entries[longestListCount() + 1];  // a list's entries and the closing empty item
};

// Labels, headings and field texts: small enough that every label fits before its control.
constexpr Fl_Font formFont = FL_HELVETICA;
constexpr Fl_Fontsize formFontSize = 12;
// FLTK's drop-down pops its list up itself, so the closed field is only a text line high.
constexpr int choiceClosedHeight = editFieldHeight;
// Where a label drawn at the form's (x, y) with its top-left corner lands, in window pixels.
struct LabelBox {
    int x, y, width, height;
};
LabelBox formLabelBox(int originX, int originY, int x, int y, const char* text, int length);

// The form's operations on one of its fields, as the walks call them.
void setFieldText(FltkField* field, const char* text);
std::size_t getFieldText(FltkField* field, char* text, std::size_t size);
void selectFieldEntry(FltkField* field, int index);
int selectedFieldEntry(FltkField* field);
extern const FormOperations fltkFormOperations;

// Runs the arrow arithmetic on a number field of `digits` digits as a click on one of its arrows:
// the step, then the rewrite without a step that ends every click.
void clickNumberArrow(FltkField* field, int digits, NumberStep step);

// The form: a group whose top-left corner is the tables' (0, 0). Builds its 22 controls in
// table order when constructed and paints the labels in draw().
class FormArea : public Fl_Group {
  public:
    FormArea(int x, int y, int width, int height);
    const CharacterForm& form() const { return form_; }
    // The code page of the name, 1252 until another is given.
    const CodePage& codePage() const { return *codePage_; }
    void useCodePage(const CodePage& codePage) { codePage_ = &codePage; }
    FltkField& field(FieldId id) { return fields_[id]; }

    // Shows why a text was not taken under the form; an empty text hides the hint.
    void showRefusalHint(const char* text);
    const char* refusalHint() const;

  protected:
    void draw() override;
    int handle(int event) override;

  private:
    FltkField fields_[FieldCount];
    CharacterForm form_;
    const CodePage* codePage_;
    Fl_Box* refusalHint_;
};
