#include "fields/record_walks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fields/decimal.h"
#include "fields/memory_form.h"
#include "tests/fixtures/save_fixture.h"

namespace {

using namespace layout;

struct Walks : ::testing::Test {
    MemoryForm memory;
    void SetUp() override { initMemoryForm(memory); }
    MemoryField& field(FieldId id) { return memory.fields[id]; }

    CharacterRecord loadAndSave(const CharacterRecord& original) {
        CharacterRecord record = original;
        showRecord(record, memory.form);
        collectRecord(memory.form, record);
        return record;
    }
};

// What a save with no edits must give: the record as read, the first attribute copy made equal
// to the second.
CharacterRecord withAttributesCopied(CharacterRecord record) {
    std::memcpy(record.bytes + attributesFirstCopyOffset, record.bytes + attributesOffset,
                attributeCount);
    return record;
}

void expectSameBytes(const CharacterRecord& actual, const CharacterRecord& expected) {
    for (std::size_t i = 0; i < recordSize; ++i)
        EXPECT_EQ(actual.bytes[i], expected.bytes[i]) << "offset " << i;
}

TEST_F(Walks, LoadThenSaveWithoutEditsKeepsEveryByteButTheFirstAttributeCopy) {
    std::vector<CharacterRecord> records;
    for (unsigned rank = 0; rank <= rankListCount; ++rank) {
        RecordBuilder builder(100 + rank);
        for (std::size_t offset = wizardryOffset; offset <= projectileOffset; ++offset)
            builder.byte(offset, static_cast<unsigned char>((rank + offset) % (rankListCount + 1)));
        builder.byte(levelOffset, static_cast<unsigned char>(rank % levelListCount));
        builder.name(rank % 2 ? "Aldric" : "");  // bytes after the NUL stay random
        records.push_back(builder.record);
    }
    records.push_back(RecordBuilder(7).byte(levelOffset, 11).name("x").record);
    // A name that fills all 30 bytes has no NUL, and keeps none.
    records.push_back(RecordBuilder(8)
                          .name("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd")
                          .byte(levelOffset, 0)
                          .byte(wizardryOffset, 10)
                          .record);
    // Numbers at the top of their widths; ranks and level left random, many without an entry.
    records.push_back(RecordBuilder(9)
                          .number(expPointsOffset, 4, 4294967295u)
                          .number(hitPointsOffset, 2, 65535)
                          .number(acPointsOffset, 2, 0)
                          .byte(levelOffset, 3)
                          .record);

    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        initMemoryForm(memory);
        expectSameBytes(loadAndSave(records[i]), withAttributesCopied(records[i]));
    }
}

TEST_F(Walks, LoadShowsEachFieldAsTheFormShowsIt) {
    const unsigned char attributes[attributeCount] = {17, 0, 255, 1, 99, 100};
    CharacterRecord record = RecordBuilder()
                                 .name("Mira")
                                 .byte(wizardryOffset, 10)   // "Master", the last entry
                                 .byte(sorceryOffset, 0)     // no rank: no entry
                                 .byte(enchantryOffset, 11)  // no such rank: no entry
                                 .byte(healingOffset, 1)
                                 .byte(longEdgedOffset, 1)  // "Beginner", entry 0
                                 .byte(hackingOffset, 5)
                                 .byte(poleArmsOffset, 255)
                                 .byte(projectileOffset, 2)
                                 .byte(levelOffset, 0)  // "Level 1:  Wayfarer"
                                 .number(expPointsOffset, 4, 123456789)
                                 .number(hitPointsOffset, 2, 0)
                                 .number(hitPointsMaxOffset, 2, 65535)
                                 .number(spellPointsOffset, 2, 7)
                                 .number(spellPointsMaxOffset, 2, 8)
                                 .number(acPointsOffset, 2, 1234)
                                 .attributes(attributes)
                                 .record;
    record.bytes[attributesFirstCopyOffset] = 3;  // the first copy is never shown
    showRecord(record, memory.form);

    EXPECT_STREQ(field(NameField).text, "Mira");
    const std::pair<FieldId, int> selections[] = {
        {WizardryField, 9},  {SorceryField, -1},   {EnchantryField, -1},
        {HealingField, 0},   {LongEdgedField, 0},  {HackingField, 4},
        {PoleArmsField, -1}, {ProjectileField, 1}, {ExpLevelField, 0},
    };
    for (auto [id, index] : selections) EXPECT_EQ(field(id).selected, index) << "field " << id;
    const std::pair<FieldId, const char*> texts[] = {
        {ExpPointsField, "123456789"}, {HitPointsField, ""},       {HitPointsMaxField, "65535"},
        {SpellPointsField, "7"},       {SpellPointsMaxField, "8"}, {AcPointsField, "1234"},
        {StrengthField, "17"},         {AgilityField, ""},         {EnduranceField, "255"},
        {AccuracyField, "1"},          {TalentField, "99"},        {PowerField, "100"},
    };
    for (auto [id, text] : texts) EXPECT_STREQ(field(id).text, text) << "field " << id;
}

