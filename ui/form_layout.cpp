/*
 * Places the 22 controls of the character form and paints its labels, all derived from the four
 * LayoutGroup origins and steps. The row helpers turn a group's first y and rowStep into each
 * control's y, and formControls lists the controls in FieldId order. drawFormLabels paints each
 * label grid so that its entries line up with those rows. The choice lists are StringLists whose
 * lengths must match levelListCount and rankListCount.
 */
#include "ui/form_layout.h"

#include <cstring>

// Twelve entries, as levelListCount says; the last is ended by the literal's own NUL.
const char levelList[] =
    "Level 1:  Wayfarer\0Level 2:  Freebooter\0Level 3:  Campaigner\0Level 4:  Partisan\0"
    "Level 5:  Keeper\0Level 6:  Sentinel\0Level 7:  Gallant\0Level 8:  Cavalier\0"
    "Level 9:  Warder\0Level 10:  Hero\0Level 11:  Champion\0Level 12:  Vanquisher";
// Each rank list holds ten entries, matching rankListCount.
const char weaponRankList[] =
    "Beginner\0Neophyte\0Novice\0Average\0Skilled\0Stalwart\0Adept\0Savant\0Expert\0Master";
const char magicRankList[] =
    "Initiate\0Neophyte\0Novice\0Average\0Skilled\0Accomplished\0Adept\0Sage\0Maren\0Master";

namespace {

constexpr LayoutGroup vitals = vitalsGroup;
constexpr LayoutGroup attributes = attributesGroup;

// Vitals: the name a line below its label; the numbers two columns in, one row below the name,
// with the second value of a pair past the slash.
constexpr int vitalsLineHeight = 20;
// With vitals at (10, 1): the name sits at y 21, the numbers at x 110 from y 51, the slash at x
// 170 and a pair's second value at x 180, so a 56-pixel first value ends at 166, before the slash.
constexpr int nameY = vitals.y + vitalsLineHeight;
constexpr int vitalsX = vitals.x + 2 * vitals.columnStep;
constexpr int vitalsY = nameY + vitals.rowStep;
constexpr int slashX = vitals.x + 160;
constexpr int pairSecondX = vitalsX + vitals.columnStep + 20;
// Attributes: two columns, the first 80 pixels in from its labels.
constexpr int attributesX = attributes.x + 80;
// Attributes sit at x 90 and 238; weapon and magic ranks both at x 420.
constexpr int attributesX2 = attributesX + attributes.columnStep;
// Weapon and magic ranks: one column, one step in from the labels.
constexpr int weaponX = weaponGroup.x + weaponGroup.columnStep;
constexpr int magicX = magicGroup.x + magicGroup.columnStep;

// Rows count down from a group's first y in rowStep steps: vitalsRow(4), the level choice, is 51 +
// 4 * 30 = 171.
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

}  // namespace

// clang-format off
const FormControl formControls[FieldCount] = {
    {ControlKind::Name,   vitals.x,     nameY,          180, nullptr, 0},
    {ControlKind::Number, vitalsX,      vitalsRow(0),    56, nullptr, 0},
    {ControlKind::Number, pairSecondX,  vitalsRow(0),    56, nullptr, 0},
    {ControlKind::Number, vitalsX,      vitalsRow(1),    56, nullptr, 0},
    {ControlKind::Number, pairSecondX,  vitalsRow(1),    56, nullptr, 0},
    {ControlKind::Number, vitalsX,      vitalsRow(2),    40, nullptr, 0},
    {ControlKind::Number, vitalsX,      vitalsRow(3),    80, nullptr, 0},
    {ControlKind::Choice, vitalsX,      vitalsRow(4),   170, levelList, levelListCount},
    {ControlKind::Number, attributesX,  attributesRow(0), 40, nullptr, 0},
    {ControlKind::Number, attributesX,  attributesRow(1), 40, nullptr, 0},
    {ControlKind::Number, attributesX,  attributesRow(2), 40, nullptr, 0},
    {ControlKind::Number, attributesX2, attributesRow(0), 40, nullptr, 0},
    {ControlKind::Number, attributesX2, attributesRow(1), 40, nullptr, 0},
    {ControlKind::Number, attributesX2, attributesRow(2), 40, nullptr, 0},
    {ControlKind::Choice, weaponX, weaponRow(0), 120, weaponRankList, rankListCount},
    {ControlKind::Choice, weaponX, weaponRow(1), 120, weaponRankList, rankListCount},
    {ControlKind::Choice, weaponX, weaponRow(2), 120, weaponRankList, rankListCount},
    {ControlKind::Choice, weaponX, weaponRow(3), 120, weaponRankList, rankListCount},
    {ControlKind::Choice, magicX,  magicRow(0),  120, magicRankList, rankListCount},
    {ControlKind::Choice, magicX,  magicRow(1),  120, magicRankList, rankListCount},
    {ControlKind::Choice, magicX,  magicRow(2),  120, magicRankList, rankListCount},
    {ControlKind::Choice, magicX,  magicRow(3),  120, magicRankList, rankListCount},
};
// clang-format on

