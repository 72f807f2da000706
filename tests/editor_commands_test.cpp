/*
 * Tests the editor's open and save commands against real temporary save files. openAndTell and
 * openSavedGameToEdit load a save's record into a MemoryForm, and saveAndTell writes the edited
 * fields back. Each command reports an EditorOutcome along with message text, caption and icon.
 * The file-scope session is reset in SetUp, so every test starts with no file open. The cases
 * check that failed opens leave the session and form untouched, and that read-only saves open for
 * viewing only. They also check the longest accepted path, and that a save changed on disk since
 * opening is not overwritten.
 */
#include "editor/editor_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "fields/memory_form.h"
#include "tests/fixtures/editor_fixture.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/save_fixture.h"

namespace {

// The save that the tests open and save.
EditSession session;

using namespace layout;

// Each test gets a fresh MemoryForm and a session started with platformFileAccess. The message is
// zeroed, so unset fields read as empty or null.
struct EditorCommands : ::testing::Test {
    MemoryForm memory;
    EditorMessage message{};

    void SetUp() override {
        initMemoryForm(memory);
        // Replacing the session before startSession drops any path and record left by an earlier
        // test, which SaveBeforeAnyOpenAsksForAFile depends on.
        session = EditSession{};
        startSession(session, platformFileAccess, nullptr, nullptr);
    }
    MemoryField& field(FieldId id) { return memory.fields[id]; }
};

TEST_F(EditorCommands, SaveBeforeAnyOpenAsksForAFile) {
    EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::NoFileToSave);
    // The trailing spaces are part of the expected text, and STREQ compares them.
    EXPECT_STREQ(message.text, "No file to save         ");
    EXPECT_EQ(message.caption, nullptr);
    EXPECT_EQ(message.icon, MessageIcon::Exclamation);
}

TEST_F(EditorCommands, OpenEditSaveChangesOnlyTheEditedFields) {
    Bytes save = makeSave(demoRecord(), 30000);
    TempFile file(save);
    ASSERT_EQ(openAndTell(session, file.path.c_str(), memory.form, &message),
              EditorOutcome::Loaded);
    EXPECT_STREQ(session.path, file.path.c_str());
    EXPECT_STREQ(field(NameField).text, "Aldric Thornvale");

    setFieldText(&field(HitPointsField), "99");
    selectFieldEntry(&field(HackingField), 9);
    setFieldText(&field(PowerField), "12");
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved);
    EXPECT_STREQ(message.text, "File has been saved        ");
    EXPECT_STREQ(message.caption, "File Saved");
    EXPECT_EQ(message.icon, MessageIcon::Information);

    Bytes expected = save;
    std::size_t at = recordOffsetIn(save);
    // The new value 99 is written low byte first across two bytes, so the high byte becomes 0.
    expected[at + hitPointsOffset] = 99;
    expected[at + hitPointsOffset + 1] = 0;
    // Selecting entry 9 of the hacking list stores 10.
    expected[at + hackingOffset] = 10;
    expected[at + attributesOffset + 5] = 12;
    // The first copy of the attributes only takes the new value because it matched before the
    // edit.
    expected[at + attributesFirstCopyOffset + 5] = 12;  // the demo's copies were equal before
    // Comparing the whole file shows that no byte outside the edited fields changed.
    EXPECT_EQ(file.bytes(), expected);
}

TEST_F(EditorCommands, AFailedOpenChangesNothingAndSaveStillWritesThePreviousFile) {
    TempFile loaded(makeSave(demoRecord(), 20000));
    ASSERT_EQ(openAndTell(session, loaded.path.c_str(), memory.form, &message),
              EditorOutcome::Loaded);
    setFieldText(&field(StrengthField), "42");  // an edit not yet saved

    TempFile tooShort(Bytes(100, 1));
    TempFile readOnly(makeSave(RecordBuilder(3).record, 20000));
    chmod(readOnly.path.c_str(), 0444);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {tooShort.path, "shorter than 10806 bytes"},
        {readOnly.path, "read-only"},
        {"/nonexistent/missing.sav", "does not exist"},
        {std::string(savePathSize, 'x'),
         "...: the path is longer than " + std::to_string(savePathSize - 1) + " bytes."},
    };
    // A copy of the record taken before any failed open, for comparison after each one.
    const CharacterRecord recordBefore = session.record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(openAndTell(session, c.path.c_str(), memory.form, &message),
                  EditorOutcome::OpenFailed);
        std::string text = message.text;
        // Only the first 200 bytes are searched for, because a too-long path is quoted only by its
        // start.
        EXPECT_NE(text.find(c.path.substr(0, 200)), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(message.icon, MessageIcon::Error);
        // Each failure must leave the open path, the record and the unsaved form edits exactly as
        // they were.
        EXPECT_STREQ(session.path, loaded.path.c_str());
        EXPECT_EQ(std::memcmp(session.record.bytes, recordBefore.bytes, recordSize), 0);
        EXPECT_STREQ(field(StrengthField).text, "42");
        EXPECT_STREQ(field(NameField).text, "Aldric Thornvale");
    }
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved);
    // Saving after the failed opens writes the first file and includes the edit made before them.
    EXPECT_EQ(loaded.bytes()[recordOffsetIn(loaded.bytes()) + attributesOffset], 42);
}

