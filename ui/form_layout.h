// The character form, whatever draws it: where each of the 22 controls sits, what its lists
// hold, and where the labels and headings are painted. Every pixel value of the form is here.
#pragma once

#include "binding/form_fields.h"

// Strings laid end to end, each NUL-terminated, taken in order; the count is kept beside.
using StringList = const char*;
inline StringList nextString(StringList at) {
    while (*at != '\0') ++at;
    return at + 1;
}

extern const char levelList[];
extern const char weaponRankList[];
extern const char magicRankList[];
constexpr int levelListCount = 12;
constexpr int rankListCount = 10;  // both rank lists

struct LayoutGroup {
    int x, y;
    int columnStep, rowStep;
};

constexpr LayoutGroup vitalsGroup = {10, 1, 50, 30};
constexpr LayoutGroup attributesGroup = {10, 240, 148, 30};
constexpr LayoutGroup weaponGroup = {330, 30, 90, 30};
constexpr LayoutGroup magicGroup = {330, 210, 90, 30};

enum class ControlKind {
    Name,    // single-line text
    Number,  // digits only, right-aligned, with up and down arrows
    Choice,  // drop-down list, unsorted
};

constexpr int editFieldHeight = 20;
constexpr int choiceFieldHeight = 120;  // the closed field and its dropped-down list together
constexpr int nameFieldMaxLength = 30;

struct FormControl {
    ControlKind kind;
    int x, y, width;
    StringList entries;  // lists only
    int entryCount;
};

// Indexed by FieldId, which is also the order of creation.
extern const FormControl formControls[FieldCount];

inline int controlHeight(const FormControl& control) {
    return control.kind == ControlKind::Choice ? choiceFieldHeight : editFieldHeight;
}

// Draws one text with its top-left corner at (x, y); each front-end supplies one.
struct TextPainter {
    void (*drawText)(void* context, int x, int y, const char* text, int length);
    void* context;
};

// Draws rows x columns labels column by column, each 2 pixels below the top of its row.
void drawLabelGrid(const TextPainter& painter, int x, int y, int columnStep, int rowStep, int rows,
                   int columns, StringList labels);
// Centres a heading of 8-pixel characters over a group, 27 pixels above it.
void drawGroupHeading(const TextPainter& painter, int x, int y, int width, const char* text);
// Draws every label and heading of the form, in a fixed order.
void drawFormLabels(const TextPainter& painter);