namespace {

void drawLabel(const TextPainter& painter, int x, int y, const char* text) {
    painter.drawText(painter.context, x, y, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void drawLabelGrid(const TextPainter& painter, int x, int y, int columnStep, int rowStep, int rows,
                   int columns, StringList labels) {
    // Labels are taken column by column, so a list must hold rows * columns strings in that order;
    // the attributes give Strength, Agility, Endurance in the first column and Accuracy, Talent,
    // Power in the second, as formControls places them.
    StringList label = labels;
    for (int column = 0; column < columns; ++column) {
        for (int r = 0; r < rows; ++r) {
            drawLabel(painter, x + column * columnStep, y + 2 + r * rowStep, label);
            label = nextString(label);
        }
    }
}

void drawGroupHeading(const TextPainter& painter, int x, int y, int width, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    // Half the length, rounded down, times 8 is taken from x + width: "ATTRIBUTES" (10 characters)
    // starts at 10 + 148 - 40 = 118, at y 240 - 27 = 213.
    drawLabel(painter, x + width - (length / 2) * 8, y - 27, text);
}

void drawFormLabels(const TextPainter& painter) {
    drawLabel(painter, vitals.x, vitals.y, "Character's Name:");
    drawGroupHeading(painter, attributes.x, attributes.y, attributes.columnStep, "ATTRIBUTES");
    drawGroupHeading(painter, weaponGroup.x, weaponGroup.y, weaponGroup.columnStep,
                     "WEAPON PROFICIENCY");
    drawGroupHeading(painter, magicGroup.x, magicGroup.y, magicGroup.columnStep, "MAGIC SKILLS");
    // Five rows in one column, in the order of the vitals controls, each dropped 2 pixels below
    // its control's row top.
    drawLabelGrid(painter, vitals.x, vitalsY, vitals.columnStep, vitals.rowStep, 5, 1,
                  "Hit Points:\0Spell Points:\0AC Points:\0Exp. Points:\0Exp. Level:");
    // The slashes between the values of each pair sit on the pairs' rows, without the drop.
    drawLabel(painter, slashX, vitalsRow(0), "/");
    drawLabel(painter, slashX, vitalsRow(1), "/");
    drawLabelGrid(painter, attributes.x, attributes.y, attributes.columnStep, attributes.rowStep, 3,
                  2, "Strength:\0Agility:\0Endurance:\0Accuracy:\0Talent:\0Power:");
    // Four rows each, in the order of the four weapon and four magic choices.
    drawLabelGrid(painter, weaponGroup.x, weaponGroup.y, weaponGroup.columnStep,
                  weaponGroup.rowStep, 4, 1, "Long-Edged:\0Hacking:\0Pole Arms:\0Projectile:");
    drawLabelGrid(painter, magicGroup.x, magicGroup.y, magicGroup.columnStep, magicGroup.rowStep, 4,
                  1, "Wizardry:\0Sorcery:\0Enchantry:\0Healing:");
}