// A window opens a save that cannot be written to show it; Save says why it cannot write and
// changes nothing, until the file may be written again.
TEST_F(EditorCommands, AReadOnlySaveOpensToBeViewedAndSaveSaysWhyItCannotWrite) {
    TempFile readOnly(makeSave(demoRecord(), 20000));
    const Bytes before = readOnly.bytes();
    chmod(readOnly.path.c_str(), 0444);

    EditorReport report = openSavedGameToEdit(session, readOnly.path.c_str(), memory.form);
    ASSERT_EQ(report.outcome, EditorOutcome::Loaded);
    EXPECT_TRUE(session.readOnly);
    EXPECT_STREQ(session.path, readOnly.path.c_str());
    EXPECT_STREQ(field(NameField).text, "Aldric Thornvale");

    setFieldText(&field(HitPointsField), "99");
    // A session opened read-only refuses to save and leaves the file's bytes unchanged.
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
    EXPECT_NE(std::string(message.text).find("read-only"), std::string::npos) << message.text;
    EXPECT_EQ(readOnly.bytes(), before);
    EXPECT_TRUE(session.readOnly);

    // Made writable, which changes the file's status: opened again, it is edited as any other.
    chmod(readOnly.path.c_str(), 0644);
    // Making the file writable alone does not clear session.readOnly; only opening it again reads
    // the new status.
    ASSERT_EQ(openSavedGameToEdit(session, readOnly.path.c_str(), memory.form).outcome,
              EditorOutcome::Loaded);
    EXPECT_FALSE(session.readOnly);
    setFieldText(&field(HitPointsField), "99");
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved) << message.text;
    EXPECT_EQ(readOnly.bytes()[recordOffsetIn(before) + hitPointsOffset], 99);
}

// As long a path as the platform's file calls take opens and saves; one byte more is refused with
// a message that quotes its start without splitting a character.
TEST_F(EditorCommands, PathsAsLongAsThePlatformTakesOpenAndSave) {
    TempDirectory directory;
    std::string path = directory.path;
    // The path gains 200-byte directories while one more, with its slash, still leaves room below
    // savePathSize - 1.
    while (path.size() + 1 + 201 < savePathSize - 1) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
    }
    // The last name fills the path to exactly savePathSize - 1 bytes: one slash, the 's' bytes,
    // and the four bytes of ".sav".
    path += "/" + std::string(savePathSize - 1 - path.size() - 1 - 4, 's') + ".sav";
    ASSERT_EQ(path.size(), savePathSize - 1);
    Bytes save = makeSave(demoRecord(), 12000);
    writeBytes(path, save);

    ASSERT_EQ(openAndTell(session, path.c_str(), memory.form, &message), EditorOutcome::Loaded)
        << message.text;
    EXPECT_EQ(session.path, path);
    setFieldText(&field(HitPointsField), "99");
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved) << message.text;
    EXPECT_EQ(readBytes(path)[recordOffsetIn(save) + hitPointsOffset], 99);

    // A single byte past the limit fails, and the session keeps the path that was open.
    EXPECT_EQ(openAndTell(session, (path + "x").c_str(), memory.form, &message),
              EditorOutcome::OpenFailed);
    EXPECT_EQ(session.path, path);
}

TEST_F(EditorCommands, ATooLongPathIsQuotedWithoutSplittingACharacter) {
    // The 200 bytes quoted end inside a character of 2, 3 and 4 bytes.
    const std::string characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB2"};
    for (const std::string& character : characters) {
        // Each count of leading slashes, from 1 to the character's size, shifts where the 200-byte
        // cut lands inside a character. For example, one slash before 2-byte characters puts byte
        // 200 at the first byte of a character, so the quote drops it and is 199 bytes.
        for (std::size_t lead = 0; lead < character.size(); ++lead) {
            std::string path = std::string(lead + 1, '/');
            while (path.size() < savePathSize) path += character;
            SCOPED_TRACE(std::to_string(character.size()) + "-byte characters after " +
                         std::to_string(lead + 1) + " slashes");
            ASSERT_EQ(openAndTell(session, path.c_str(), memory.form, &message),
                      EditorOutcome::OpenFailed);
            std::string text = message.text;
            std::size_t start = std::strlen("Cannot open "), end = text.find("...: the path");
            ASSERT_EQ(text.rfind("Cannot open ", 0), 0u) << text;
            ASSERT_NE(end, std::string::npos) << text;
            // The quote is the text between "Cannot open " and "...: the path".
            std::string quoted = text.substr(start, end - start);
            EXPECT_EQ(path.rfind(quoted, 0), 0u);  // the start of the path
            EXPECT_LE(quoted.size(), 200u);
            EXPECT_GT(quoted.size(), 200u - character.size());
            // After the slashes, the quote must hold a whole number of characters, so no character
            // is split.
            EXPECT_EQ((quoted.size() - (lead + 1)) % character.size(), 0u) << quoted.size();
        }
    }
}

TEST_F(EditorCommands, SaveRefusesToWriteOverANewerSave) {
    Bytes save = makeSave(demoRecord(), 20000);
    TempFile file(save);
    ASSERT_EQ(openAndTell(session, file.path.c_str(), memory.form, &message),
              EditorOutcome::Loaded);
    // Flipping one record byte on disk after opening is enough for save to see the file as
    // changed.
    save[recordOffsetIn(save) + unknown1Offset] ^= 0xFF;  // the game saved meanwhile
    writeBytes(file.path, save);

    EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
    EXPECT_EQ(std::string(message.text),
              file.path +
                  " has changed on disk since it was opened. Open it again to edit the "
                  "current character.");
    EXPECT_EQ(message.icon, MessageIcon::Error);
    // The refused save leaves the newer bytes on disk untouched.
    EXPECT_EQ(file.bytes(), save);

    // Opening it again picks up the newer character, and saving works again.
    ASSERT_EQ(openAndTell(session, file.path.c_str(), memory.form, &message),
              EditorOutcome::Loaded);
    // Opening again reads the newer record, so the next save passes the changed-on-disk check.
    EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved);
}

}  // namespace
