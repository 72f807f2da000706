#include "form/form_layout.h"

#include <cstring>

#include "form/dpi_scaling.h"

namespace {

constexpr LayoutGroup vitals = vitalsGroup;
constexpr LayoutGroup attributes = attributesGroup;

// Vitals: the name a line below its label; the numbers two columns in, one row below the name,
// with the second value of a pair past the slash.
constexpr int vitalsLineHeight = 20;
constexpr int nameY = vitals.y + vitalsLineHeight;
constexpr int vitalsX = vitals.x + 2 * vitals.columnStep;
constexpr int vitalsY = nameY + vitals.rowStep;
constexpr int slashX = vitals.x + 160;
constexpr int pairSecondX = vitalsX + vitals.columnStep + 20;
// Attributes: two columns, the first 80 pixels in from its labels.
constexpr int attributesX = attributes.x + 80;
constexpr int attributesX2 = attributesX + attributes.columnStep;
// Weapon and magic ranks: one column, one step in from the labels.
constexpr int weaponX = weaponGroup.x + weaponGroup.columnStep;
constexpr int magicX = magicGroup.x + magicGroup.columnStep;

constexpr int row(const LayoutGroup& group, int firstY, int index) {
    return firstY + index * group.rowStep;
}
constexpr int vitalsRow(int index) {
    return row(vitals, vitalsY, index);
}
constexpr int attributesRow(int index) {
    return row(attributes, attributes.y, index);
}
constexpr int weaponRow(int index) {
    return row(weaponGroup, weaponGroup.y, index);
}
constexpr int magicRow(int index) {
    return row(magicGroup, magicGroup.y, index);
}

// Each label sits at its row's top, 2 pixels down; the name's stands above its field.
constexpr int labelDrop = 2;
constexpr FormControl labelled(int x, int y, int width, int labelX) {
    return FormControl(x, y, width, labelX, y + labelDrop);
}
// The second value of a pair: its slash sits on the pair's row, without the drop.
constexpr FormControl pairSecond(int y) {
    return FormControl(pairSecondX, y, 56, slashX, y);
}

}  // namespace

// clang-format off
extern constexpr FormControl formControls[FieldCount] = {
    FormControl(vitals.x, nameY, 180, vitals.x, vitals.y),
    labelled(vitalsX, vitalsRow(0), 56, vitals.x),
    pairSecond(vitalsRow(0)),
    labelled(vitalsX, vitalsRow(1), 56, vitals.x),
    pairSecond(vitalsRow(1)),
    labelled(vitalsX, vitalsRow(2), 40, vitals.x),
    labelled(vitalsX, vitalsRow(3), 80, vitals.x),
    labelled(vitalsX, vitalsRow(4), 170, vitals.x),
    labelled(attributesX,  attributesRow(0), 40, attributes.x),
    labelled(attributesX,  attributesRow(1), 40, attributes.x),
    labelled(attributesX,  attributesRow(2), 40, attributes.x),
    labelled(attributesX2, attributesRow(0), 40, attributes.x + attributes.columnStep),
    labelled(attributesX2, attributesRow(1), 40, attributes.x + attributes.columnStep),
    labelled(attributesX2, attributesRow(2), 40, attributes.x + attributes.columnStep),
    labelled(weaponX, weaponRow(0), 120, weaponGroup.x),
    labelled(weaponX, weaponRow(1), 120, weaponGroup.x),
    labelled(weaponX, weaponRow(2), 120, weaponGroup.x),
    labelled(weaponX, weaponRow(3), 120, weaponGroup.x),
    labelled(magicX, magicRow(0), 120, magicGroup.x),
    labelled(magicX, magicRow(1), 120, magicGroup.x),
    labelled(magicX, magicRow(2), 120, magicGroup.x),
    labelled(magicX, magicRow(3), 120, magicGroup.x),
};
// clang-format on

namespace {

// A number field of width w shows w / 8 - 3 digits: 8 pixels a digit, and room for the margins
// and the arrows. The range of a field is its row's digit count, not its width, so a width too
// narrow for that many digits fails here instead of silently changing the range.
constexpr bool numberWidthsShowTheirDigits() {
    for (int id = 0; id < FieldCount; ++id)
        if (recordField(id).kind == FieldKind::Number &&
            formControls[id].width / 8 - 3 != recordField(id).digits)
            return false;
    return true;
}
// The stepping's limit, 10^digits, is held in 32 bits.
constexpr bool digitCountsFitTheStepping() {
    for (const RecordField& row : recordFields)
        if (row.digits > 9) return false;
    return true;
}
static_assert(numberWidthsShowTheirDigits(),
              "every number field's width shows the digit count of its row");
static_assert(digitCountsFitTheStepping(), "no number field has more than 9 digits");

void drawLabel(const TextPainter& painter, int x, int y, const char* text) {
    painter.drawText(painter.context, x, y, text, static_cast<int>(std::strlen(text)));
}

// Room for the longest label and its colon.
constexpr std::size_t longestLabel() {
    std::size_t longest = 0;
    for (const RecordField& row : recordFields) {
        std::size_t length = 0;
        while (row.label && row.label[length] != '\0') ++length;
        if (length > longest) longest = length;
    }
    return longest;
}

// A field's label with its colon, or the slash of a pair's second value.
void drawFieldLabel(const TextPainter& painter, int id) {
    const FormControl& control = formControls[id];
    const RecordField& field = recordField(id);
    if (field.pair == PairPart::Second) {
        drawLabel(painter, control.labelX, control.labelY, "/");
        return;
    }
    char labelText[longestLabel() + 2];
    std::size_t length = std::strlen(field.label);
    std::memcpy(labelText, field.label, length);
    labelText[length] = ':';
    labelText[length + 1] = '\0';
    drawLabel(painter, control.labelX, control.labelY, labelText);
}

}  // namespace

ControlBox scaledControlBox(int id, int dpi) {
    const FormControl& control = formControls[id];
    int left = scaledToDpi(control.x, dpi);
    int top = scaledToDpi(control.y, dpi);
    return {left, top, scaledToDpi(control.x + control.width, dpi) - left,
            scaledToDpi(control.y + controlHeight(recordField(id).kind), dpi) - top};
}

void drawGroupHeading(const TextPainter& painter, int x, int y, int width, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    drawLabel(painter, x + width - (length / 2) * 8, y - 27, text);
}

void drawFormLabels(const TextPainter& painter) {
    drawFieldLabel(painter, NameField);
    drawGroupHeading(painter, attributes.x, attributes.y, attributes.columnStep, "ATTRIBUTES");
    drawGroupHeading(painter, weaponGroup.x, weaponGroup.y, weaponGroup.columnStep,
                     "WEAPON PROFICIENCY");
    drawGroupHeading(painter, magicGroup.x, magicGroup.y, magicGroup.columnStep, "MAGIC SKILLS");
    // The vitals' labels, then the slashes of their pairs, then every other label in form order.
    for (int id = HitPointsField; id <= ExpLevelField; ++id)
        if (recordField(id).pair != PairPart::Second) drawFieldLabel(painter, id);
    for (int id = HitPointsField; id <= ExpLevelField; ++id)
        if (recordField(id).pair == PairPart::Second) drawFieldLabel(painter, id);
    for (int id = ExpLevelField + 1; id < FieldCount; ++id) drawFieldLabel(painter, id);
}
