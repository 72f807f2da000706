// The record's interpreted fields, one row each, in record order: where a field lies, how the
// walks move it, which list it takes, and how the form and the command line name it. The walks,
// the form's labels and controls, the in-memory form, the command line and the fuzz targets all
// read this table; the lists and their counts are here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "fields/form_fields.h"
#include "record/record_layout.h"

// Strings laid end to end, each NUL-terminated, taken in order; the count is kept beside.
using StringList = const char*;
inline StringList nextString(StringList at) {
    while (*at != '\0') ++at;
    return at + 1;
}

// The entries of a list written as one literal: the literal's own NUL ends the last entry.
template <std::size_t size>
constexpr int entryCountOf(const char (&list)[size]) {
    int count = 0;
    for (char c : list) count += c == '\0' ? 1 : 0;
    return count;
}

inline constexpr char levelList[] =
    "Level 1:  Wayfarer\0Level 2:  Freebooter\0Level 3:  Campaigner\0Level 4:  Partisan\0"
    "Level 5:  Keeper\0Level 6:  Sentinel\0Level 7:  Gallant\0Level 8:  Cavalier\0"
    "Level 9:  Warder\0Level 10:  Hero\0Level 11:  Champion\0Level 12:  Vanquisher";
inline constexpr char weaponRankList[] =
    "Beginner\0Neophyte\0Novice\0Average\0Skilled\0Stalwart\0Adept\0Savant\0Expert\0Master";
inline constexpr char magicRankList[] =
    "Initiate\0Neophyte\0Novice\0Average\0Skilled\0Accomplished\0Adept\0Sage\0Maren\0Master";
constexpr int levelListCount = entryCountOf(levelList);

// Each level entry is "Level N:" and two spaces, then the level's title, which names the level
// alone too ("Hero").
constexpr const char* levelTitleSeparator = ":  ";

// The title of level entry `entry`: what follows its separator; the whole entry when it has none.
constexpr StringList levelTitle(StringList entry) {
    for (StringList at = entry; *at != '\0'; ++at) {
        StringList separator = levelTitleSeparator;
        StringList here = at;
        while (*separator != '\0' && *here == *separator) ++separator, ++here;
        if (*separator == '\0') return here;
    }
    return entry;
}

// Whether every level entry has a title after its separator.
template <std::size_t size>
constexpr bool everyLevelHasATitle(const char (&list)[size]) {
    StringList entry = list;
    for (int i = 0; i < entryCountOf(list); ++i) {
        StringList title = levelTitle(entry);
        if (title == entry || *title == '\0') return false;
        while (*entry != '\0') ++entry;
        ++entry;
    }
    return true;
}
static_assert(everyLevelHasATitle(levelList), "each level entry ends in its title");
constexpr int rankListCount = entryCountOf(weaponRankList);  // both rank lists
static_assert(entryCountOf(magicRankList) == rankListCount, "both rank lists are as long");

enum class FieldKind : std::uint8_t {
    Name,    // the name: the record's single-byte text, shown in a text field
    Choice,  // a list; its value is the selected index, -1 for none
    Number,  // an edit field holding decimal text
};

// Which list a choice field takes: the value rules name its values and take the level's titles
// by this, never by the list's address.
enum class ListKind : std::uint8_t { None, Level, WeaponRank, MagicRank };

// Hit and spell points are shown as pairs, the second value right of a slash.
enum class PairPart : std::uint8_t { Alone, First, Second };

// The numbers are a byte each and the members ordered so that the table packs tightly: the
// Windows program carries it, and every number fits (checked below).
struct RecordField {
    FieldId id;
    FieldKind kind;
    ListKind list;  // lists; None otherwise
    PairPart pair;
    bool savedCopy;  // a second place the save walk writes the field's value to; never loaded
    std::uint8_t offset, width;  // in the record
    std::uint8_t base;           // lists: the stored value of the first entry
    std::uint8_t entryCount;     // lists; 0 otherwise
    std::uint8_t digits;  // numbers: the form's arrows step within 1 to 10^digits - 1; 0 otherwise
    StringList entries;   // lists
    const char* label;    // as the form labels it, without the colon
    const char* cliName;  // on the command line and as the key of the JSON document
};