TEST_F(Walks, LevelAboveElevenShowsNoEntry) {
    showRecord(RecordBuilder().byte(levelOffset, 12).record, memory.form);
    EXPECT_EQ(field(ExpLevelField).selected, -1);
    showRecord(RecordBuilder().byte(levelOffset, 11).record, memory.form);
    EXPECT_EQ(field(ExpLevelField).selected, 11);
}

TEST_F(Walks, SaveStoresNumbersByTheirLowBytes) {
    struct Case {
        FieldId field;
        const char* text;
        std::size_t offset;
        std::size_t width;
        std::uint32_t stored;
    };
    const Case cases[] = {
        {StrengthField, "-5", attributesOffset, 1, 251},
        {StrengthField, "300", attributesOffset, 1, 44},
        {AgilityField, "", attributesOffset + 1, 1, 0},
        {HitPointsField, "65536", hitPointsOffset, 2, 0},
        {HitPointsMaxField, "70000", hitPointsMaxOffset, 2, 70000 - 65536},
        {AcPointsField, "007", acPointsOffset, 2, 7},
        {ExpPointsField, "4294967295", expPointsOffset, 4, 4294967295u},
        {ExpPointsField, "-1", expPointsOffset, 4, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CharacterRecord record = RecordBuilder().record;
        showRecord(record, memory.form);
        setFieldText(&field(c.field), c.text);
        collectRecord(memory.form, record);
        EXPECT_EQ(readUnsigned(record, c.offset, c.width), c.stored);
        if (c.offset >= attributesOffset) {
            EXPECT_EQ(readUnsigned(record, c.offset - attributeCount, 1), c.stored)
                << "the first attribute copy";
        }
    }
}

TEST_F(Walks, SaveReadsAtMostTwentyOneCharactersOfANumber) {
    std::string longText(400, '9');
    longText.replace(21, 3, "123");  // characters past the 21st must not count
    CharacterRecord record = RecordBuilder().record;
    showRecord(record, memory.form);
    setFieldText(&field(ExpPointsField), longText.c_str());
    collectRecord(memory.form, record);
    EXPECT_EQ(readUnsigned(record, expPointsOffset, 4),
              static_cast<std::uint32_t>(parseDecimal(longText.substr(0, 21).c_str())));
    EXPECT_EQ(std::string(field(ExpPointsField).text), longText) << "the form is only read";
}

TEST_F(Walks, SaveWritesTheNameAsTheRecordHoldsIt) {
    struct Case {
        const char* typed;
        std::string field;  // the 30 bytes after the save; '.' stands for an untouched byte
    };
    const Case cases[] = {
        {"Bo", std::string("Bo") + '\0' + std::string(27, '.')},
        {"", std::string(1, '\0') + std::string(29, '.')},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabc", std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabc") + '\0'},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdEFGH and more", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CharacterRecord before = RecordBuilder(5).name("").record;
        CharacterRecord record = before;
        showRecord(record, memory.form);
        setFieldText(&field(NameField), c.typed);
        collectRecord(memory.form, record);
        for (std::size_t i = 0; i < nameSize; ++i) {
            unsigned char expected =
                c.field[i] == '.' ? before.bytes[i] : static_cast<unsigned char>(c.field[i]);
            EXPECT_EQ(record.bytes[i], expected) << "name byte " << i;
        }
        EXPECT_EQ(record.bytes[nameSize], before.bytes[nameSize]) << "the byte after the name";
    }
}

