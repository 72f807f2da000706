// Faults under Open and Save: failures of the file itself (injected through the file seam), a
// file that another program replaces or removes between Open and Save, and another process
// holding a lock. Each must give its reason, write nothing anywhere, and keep what the editor
// holds, so that the user can simply try again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "binding/memory_form.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/lock_holder.h"
#include "ui/editor_commands.h"

namespace {

using namespace layout;

constexpr std::size_t saveLength = 20000;

std::string reasonIn(const EditorMessage& message) {
    return message.text ? message.text : "";
}

struct FileFaultsTest : ::testing::Test {
    TempDirectory directory;
    std::string path = directory.file("game.sav");
    Bytes save = makeSave(demoRecord(), saveLength);  // both attribute copies are equal
    MemoryForm memory;
    EditorMessage message{};

    void SetUp() override {
        initMemoryForm(memory);
        savePath[0] = '\0';
        writeBytes(path, save);
    }

    void openAndEdit() {
        ASSERT_EQ(openSavedGame(path.c_str(), memory.form, &message), OpenOutcome::Loaded);
        setFieldText(&memory.fields[HitPointsField], "99");
    }

    // The save with the edit of openAndEdit, and nothing else, applied.
    Bytes editedSave() const {
        Bytes edited = save;
        edited[recordOffsetIn(save) + hitPointsOffset] = 99;
        edited[recordOffsetIn(save) + hitPointsOffset + 1] = 0;
        return edited;
    }
};

TEST_F(FileFaultsTest, AFailedOpenKeepsTheFormTheRecordAndTheFileSaveWritesTo) {
    struct Case {
        const char* what;
        FileFaults faults;
        RecordFileError error;
    };
    auto openFails = [](RecordFileError error) {
        FileFaults faults;
        faults.openError = error;
        return faults;
    };
    FileFaults positionFails, shortRead, emptyRead, failingRead;
    positionFails.positionError = RecordFileError::PositionFailed;
    shortRead.readLimit = recordSize - 1;
    emptyRead.readLimit = 0;
    failingRead.readLimit = 60;
    failingRead.readFails = true;
    const Case cases[] = {
        {"missing", openFails(RecordFileError::NotFound), RecordFileError::NotFound},
        {"read-only", openFails(RecordFileError::ReadOnly), RecordFileError::ReadOnly},
        {"in use", openFails(RecordFileError::InUse), RecordFileError::InUse},
        {"cannot open", openFails(RecordFileError::CannotOpen), RecordFileError::CannotOpen},
        {"cannot position", positionFails, RecordFileError::PositionFailed},
        {"149 bytes read", shortRead, RecordFileError::ShortRead},
        {"nothing read", emptyRead, RecordFileError::ShortRead},
        {"read fails after 60 bytes", failingRead, RecordFileError::ShortRead},
    };

    openAndEdit();
    std::string other = directory.file("other.sav");
    writeBytes(other, makeSave(RecordBuilder(5).record, 30000, 11));
    const MemoryForm formBefore = memory;
    const CharacterRecord recordBefore = characterRecord, onDiskBefore = recordOnDisk;
    const auto filesBefore = directory.contents();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileAccess seam;
        seam.faults = c.faults;
        EXPECT_EQ(openSavedGame(other.c_str(), memory.form, &message), OpenOutcome::Failed);
        EXPECT_NE(reasonIn(message).find(recordFileErrorReason(c.error)), std::string::npos)
            << reasonIn(message);
        EXPECT_TRUE(sameFormContents(memory, formBefore));
        EXPECT_TRUE(sameRecord(characterRecord, recordBefore));
        EXPECT_TRUE(sameRecord(recordOnDisk, onDiskBefore));
        EXPECT_STREQ(savePath, path.c_str());
        EXPECT_TRUE(seam.trace.writes.empty());
        EXPECT_EQ(seam.trace.opened, seam.trace.closed);
        EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
    }
    // Save still goes to the file that was loaded, with the edit made before.
    ASSERT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved);
    EXPECT_EQ(readBytes(path), editedSave());
}

