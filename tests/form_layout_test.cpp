/*
 * Checks the form's fixed layout tables against literal numbers: the place, width and kind of each
 * control, the entry lists bound to the choice fields, and the text the label painter draws.
 * Drawing goes through a TextPainter whose callback records each piece of text, so a drawing
 * function can be compared as an ordered list of (text, x, y) tuples. The tests only read shared
 * tables, so they need no setup and no order among themselves.
 */
#include "form/form_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Walks a StringList by calling nextString from its start and copies each entry; the loop stops
// only when count runs out, so the caller's count must not exceed the list's entries, and a count
// of zero gives an empty vector.
std::vector<std::string> entriesOf(StringList list, int count) {
    std::vector<std::string> entries;
    for (StringList at = list; count-- > 0; at = nextString(at)) entries.push_back(at);
    return entries;
}

// One id indexes both formControls and recordField, so the two tables must stay in the same field
// order; expected lists the fields by id from 0 to FieldCount - 1.
TEST(FormControls, SitWhereTheFormPlacesThem) {
    struct Expected {
        FieldKind kind;
        int x, y, width;
    };
    // The array is sized by FieldCount, so a field added without a row here is value-initialised
    // and fails its kind and place checks against zeros.
    const Expected expected[FieldCount] = {
        {FieldKind::Name, 10, 21, 180},     {FieldKind::Number, 110, 51, 56},
        {FieldKind::Number, 180, 51, 56},   {FieldKind::Number, 110, 81, 56},
        {FieldKind::Number, 180, 81, 56},   {FieldKind::Number, 110, 111, 40},
        {FieldKind::Number, 110, 141, 80},  {FieldKind::Choice, 110, 171, 170},
        {FieldKind::Number, 90, 240, 40},   {FieldKind::Number, 90, 270, 40},
        {FieldKind::Number, 90, 300, 40},   {FieldKind::Number, 238, 240, 40},
        {FieldKind::Number, 238, 270, 40},  {FieldKind::Number, 238, 300, 40},
        {FieldKind::Choice, 420, 30, 120},  {FieldKind::Choice, 420, 60, 120},
        {FieldKind::Choice, 420, 90, 120},  {FieldKind::Choice, 420, 120, 120},
        {FieldKind::Choice, 420, 210, 120}, {FieldKind::Choice, 420, 240, 120},
        {FieldKind::Choice, 420, 270, 120}, {FieldKind::Choice, 420, 300, 120},
    };
    for (int id = 0; id < FieldCount; ++id) {
        // Tags any failure in this pass of the loop with the field id.
        SCOPED_TRACE(id);
        const FormControl& control = formControls[id];
        const RecordField& recorded = recordField(id);
        EXPECT_EQ(recorded.kind, expected[id].kind);
        EXPECT_EQ(control.x, expected[id].x);
        EXPECT_EQ(control.y, expected[id].y);
        EXPECT_EQ(control.width, expected[id].width);
        // Height is not stored per control: controlHeight derives it from the kind, 120 for a
        // Choice and 20 for every other kind.
        EXPECT_EQ(controlHeight(recorded.kind), recorded.kind == FieldKind::Choice ? 120 : 20);
    }
    // The loops from LongEdgedField to ProjectileField and from WizardryField to HealingField
    // count on those ids being consecutive, each field of a group sharing one list.
    EXPECT_EQ(recordField(ExpLevelField).entries, levelList);
    for (int id = LongEdgedField; id <= ProjectileField; ++id)
        EXPECT_EQ(recordField(id).entries, weaponRankList);
    for (int id = WizardryField; id <= HealingField; ++id)
        EXPECT_EQ(recordField(id).entries, magicRankList);
}

// Entries are compared as whole strings, spacing included; both rank lists are read with
// rankListCount, so they must keep the same length.
TEST(FormLists, HoldTheirEntriesInOrder) {
    EXPECT_EQ(entriesOf(levelList, levelListCount),
              (std::vector<std::string>{
                  "Level 1:  Wayfarer", "Level 2:  Freebooter", "Level 3:  Campaigner",
                  "Level 4:  Partisan", "Level 5:  Keeper", "Level 6:  Sentinel",
                  "Level 7:  Gallant", "Level 8:  Cavalier", "Level 9:  Warder", "Level 10:  Hero",
                  "Level 11:  Champion", "Level 12:  Vanquisher"}));
    EXPECT_EQ(entriesOf(weaponRankList, rankListCount),
              (std::vector<std::string>{"Beginner", "Neophyte", "Novice", "Average", "Skilled",
                                        "Stalwart", "Adept", "Savant", "Expert", "Master"}));
    EXPECT_EQ(entriesOf(magicRankList, rankListCount),
              (std::vector<std::string>{"Initiate", "Neophyte", "Novice", "Average", "Skilled",
                                        "Accomplished", "Adept", "Sage", "Maren", "Master"}));
}

using PaintedText = std::tuple<std::string, int, int>;

// Runs a drawing function against a painter whose captureless callback appends each text with its
// x and y to a local vector reached through the context pointer; only length bytes of text are
// copied, so a painter may pass part of a longer string.
std::vector<PaintedText> paint(void (*draw)(const TextPainter&)) {
    std::vector<PaintedText> painted;
    TextPainter recorder{[](void* context, int x, int y, const char* text, int length) {
                             static_cast<std::vector<PaintedText>*>(context)->emplace_back(
                                 std::string(text, static_cast<std::size_t>(length)), x, y);
                         },
                         &painted};
    draw(recorder);
    return painted;
}

// The vectors are compared element by element, so draw order counts as well as place; most labels
// sit 2 below their field's y, as Hit Points at 53 beside the field at 51 and Strength at 242
// beside 240.
TEST(PaintForm, DrawsEveryLabelAndHeadingInOrderAtItsPlace) {
    const std::vector<PaintedText> expected = {
        {"Character's Name:", 10, 1},
        {"ATTRIBUTES", 118, 213},
        {"WEAPON PROFICIENCY", 348, 3},
        {"MAGIC SKILLS", 372, 183},
        {"Hit Points:", 10, 53},
        {"Spell Points:", 10, 83},
        {"AC Points:", 10, 113},
        {"Exp. Points:", 10, 143},
        {"Exp. Level:", 10, 173},
        {"/", 170, 51},
        {"/", 170, 81},
        {"Strength:", 10, 242},
        {"Agility:", 10, 272},
        {"Endurance:", 10, 302},
        {"Accuracy:", 158, 242},
        {"Talent:", 158, 272},
        {"Power:", 158, 302},
        {"Long-Edged:", 330, 32},
        {"Hacking:", 330, 62},
        {"Pole Arms:", 330, 92},
        {"Projectile:", 330, 122},
        {"Wizardry:", 330, 212},
        {"Sorcery:", 330, 242},
        {"Enchantry:", 330, 272},
        {"Healing:", 330, 302},
    };
    EXPECT_EQ(paint(drawFormLabels), expected);
}

// Eleven characters give an odd length, the case in which halving must round down; the test pins
// the result at x 90 - 40 and y 73.
TEST(DrawGroupHeading, HalvesAnOddLengthRoundingDown) {
    auto painted =
        paint([](const TextPainter& p) { drawGroupHeading(p, 0, 100, 90, "ELEVEN CHRS"); });
    EXPECT_EQ(painted, (std::vector<PaintedText>{{"ELEVEN CHRS", 90 - 40, 73}}));
}

}  // namespace