namespace fieldrows {

using namespace layout;

// Not constexpr: a row whose number does not fit its byte calls it, and the table fails to compile.
inline void numberDoesNotFitAByte() {}
constexpr std::uint8_t byteOf(unsigned long long value) {
    return value <= 0xFF ? static_cast<std::uint8_t>(value)
                         : (numberDoesNotFitAByte(), std::uint8_t{0});
}

constexpr RecordField field(FieldId id, std::size_t offset, std::size_t width, FieldKind kind,
                            const char* label, const char* cliName) {
    RecordField row{};
    row.id = id;
    row.offset = byteOf(offset);
    row.width = byteOf(width);
    row.kind = kind;
    row.label = label;
    row.cliName = cliName;
    row.list = ListKind::None;
    row.pair = PairPart::Alone;
    return row;
}
constexpr RecordField name(FieldId id, std::size_t offset, std::size_t width, const char* label,
                           const char* cliName) {
    return field(id, offset, width, FieldKind::Name, label, cliName);
}
constexpr RecordField choice(FieldId id, std::size_t offset, unsigned base, ListKind list,
                             StringList entries, int entryCount, const char* label,
                             const char* cliName) {
    RecordField row = field(id, offset, 1, FieldKind::Choice, label, cliName);
    row.base = byteOf(base);
    row.list = list;
    row.entries = entries;
    row.entryCount = byteOf(static_cast<unsigned>(entryCount));
    return row;
}
constexpr RecordField weaponRank(FieldId id, std::size_t offset, const char* label,
                                 const char* cliName) {
    return choice(id, offset, rankBase, ListKind::WeaponRank, weaponRankList, rankListCount, label,
                  cliName);
}
constexpr RecordField magicRank(FieldId id, std::size_t offset, const char* label,
                                const char* cliName) {
    return choice(id, offset, rankBase, ListKind::MagicRank, magicRankList, rankListCount, label,
                  cliName);
}
constexpr RecordField number(FieldId id, std::size_t offset, std::size_t width, int digits,
                             const char* label, const char* cliName,
                             PairPart pair = PairPart::Alone) {
    RecordField row = field(id, offset, width, FieldKind::Number, label, cliName);
    row.digits = byteOf(static_cast<unsigned>(digits));
    row.pair = pair;
    return row;
}
constexpr int attributeDigits = 2;
constexpr RecordField attribute(FieldId id, std::size_t index, const char* label,
                                const char* cliName) {
    return number(id, attributesOffset + index, 1, attributeDigits, label, cliName);
}
// The first copy of an attribute, which the game keeps too: Save writes the value shown there.
constexpr RecordField firstCopy(FieldId id, std::size_t index) {
    RecordField row =
        number(id, attributesFirstCopyOffset + index, 1, attributeDigits, nullptr, nullptr);
    row.savedCopy = true;
    return row;
}

}  // namespace fieldrows

// clang-format off
inline constexpr RecordField recordFields[] = {
    fieldrows::name(NameField, layout::nameOffset, layout::nameSize, "Character's Name", "name"),
    fieldrows::magicRank(WizardryField,    layout::wizardryOffset,   "Wizardry",   "wizardry"),
    fieldrows::magicRank(SorceryField,     layout::sorceryOffset,    "Sorcery",    "sorcery"),
    fieldrows::magicRank(EnchantryField,   layout::enchantryOffset,  "Enchantry",  "enchantry"),
    fieldrows::magicRank(HealingField,     layout::healingOffset,    "Healing",    "healing"),
    fieldrows::weaponRank(LongEdgedField,  layout::longEdgedOffset,  "Long-Edged", "long-edged"),
    fieldrows::weaponRank(HackingField,    layout::hackingOffset,    "Hacking",    "hacking"),
    fieldrows::weaponRank(PoleArmsField,   layout::poleArmsOffset,   "Pole Arms",  "pole-arms"),
    fieldrows::weaponRank(ProjectileField, layout::projectileOffset, "Projectile", "projectile"),
    fieldrows::choice(ExpLevelField, layout::levelOffset, layout::levelBase, ListKind::Level,
                      levelList, levelListCount, "Exp. Level", "level"),
    fieldrows::number(ExpPointsField, layout::expPointsOffset, layout::expPointsSize, 7, "Exp. Points", "exp"),
    fieldrows::number(HitPointsField,      layout::hitPointsOffset,      layout::pointsSize, 4, "Hit Points",   "hp",     PairPart::First),
    fieldrows::number(HitPointsMaxField,   layout::hitPointsMaxOffset,   layout::pointsSize, 4, "Hit Points",   "hp-max", PairPart::Second),
    fieldrows::number(SpellPointsField,    layout::spellPointsOffset,    layout::pointsSize, 4, "Spell Points", "sp",     PairPart::First),
    fieldrows::number(SpellPointsMaxField, layout::spellPointsMaxOffset, layout::pointsSize, 4, "Spell Points", "sp-max", PairPart::Second),
    fieldrows::number(AcPointsField,       layout::acPointsOffset,       layout::pointsSize, 2, "AC Points",    "ac"),
    fieldrows::firstCopy(StrengthField, 0),
    fieldrows::firstCopy(AgilityField, 1),
    fieldrows::firstCopy(EnduranceField, 2),
    fieldrows::firstCopy(AccuracyField, 3),
    fieldrows::firstCopy(TalentField, 4),
    fieldrows::firstCopy(PowerField, 5),
    fieldrows::attribute(StrengthField,  0, "Strength",  "strength"),
    fieldrows::attribute(AgilityField,   1, "Agility",   "agility"),
    fieldrows::attribute(EnduranceField, 2, "Endurance", "endurance"),
    fieldrows::attribute(AccuracyField,  3, "Accuracy",  "accuracy"),
    fieldrows::attribute(TalentField,    4, "Talent",    "talent"),
    fieldrows::attribute(PowerField,     5, "Power",     "power"),
};
// clang-format on