TEST_F(FileFaultsTest, AFailedSaveLeavesTheFileAsItWasAndTheNextSaveWorks) {
    struct Case {
        const char* what;
        FileFaults faults;
        RecordFileError error;
    };
    auto openFails = [](RecordFileError error) {
        FileFaults faults;
        faults.openError = error;
        return faults;
    };
    auto firstWrite = [](std::size_t limit, bool fails) {
        FileFaults faults;
        faults.writeLimit = limit;
        faults.writeFails = fails;
        faults.faultyWrites = 1;
        return faults;
    };
    FileFaults positionFails, shortGuardRead, failingGuardRead;
    positionFails.positionError = RecordFileError::PositionFailed;
    shortGuardRead.readLimit = 100;
    failingGuardRead.readLimit = 10;
    failingGuardRead.readFails = true;
    const Case cases[] = {
        {"in use", openFails(RecordFileError::InUse), RecordFileError::InUse},
        {"read-only", openFails(RecordFileError::ReadOnly), RecordFileError::ReadOnly},
        {"missing", openFails(RecordFileError::NotFound), RecordFileError::NotFound},
        {"cannot open", openFails(RecordFileError::CannotOpen), RecordFileError::CannotOpen},
        {"cannot position", positionFails, RecordFileError::PositionFailed},
        {"the record reads short", shortGuardRead, RecordFileError::ShortRead},
        {"reading the record fails", failingGuardRead, RecordFileError::ShortRead},
        {"nothing written", firstWrite(0, true), RecordFileError::ShortWrite},
        {"85 bytes written, then none", firstWrite(85, false), RecordFileError::ShortWrite},
        {"85 bytes written, then an error", firstWrite(85, true), RecordFileError::ShortWrite},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        openAndEdit();
        const auto filesBefore = directory.contents();
        {
            FaultyFileAccess seam;
            seam.faults = c.faults;
            EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Failed);
            EXPECT_NE(reasonIn(message).find(recordFileErrorReason(c.error)), std::string::npos)
                << reasonIn(message);
            EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
            for (const FileRange& write : seam.trace.writes) {
                EXPECT_GE(write.offset, recordOffsetIn(save));
                EXPECT_LE(write.offset + write.size, recordOffsetIn(save) + recordSize);
            }
            EXPECT_EQ(seam.trace.opened, seam.trace.closed);
        }
        ASSERT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved) << reasonIn(message);
        EXPECT_EQ(readBytes(path), editedSave());
    }
}

// Another program replaces or removes the save between Open and Save.
TEST_F(FileFaultsTest, SaveWritesNothingWhenTheFileWasReplacedOrRemoved) {
    struct Case {
        const char* what;
        Bytes replacement;  // empty: the file is removed
        RecordFileError error;
    };
    Bytes sameLengthOtherRecord = makeSave(RecordBuilder(8).record, saveLength);
    Bytes sameRecordOneByteOff = save;
    sameRecordOneByteOff[recordOffsetIn(save) + unknown3Offset + 10] ^= 0x40;
    const Case cases[] = {
        {"another character, same length", sameLengthOtherRecord, RecordFileError::ChangedOnDisk},
        {"an uninterpreted byte differs", sameRecordOneByteOff, RecordFileError::ChangedOnDisk},
        {"removed", Bytes(), RecordFileError::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        openAndEdit();
        if (c.replacement.empty()) {
            ASSERT_EQ(std::remove(path.c_str()), 0);
        } else {
            // As a game does it: write a new file, then rename it over the old one.
            std::string fresh = directory.file("game.sav.new");
            writeBytes(fresh, c.replacement);
            ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
        }
        const auto filesBefore = directory.contents();
        EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Failed);
        EXPECT_NE(reasonIn(message).find(c.error == RecordFileError::ChangedOnDisk
                                             ? "has changed on disk"
                                             : recordFileErrorReason(c.error)),
                  std::string::npos)
            << reasonIn(message);
        EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
    }
}

TEST_F(FileFaultsTest, AnotherProcessHoldingALockKeepsSaveOutAndAWriterKeepsOpenOut) {
    struct Case {
        const char* what;
        int command;
        short type;
        OpenOutcome open;
    };
    const Case cases[] = {
        {"a reader, open-file-description lock", F_OFD_SETLK, F_RDLCK, OpenOutcome::Loaded},
        {"a writer, open-file-description lock", F_OFD_SETLK, F_WRLCK, OpenOutcome::Failed},
        {"a reader, classic process lock", F_SETLK, F_RDLCK, OpenOutcome::Loaded},
        {"a writer, classic process lock", F_SETLK, F_WRLCK, OpenOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        initMemoryForm(memory);
        savePath[0] = '\0';
        {
            LockHolder other(path, c.type, c.command, LockPlace::OtherProcess);
            ASSERT_TRUE(other.locked);
            EXPECT_EQ(openSavedGame(path.c_str(), memory.form, &message), c.open);
            if (c.open == OpenOutcome::Failed) {
                EXPECT_NE(reasonIn(message).find("in use"), std::string::npos) << reasonIn(message);
                EXPECT_EQ(savePath[0], '\0');
                continue;
            }
            setFieldText(&memory.fields[HitPointsField], "99");
            EXPECT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Failed);
            EXPECT_NE(reasonIn(message).find("in use"), std::string::npos) << reasonIn(message);
            EXPECT_EQ(readBytes(path), save);
        }
        // Once the other process has let go, the same save goes through.
        ASSERT_EQ(saveSavedGame(memory.form, &message), SaveOutcome::Saved);
        EXPECT_EQ(readBytes(path), editedSave());
    }
}

}  // namespace
