// The character form, whatever draws it: where each of the 22 controls sits and where the labels
// and headings are painted. Every pixel value of the form is here; what each field is, its list
// and its label come from the field table.
#pragma once

#include <cstdint>

#include "fields/form_fields.h"
#include "fields/record_fields.h"

struct LayoutGroup {
    int x, y;
    int columnStep, rowStep;
};

constexpr LayoutGroup vitalsGroup = {10, 1, 50, 30};
constexpr LayoutGroup attributesGroup = {10, 240, 148, 30};
constexpr LayoutGroup weaponGroup = {330, 30, 90, 30};
constexpr LayoutGroup magicGroup = {330, 210, 90, 30};

constexpr int editFieldHeight = 20;
// The up and down arrows that the windows that draw their own put at a number field's right edge.
constexpr int numberArrowWidth = 14;
// Where a window that says why a typed or pasted text was not taken says it: under the form.
constexpr int refusalHintX = vitalsGroup.x;
constexpr int refusalHintY = 330;
constexpr int choiceFieldHeight = 120;  // the closed field and its dropped-down list together

// A field's control (its kind is the field's: a name, a number or a list) and its label. The
// label is the field's own, with a colon; the second value of a pair has a slash instead.
// Each number is kept in 16 bits, as the Windows program carries the table.
struct FormControl {
    std::int16_t x, y, width;
    std::int16_t labelX, labelY;  // the label's top-left corner
    // Every member is given: a table with a row missing does not compile, nor one with a number
    // that 16 bits do not hold.
    constexpr FormControl(int x, int y, int width, int labelX, int labelY)
        : x(pixels(x)),
          y(pixels(y)),
          width(pixels(width)),
          labelX(pixels(labelX)),
          labelY(pixels(labelY)) {}

  private:
    // Not constexpr: a number out of range calls it, and the table does not compile.
    static void pixelsOutOfRange() {}
    static constexpr std::int16_t pixels(int value) {
        return value >= -0x8000 && value <= 0x7FFF ? static_cast<std::int16_t>(value)
                                                   : (pixelsOutOfRange(), std::int16_t{0});
    }
};

// Indexed by FieldId, which is also the order of creation.
extern const FormControl formControls[FieldCount];

// A name or number field is a text line; a list's height holds its dropped-down entries too.
constexpr int controlHeight(FieldKind kind) {
    return kind == FieldKind::Choice ? choiceFieldHeight : editFieldHeight;
}

// A control's box at `dpi` (form/dpi_scaling.h): its edges are scaled, not its width and height,
// so that controls apart at 96 DPI stay apart at any other, and at 96 it is the table's own.
struct ControlBox {
    int x, y, width, height;
};
ControlBox scaledControlBox(int id, int dpi);

// The height of the form's text at 96 DPI: the Windows system font's, which the layout was drawn
// around (8-pixel digits in 20-pixel fields). A window at another DPI scales it.
constexpr int formTextHeight = 16;

// Draws one text with its top-left corner at (x, y); each front-end supplies one.
struct TextPainter {
    void (*drawText)(void* context, int x, int y, const char* text, int length);
    void* context;
};

// Centres a heading of 8-pixel characters over a group, 27 pixels above it.
void drawGroupHeading(const TextPainter& painter, int x, int y, int width, const char* text);
// Draws every label and heading of the form, in a fixed order.
void drawFormLabels(const TextPainter& painter);