TEST_F(Walks, ListsSaveTheirSelectionOrKeepAValueWithoutAnEntry) {
    struct Case {
        FieldId field;
        std::size_t offset;
        unsigned char stored;
        int picked;  // -2: the list is left as loaded
        unsigned char saved;
    };
    const Case cases[] = {
        {WizardryField, wizardryOffset, 0, -2, 0},    // no rank stays no rank
        {WizardryField, wizardryOffset, 11, -2, 11},  // a rank without an entry survives
        {HackingField, hackingOffset, 255, -2, 255},
        {ExpLevelField, levelOffset, 12, -2, 12},  // so does such a level
        {ExpLevelField, levelOffset, 200, -2, 200},
        {WizardryField, wizardryOffset, 0, 0, 1},    // entry 0 of a rank list is rank 1
        {WizardryField, wizardryOffset, 11, 9, 10},  // picking an entry replaces the value
        {ExpLevelField, levelOffset, 12, 0, 0},      // entry 0 of the level list is level 0
        {ExpLevelField, levelOffset, 3, 11, 11},
        {ProjectileField, projectileOffset, 4, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " stored " + std::to_string(c.stored));
        CharacterRecord record = RecordBuilder().byte(c.offset, c.stored).record;
        showRecord(record, memory.form);
        if (c.picked != -2) selectFieldEntry(&field(c.field), c.picked);
        collectRecord(memory.form, record);
        EXPECT_EQ(record.bytes[c.offset], c.saved);
    }
}

// Each walk runs in record order: the fields, taken in the order of their last use, lie at
// increasing offsets of the record. In the save walk an attribute is last used for the copy that
// the form shows, after the first copy's row.
TEST_F(Walks, BothWalksTouchFieldsInRecordOrder) {
    CharacterRecord record = RecordBuilder().record;
    auto expectRecordOrder = [&](const char* walk) {
        SCOPED_TRACE(walk);
        std::vector<int> used;
        for (int id = 0; id < FieldCount; ++id) used.push_back(id);
        std::sort(used.begin(), used.end(), [&](int a, int b) {
            return field(FieldId(a)).lastUse < field(FieldId(b)).lastUse;
        });
        for (std::size_t i = 1; i < used.size(); ++i)
            EXPECT_LT(recordField(used[i - 1]).offset, recordField(used[i]).offset)
                << recordField(used[i - 1]).cliName << " before " << recordField(used[i]).cliName;
        EXPECT_EQ(used.back(), PowerField);
    };
    showRecord(record, memory.form);
    expectRecordOrder("load");
    collectRecord(memory.form, record);
    expectRecordOrder("save");
}

TEST_F(Walks, SaveNeverTouchesTheBytesItDoesNotInterpret) {
    CharacterRecord before = RecordBuilder(11).record;
    CharacterRecord record = before;
    showRecord(record, memory.form);
    for (int id = 0; id < FieldCount; ++id) {
        setFieldText(&field(FieldId(id)), "123");
        selectFieldEntry(&field(FieldId(id)), 2);
    }
    collectRecord(memory.form, record);
    auto same = [&](std::size_t offset, std::size_t size) {
        return std::memcmp(record.bytes + offset, before.bytes + offset, size) == 0;
    };
    EXPECT_TRUE(same(unknown1Offset, unknown1Size));
    EXPECT_TRUE(same(unknown2Offset, unknown2Size));
    EXPECT_TRUE(same(unknown3Offset, unknown3Size));
    EXPECT_FALSE(same(attributesOffset, attributeCount)) << "the edits did arrive";
}

}  // namespace