// What the table promises, checked when it compiles.
namespace fieldrows {

constexpr std::size_t rowCount = std::size(recordFields);

constexpr bool rowsFollowEachOtherWithoutOverlap() {
    for (std::size_t i = 1; i < rowCount; ++i)
        if (recordFields[i - 1].offset + recordFields[i - 1].width > recordFields[i].offset)
            return false;
    return true;
}

constexpr bool rowsEndAtInterpretedEnd() {
    const RecordField& last = recordFields[rowCount - 1];
    return last.offset + last.width == layout::interpretedEnd;
}

// The row through which the form shows field `id`, or rowCount when there is none.
constexpr std::size_t shownRowOf(int id) {
    for (std::size_t i = 0; i < rowCount; ++i)
        if (recordFields[i].id == id && !recordFields[i].savedCopy) return i;
    return rowCount;
}

// Every field of the form has exactly one shown row, and every copy the kind, width and digits of
// it.
constexpr bool everyFieldShownOnce() {
    int shown[FieldCount] = {};
    for (const RecordField& row : recordFields)
        if (!row.savedCopy) ++shown[row.id];
    for (int count : shown)
        if (count != 1) return false;
    for (const RecordField& row : recordFields) {
        const RecordField& main = recordFields[shownRowOf(row.id)];
        if (row.savedCopy &&
            (main.kind != row.kind || main.width != row.width || main.digits != row.digits))
            return false;
    }
    return true;
}

// Every byte below interpretedEnd that no row covers is one of the record's uninterpreted ranges.
constexpr bool isInRange(std::size_t offset, std::size_t start, std::size_t size) {
    return offset >= start && offset < start + size;
}
constexpr bool isUninterpreted(std::size_t offset) {
    return isInRange(offset, layout::unknown1Offset, layout::unknown1Size) ||
           isInRange(offset, layout::unknown2Offset, layout::unknown2Size) ||
           isInRange(offset, layout::unknown3Offset, layout::unknown3Size);
}
constexpr bool coversAllButTheUninterpretedBytes() {
    for (std::size_t offset = 0; offset < layout::recordSize; ++offset) {
        bool covered = false;
        for (const RecordField& row : recordFields)
            covered = covered || isInRange(offset, row.offset, row.width);
        if (covered == isUninterpreted(offset)) return false;
    }
    return true;
}

// A list field names its list's kind, and a number field its digit count; no other field has
// either.
constexpr bool everyListHasItsKind() {
    for (const RecordField& row : recordFields)
        if ((row.kind == FieldKind::Choice) != (row.list != ListKind::None)) return false;
    return true;
}
constexpr bool everyNumberHasItsDigits() {
    for (const RecordField& row : recordFields)
        if ((row.kind == FieldKind::Number) != (row.digits > 0)) return false;
    return true;
}

static_assert(rowsFollowEachOtherWithoutOverlap(), "rows are in record order and do not overlap");
static_assert(rowsEndAtInterpretedEnd(), "the last row ends where the walks end, at 101");
static_assert(everyFieldShownOnce(), "every field of the form has one row that shows it");
static_assert(coversAllButTheUninterpretedBytes(),
              "the rows cover every byte but the record's uninterpreted ranges");
static_assert(everyListHasItsKind(), "every list field, and only a list field, has a list kind");
static_assert(everyNumberHasItsDigits(),
              "every number field, and only a number field, has a digit count");

}  // namespace fieldrows

namespace fieldrows {
struct ShownRows {
    std::size_t row[FieldCount];
};
constexpr ShownRows findShownRows() {
    ShownRows rows{};
    for (int id = 0; id < FieldCount; ++id) rows.row[id] = shownRowOf(id);
    return rows;
}
inline constexpr ShownRows shownRows = findShownRows();
}  // namespace fieldrows

// The row that shows field `id` on the form.
constexpr const RecordField& recordField(int id) {
    return recordFields[fieldrows::shownRows.row[id]];
}

// Whether the editor reads or writes the record's byte at `offset`.
constexpr bool isInterpretedByte(std::size_t offset) {
    return !fieldrows::isUninterpreted(offset);
}

// The longest list: room enough for the entries of any list field.
constexpr int longestListCount() {
    int longest = 0;
    for (const RecordField& row : recordFields)
        if (row.entryCount > longest) longest = row.entryCount;
    return longest;
}
