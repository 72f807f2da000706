#include "ui/editor_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "binding/memory_form.h"
#include "tests/fixtures/save_fixture.h"

namespace {

using namespace layout;

struct EditorCommands : ::testing::Test {
    MemoryForm memory;
    EditorMessage message{};

    void SetUp() override {
        initMemoryForm(memory);
        savePath[0] = '\0';
        characterRecord = CharacterRecord{};
        recordOnDisk = CharacterRecord{};
    }
    FormField& field(FieldId id) { return memory.fields[id]; }
};

TEST_F(EditorCommands, SaveBeforeAnyOpenAsksForAFile) {
    EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::NoFile);
    EXPECT_STREQ(message.text, "No file to save         ");
    EXPECT_EQ(message.caption, nullptr);
    EXPECT_EQ(message.icon, MessageIcon::Exclamation);
}

TEST_F(EditorCommands, OpenEditSaveChangesOnlyTheEditedFields) {
    Bytes save = makeSave(demoRecord(), 30000);
    TempFile file(save);
    ASSERT_EQ(openSavedGame(file.path.c_str(), memory.form, &message), OpenOutcome::Loaded);
    EXPECT_STREQ(savePath, file.path.c_str());
    EXPECT_STREQ(field(NameField).text, "Aldric Thornvale");

    setFieldText(&field(HitPointsField), "99");
    selectFieldEntry(&field(HackingField), 9);
    setFieldText(&field(PowerField), "12");
    ASSERT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved);
    EXPECT_STREQ(message.text, "File has been saved        ");
    EXPECT_STREQ(message.caption, "File Saved");
    EXPECT_EQ(message.icon, MessageIcon::Information);

    Bytes expected = save;
    std::size_t at = recordOffsetIn(save);
    expected[at + hitPointsOffset] = 99;
    expected[at + hitPointsOffset + 1] = 0;
    expected[at + hackingOffset] = 10;
    expected[at + attributesOffset + 5] = 12;
    expected[at + attributesFirstCopyOffset + 5] = 12;  // the demo's copies were equal before
    EXPECT_EQ(file.bytes(), expected);
}

TEST_F(EditorCommands, AFailedOpenChangesNothingAndSaveStillWritesThePreviousFile) {
    TempFile loaded(makeSave(demoRecord(), 20000));
    ASSERT_EQ(openSavedGame(loaded.path.c_str(), memory.form, &message), OpenOutcome::Loaded);
    setFieldText(&field(StrengthField), "42");  // an edit not yet saved

    TempFile tooShort(Bytes(100, 1));
    TempFile readOnly(makeSave(RecordBuilder(3).record, 20000));
    chmod(readOnly.path.c_str(), 0444);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {tooShort.path, "shorter than 10806 bytes"},
        {readOnly.path, "read-only"},
        {"/nonexistent/missing.sav", "does not exist"},
        {std::string(300, 'x'), "longer than 255 characters"},
    };
    const CharacterRecord recordBefore = characterRecord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(openSavedGame(c.path.c_str(), memory.form, &message), OpenOutcome::Failed);
        std::string text = message.text;
        EXPECT_NE(text.find(c.path.substr(0, 200)), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(message.icon, MessageIcon::Error);
        EXPECT_STREQ(savePath, loaded.path.c_str());
        EXPECT_EQ(std::memcmp(characterRecord.bytes, recordBefore.bytes, recordSize), 0);
        EXPECT_STREQ(field(StrengthField).text, "42");
        EXPECT_STREQ(field(NameField).text, "Aldric Thornvale");
    }
    ASSERT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved);
    EXPECT_EQ(loaded.bytes()[recordOffsetIn(loaded.bytes()) + attributesOffset], 42);
}

TEST_F(EditorCommands, SaveRefusesToWriteOverANewerSave) {
    Bytes save = makeSave(demoRecord(), 20000);
    TempFile file(save);
    ASSERT_EQ(openSavedGame(file.path.c_str(), memory.form, &message), OpenOutcome::Loaded);
    save[recordOffsetIn(save) + unknown1Offset] ^= 0xFF;  // the game saved meanwhile
    writeBytes(file.path, save);

    EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Failed);
    EXPECT_EQ(std::string(message.text),
              file.path +
                  " has changed on disk since it was opened. Open it again to edit the "
                  "current character.");
    EXPECT_EQ(message.icon, MessageIcon::Error);
    EXPECT_EQ(file.bytes(), save);

    // Opening it again picks up the newer character, and saving works again.
    ASSERT_EQ(openSavedGame(file.path.c_str(), memory.form, &message), OpenOutcome::Loaded);
    EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved);
}

}  // namespace
