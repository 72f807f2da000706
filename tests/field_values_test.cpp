// The value rules read what a field is from its row of the field table alone.
#include "values/field_values.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// A list's text held at an address of its own, as a list added to the table would be.
std::string copyOf(const char* list, std::size_t size) {
    return std::string(list, size);
}

TEST(FieldValues, AListIsNamedByItsKindWhereverItsEntriesLie) {
    const std::string levels = copyOf(levelList, sizeof levelList);
    const std::string weaponRanks = copyOf(weaponRankList, sizeof weaponRankList);
    const std::string magicRanks = copyOf(magicRankList, sizeof magicRankList);
    using fieldrows::choice;
    struct Case {
        const char* what;
        RecordField field;
        const char* title;  // taken as the entry `titleIndex` only by the level
        int titleIndex;
        std::string refusal;  // of "Nobody"
    };
    const Case cases[] = {
        {"the level row", recordField(ExpLevelField), "hero", 9,
         "level: \"Nobody\" is not a level; give 1-12 or one of Wayfarer, Freebooter,"},
        {"a level list elsewhere",
         choice(ExpLevelField, layout::levelOffset, layout::levelBase, ListKind::Level,
                levels.c_str(), levelListCount, "Exp. Level", "level"),
         "Vanquisher", 11,
         "level: \"Nobody\" is not a level; give 1-12 or one of Wayfarer, Freebooter,"},
        {"the long-edged row", recordField(LongEdgedField), nullptr, -1,
         "long-edged: \"Nobody\" is not a weapon rank; give 1-10 or one of Beginner, Neophyte,"},
        {"a weapon rank list elsewhere",
         choice(LongEdgedField, layout::longEdgedOffset, layout::rankBase, ListKind::WeaponRank,
                weaponRanks.c_str(), rankListCount, "Long-Edged", "long-edged"),
         nullptr, -1,
         "long-edged: \"Nobody\" is not a weapon rank; give 1-10 or one of Beginner, Neophyte,"},
        {"the healing row", recordField(HealingField), nullptr, -1,
         "healing: \"Nobody\" is not a magic rank; give 1-10 or one of Initiate, Neophyte,"},
        {"a magic rank list elsewhere",
         choice(HealingField, layout::healingOffset, layout::rankBase, ListKind::MagicRank,
                magicRanks.c_str(), rankListCount, "Healing", "healing"),
         nullptr, -1,
         "healing: \"Nobody\" is not a magic rank; give 1-10 or one of Initiate, Neophyte,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldChange change;
        ValueError error;
        EXPECT_FALSE(parseFieldValue(c.field, "Nobody", defaultCodePage(), &change, &error));
        EXPECT_EQ(error.refusal, ValueRefusal::NotAnEntry);
        const std::string words = describeValueError(error);
        EXPECT_EQ(words.rfind(c.refusal, 0), 0u) << words;

        // Only the level takes its titles, as its refusal lists them.
        if (c.title) {
            ASSERT_TRUE(parseFieldValue(c.field, c.title, defaultCodePage(), &change, &error))
                << describeValueError(error);
            EXPECT_EQ(change.kind, ChangeKind::Entry);
            EXPECT_EQ(change.value, static_cast<std::uint32_t>(c.titleIndex));
        } else {
            EXPECT_FALSE(parseFieldValue(c.field, "Hero", defaultCodePage(), &change, &error));
        }
    }
}

TEST(FieldValues, ANameFindsTheRowThatShowsItsFieldInAnyCase) {
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& shown = recordField(id);
        SCOPED_TRACE(shown.cliName);
        std::string upper = shown.cliName;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The attributes' first copies come first in the table; a name never finds them.
        EXPECT_EQ(findFieldNamed(shown.cliName), &shown);
        EXPECT_EQ(findFieldNamed(upper), &shown);
    }
    for (const char* unknown : {"", "h", "hp-", "hpmax", "Character's Name", "level "}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(findFieldNamed(unknown), nullptr);
    }
}

}  // namespace
