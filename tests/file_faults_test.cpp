// Faults under Open and Save: failures of the file itself (injected through the file seam), a
// file that another program replaces or removes between Open and Save, and another process
// holding a lock. Each must give its reason, write nothing anywhere, and keep what the editor
// holds, so that the user can simply try again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "tests/fixtures/editor_fixture.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/lock_holder.h"
#include "tests/fixtures/system_call_faults.h"

namespace {

// The save that the tests open and save.
EditSession session;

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
        startSession(session, testFileAccess, nullptr, nullptr);
        writeBytes(path, save);
    }

    void openAndEdit() {
        ASSERT_EQ(openAndTell(session, path.c_str(), memory.form, &message), EditorOutcome::Loaded);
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
    const CharacterRecord recordBefore = session.record, onDiskBefore = session.onDisk;
    const auto filesBefore = directory.contents();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileAccess seam;
        seam.faults = c.faults;
        EXPECT_EQ(openAndTell(session, other.c_str(), memory.form, &message),
                  EditorOutcome::OpenFailed);
        EXPECT_NE(reasonIn(message).find(recordFileErrorReason(c.error)), std::string::npos)
            << reasonIn(message);
        EXPECT_TRUE(sameFormContents(memory, formBefore));
        EXPECT_TRUE(sameRecord(session.record, recordBefore));
        EXPECT_TRUE(sameRecord(session.onDisk, onDiskBefore));
        EXPECT_STREQ(session.path, path.c_str());
        EXPECT_TRUE(seam.trace.writes.empty());
        EXPECT_EQ(seam.trace.opened, seam.trace.closed);
        EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
    }
    // Save still goes to the file that was loaded, with the edit made before.
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved);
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
    FileFaults positionFails, shortGuardRead, failingGuardRead, flushFails;
    positionFails.positionError = RecordFileError::PositionFailed;
    flushFails.flushFails = true;
    flushFails.faultyFlushes = 1;  // putting the bytes back is confirmed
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
        {"the disk reports an error on the flush", flushFails, RecordFileError::FlushFailed},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        openAndEdit();
        const auto filesBefore = directory.contents();
        {
            FaultyFileAccess seam;
            seam.faults = c.faults;
            EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
            EXPECT_NE(reasonIn(message).find(recordFileErrorReason(c.error)), std::string::npos)
                << reasonIn(message);
            EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
            for (const FileRange& write : seam.trace.writes) {
                EXPECT_GE(write.offset, recordOffsetIn(save));
                EXPECT_LE(write.offset + write.size, recordOffsetIn(save) + recordSize);
            }
            EXPECT_EQ(seam.trace.opened, seam.trace.closed);
        }
        ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved)
            << reasonIn(message);
        EXPECT_EQ(readBytes(path), editedSave());
    }
}

// When a write stops part-way (or the disk does not confirm it) and the bytes that were there
// cannot be put back either, the save may now hold part of the edit: Save says so, and takes the
// record now on disk as the one the next Save compares with, so that saving again writes the
// character whole instead of being refused as a change by another program.
TEST_F(FileFaultsTest, ASaveThatCannotBePutBackIsNamedDamagedAndTheNextSaveWritesItWhole) {
    struct Case {
        const char* what;
        FileFaults faults;
        bool hitPointsWritten;  // the edit's first 85 bytes hold the hit points, not Strength
    };
    FileFaults stopsThenPutBackFails, flushThenPutBackFails, flushThenPutBackUnconfirmed;
    stopsThenPutBackFails.firstWriteLimits = {85, 0};
    stopsThenPutBackFails.writeFails = true;
    stopsThenPutBackFails.faultyWrites = 2;
    flushThenPutBackFails.flushFails = true;
    flushThenPutBackFails.firstWriteLimits = {recordSize, 0};
    flushThenPutBackFails.writeFails = true;
    flushThenPutBackFails.faultyWrites = 2;
    flushThenPutBackUnconfirmed.flushFails = true;  // both flushes
    const Case cases[] = {
        {"85 bytes written, then nothing put back", stopsThenPutBackFails, true},
        {"written, the flush fails, nothing put back", flushThenPutBackFails, true},
        {"written, the flush fails, put back unconfirmed", flushThenPutBackUnconfirmed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        openAndEdit();
        setFieldText(&memory.fields[StrengthField], "42");
        {
            FaultyFileAccess seam;
            seam.faults = c.faults;
            EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
            EXPECT_NE(reasonIn(message).find(
                          "the character was written only in part and could not be put back, "
                          "so the save may be damaged: its character may hold part of the edit. "
                          "Save again to write it whole."),
                      std::string::npos)
                << reasonIn(message);
        }
        Bytes now = readBytes(path);
        ASSERT_EQ(now.size(), save.size());
        EXPECT_EQ(now[recordOffsetIn(now) + hitPointsOffset], c.hitPointsWritten ? 99 : 87);
        EXPECT_TRUE(sameRecord(session.onDisk, recordIn(now)));  // what the next Save compares with
        // Nothing outside the record moved.
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + recordOffsetIn(now), save.begin()));

        ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved)
            << reasonIn(message);
        Bytes edited = editedSave();
        edited[recordOffsetIn(edited) + attributesFirstCopyOffset] = 42;
        edited[recordOffsetIn(edited) + attributesOffset] = 42;
        EXPECT_EQ(readBytes(path), edited);
    }
}

// The POSIX seam as the system answers it, each answer made by a seccomp filter in a child
// process: a file system that cannot lock (EINVAL, ENOLCK, ENOSYS) or lease is still edited, with
// the checks that need neither; only a lock held elsewhere is "in use"; a full disk, a quota and
// an input/output error are named.
TEST_F(FileFaultsTest, TheSystemsReasonsAreNamedAndAFileThatCannotBeLockedIsStillEdited) {
    if (!systemCallFaultsWork()) GTEST_SKIP() << "no seccomp filters here";
    const std::string loaded = "loaded", saved = "saved";
    struct Case {
        const char* what;
        std::vector<SystemCallFault> faults;
        std::string open, save;  // "loaded", "saved", or what the message says
        bool edited;
    };
    auto bothLocks = [](int error) {
        return std::vector<SystemCallFault>{{SYS_fcntl, F_OFD_SETLK, error},
                                            {SYS_fcntl, F_SETLK, error}};
    };
    const std::string inUse = recordFileErrorReason(RecordFileError::InUse);
    const std::string damaged = "may be damaged";
    const Case cases[] = {
        {"no open-file-description locks (EINVAL)",
         {{SYS_fcntl, F_OFD_SETLK, EINVAL}},
         loaded,
         saved,
         true},
        {"no locks at all (EINVAL)", bothLocks(EINVAL), loaded, saved, true},
        {"no locks at all (ENOLCK)", bothLocks(ENOLCK), loaded, saved, true},
        {"no locks at all (ENOSYS)", bothLocks(ENOSYS), loaded, saved, true},
        {"no leases (EINVAL)", {{SYS_fcntl, F_SETLEASE, EINVAL}}, loaded, saved, true},
        {"no locks and no leases",
         {{SYS_fcntl, F_OFD_SETLK, ENOLCK},
          {SYS_fcntl, F_SETLK, ENOLCK},
          {SYS_fcntl, F_SETLEASE, EINVAL}},
         loaded,
         saved,
         true},
        {"a lock held elsewhere (EAGAIN)", {{SYS_fcntl, F_OFD_SETLK, EAGAIN}}, inUse, "", false},
        {"a classic lock held elsewhere (EACCES)",
         {{SYS_fcntl, F_OFD_SETLK, EINVAL}, {SYS_fcntl, F_SETLK, EACCES}},
         inUse,
         "",
         false},
        {"a full disk", {{SYS_pwrite64, -1, ENOSPC}}, loaded, "the disk is full", false},
        {"a quota", {{SYS_pwrite64, -1, EDQUOT}}, loaded, "the disk quota is used up", false},
        {"an input/output error while writing",
         {{SYS_pwrite64, -1, EIO}},
         loaded,
         "the disk reported an input/output error",
         false},
        {"an input/output error while reading",
         {{SYS_pread64, -1, EIO}},
         "the disk reported an input/output error",
         "",
         false},
        // The bytes are put back, but their flush fails too: nobody can say what is on disk.
        {"an input/output error on the flush", {{SYS_fdatasync, -1, EIO}}, loaded, damaged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        std::string outcome = runWithFailingCalls(c.faults, [&] {
            FaultyFileAccess seam;
            seam.virtualClock = true;
            seam.wallClockAhead = aSecondAhead;  // the save, written just now, looks settled
            if (openAndTell(session, path.c_str(), memory.form, &message) != EditorOutcome::Loaded)
                return reasonIn(message);
            setFieldText(&memory.fields[HitPointsField], "99");
            return loaded + "; " +
                   (saveAndTell(session, memory.form, &message) == EditorOutcome::Saved
                        ? saved
                        : reasonIn(message));
        });
        if (c.open == loaded) {
            EXPECT_EQ(outcome.rfind(loaded + "; ", 0), 0u) << outcome;
            EXPECT_NE(outcome.find(c.save, loaded.size()), std::string::npos) << outcome;
        } else {
            EXPECT_NE(outcome.find(c.open), std::string::npos) << outcome;
            EXPECT_EQ(outcome.find(loaded), std::string::npos) << outcome;
        }
        EXPECT_EQ(readBytes(path), c.edited ? editedSave() : save);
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
        EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
        EXPECT_NE(reasonIn(message).find(c.error == RecordFileError::ChangedOnDisk
                                             ? "has changed on disk"
                                             : recordFileErrorReason(c.error)),
                  std::string::npos)
            << reasonIn(message);
        EXPECT_EQ(differenceBetween(filesBefore, directory.contents()), "");
    }
}

// Another program beside Open and Save, holding the save throughout. A program that only reads
// it, locked or not, stops neither; one that has it open for writing does not stop Open, which
// reads it at rest, but keeps Save out, which says so; one that holds a lock for writing keeps
// both out, as in use. Refusals come after a second of trying again (here on a clock that only
// the pauses move, the time of day a second ahead so that the save looks settled).
TEST_F(FileFaultsTest, AProgramThatHoldsTheSaveStopsOnlyWhatItMustStop) {
    struct Case {
        const char* what;
        int command;              // 0: no lock, the file only held open
        short type;               // F_RDLCK: open for reading; F_WRLCK: for reading and writing
        const char* openRefusal;  // nullptr: Open loads
        const char* saveRefusal;  // nullptr: Save saves
    };
    const char* inUse = "in use by another program";
    const char* openForWriting =
        "another program has the file open for writing (the game may be running)";
    const Case cases[] = {
        {"a reader, open-file-description lock", F_OFD_SETLK, F_RDLCK, nullptr, nullptr},
        {"a reader, classic process lock", F_SETLK, F_RDLCK, nullptr, nullptr},
        {"a reader that takes no lock", 0, F_RDLCK, nullptr, nullptr},
        {"a writer, open-file-description lock", F_OFD_SETLK, F_WRLCK, inUse, inUse},
        {"a writer, classic process lock", F_SETLK, F_WRLCK, inUse, inUse},
        {"a writer that takes no lock", 0, F_WRLCK, nullptr, openForWriting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        initMemoryForm(memory);
        startSession(session, testFileAccess, nullptr, nullptr);
        LockHolder other(path, c.type, c.command, LockPlace::OtherProcess);
        ASSERT_TRUE(other.locked);
        FaultyFileAccess seam;
        seam.virtualClock = true;
        seam.wallClockAhead = aSecondAhead;
        EditorOutcome opened = openAndTell(session, path.c_str(), memory.form, &message);
        if (c.openRefusal) {
            EXPECT_EQ(opened, EditorOutcome::OpenFailed);
            EXPECT_NE(reasonIn(message).find(c.openRefusal), std::string::npos)
                << reasonIn(message);
            EXPECT_EQ(session.path[0], '\0');
            EXPECT_EQ(seam.trace.paused, briefRetryMicroseconds);
            continue;
        }
        ASSERT_EQ(opened, EditorOutcome::Loaded) << reasonIn(message);
        EXPECT_TRUE(sameRecord(session.record, recordIn(save)));
        setFieldText(&memory.fields[HitPointsField], "99");
        const std::uint64_t pausedBeforeSave = seam.trace.paused;
        EditorOutcome saved = saveAndTell(session, memory.form, &message);
        if (c.saveRefusal) {
            EXPECT_EQ(saved, EditorOutcome::SaveFailed);
            EXPECT_NE(reasonIn(message).find(c.saveRefusal), std::string::npos)
                << reasonIn(message);
            EXPECT_EQ(seam.trace.paused - pausedBeforeSave, briefRetryMicroseconds);
            EXPECT_EQ(readBytes(path), save);
        } else {
            EXPECT_EQ(saved, EditorOutcome::Saved) << reasonIn(message);
            EXPECT_EQ(readBytes(path), editedSave());
        }
    }
}

TEST_F(FileFaultsTest, ASaveIsReportedOnlyOnceFlushedToTheDisk) {
    openAndEdit();
    FaultyFileAccess seam;
    ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved)
        << reasonIn(message);
    // open, measure, position, read the record there, measure again, check the path, write,
    // flush, read the record back (where no lease keeps other writers out), measure, close
    EXPECT_EQ(seam.trace.calls, leasesWorkIn(directory.path) ? "omprmcwfmx" : "omprmcwfrmx");
    EXPECT_EQ(readBytes(path), editedSave());
}

// True once /proc/locks shows process `breaker` waiting for a lease to be given up.
bool waitsForALease(pid_t breaker) {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("BREAKER") != std::string::npos &&
                line.find(" " + std::to_string(breaker) + " ") != std::string::npos)
                return true;
        usleep(1000);
    }
    return false;
}

// A game that opens the save to rewrite it while a load or a save is under way: it waits until
// the editor has closed the file, the editor reads or writes the record whole meanwhile, and the
// signal that tells the editor so does not end the editor.
TEST_F(FileFaultsTest, AGameOpeningTheFileDuringALoadOrASaveWaitsForItAndTheEditorLivesOn) {
    if (!leasesWorkIn(directory.path)) GTEST_SKIP() << "no leases on " << directory.path;
    const Bytes gameBytes = makeSave(RecordBuilder(6).record, 16384, 5);
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "a save" : "a load");
        writeBytes(path, save);
        initMemoryForm(memory);
        if (saving) openAndEdit();
        // The game starts before the editor's open, so that it holds none of its descriptors.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t game = fork();
        if (game == 0) {
            close(go[1]);
            char ignored;
            if (read(go[0], &ignored, 1) != 1) _exit(2);
            int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC);
            bool written =
                descriptor >= 0 && write(descriptor, gameBytes.data(), gameBytes.size()) ==
                                       static_cast<ssize_t>(gameBytes.size());
            _exit(written && close(descriptor) == 0 ? 0 : 1);
        }
        close(go[0]);
        bool gameWaited = false;
        {
            FaultyFileAccess seam;
            seam.afterRead = [&] {
                if (write(go[1], "g", 1) == 1) gameWaited = waitsForALease(game);
            };
            if (saving) {
                EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved)
                    << reasonIn(message);
            } else {
                EXPECT_EQ(openAndTell(session, path.c_str(), memory.form, &message),
                          EditorOutcome::Loaded)
                    << reasonIn(message);
                EXPECT_EQ(seam.trace.calls,
                          "omrprx");  // the record read once: nobody could write meanwhile
                EXPECT_TRUE(sameRecord(session.record, recordIn(save)));
            }
        }
        close(go[1]);
        int status = 0;
        ASSERT_EQ(waitpid(game, &status, 0), game);
        EXPECT_TRUE(gameWaited) << "the game's open did not wait for the editor";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readBytes(path), gameBytes);  // the game wrote after the editor, whole
    }
}

// The record's 150 bytes in hexadecimal: a readable outcome of a child process.
std::string hexOf(const CharacterRecord& record) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : record.bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Where nothing keeps writers out during a load (no leases here: a seccomp filter refuses them,
// as a file system without leases does), the load is taken only at rest: both reads agree, the
// file's identity, length and times are as they were before the first, and its last change is
// older than the settle time; otherwise it is tried again, and refused once the second is up.
// Whatever another program does, Open never shows a character that was not on disk whole.
TEST_F(FileFaultsTest, OpenNeverShowsACharacterThatAnotherProgramWasWriting) {
    if (!systemCallFaultsWork()) GTEST_SKIP() << "no seccomp filters here";
    const Bytes other = makeSave(RecordBuilder(8).record, saveLength);  // same length
    struct Case {
        const char* what;
        bool settled;                          // the time of day a second ahead of the file's
        std::function<void(int read)> writer;  // runs after each read, counted from 1
        std::function<void()> atPause;         // runs at each pause before a retry
        const Bytes* shown;                    // the save whose character Open shows; none: refused
        const char* calls;                     // for a refusal, its reason
    };
    auto flipHitPoints = [&] {
        Bytes now = readBytes(path);
        now[recordOffsetIn(now) + hitPointsOffset] ^= 1;
        writeBytes(path, now);
    };
    auto touch = [&] {
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    // A game part-way through its save, pausing between two writes: the record and the file
    // agree across the two reads, but the file changed just now.
    auto writeTheFirstHalfAgain = [&] {
        int descriptor = open(path.c_str(), O_WRONLY);
        ssize_t ignored = pwrite(descriptor, save.data(), 4096, 0);
        (void)ignored;
        close(descriptor);
    };
    // The first read is of the file's first bytes (is it a save at all?), then the record twice.
    const Case cases[] = {
        {"nobody writes", true, [](int) {}, [] {}, &save, "omrprrmcx"},
        {"another character written between the two reads, once", true,
         [&](int read) {
             if (read == 2) writeBytes(path, other);
         },
         [] {}, &other, "omrprrmxzomrprrmcx"},
        {"only the time of change moved between the two reads, once", true,
         [&](int read) {
             if (read == 2) touch();
         },
         [] {}, &save, "omrprrmxzomrprrmcx"},
        {"the record changes between every two reads", true, [&](int) { flipHitPoints(); }, [] {},
         nullptr, recordFileErrorReason(RecordFileError::BeingWritten)},
        {"a game writing its save in pieces, between two of them at every try", false, [](int) {},
         writeTheFirstHalfAgain, nullptr, recordFileErrorReason(RecordFileError::BeingWritten)},
    };
    const std::vector<SystemCallFault> noLeases = {{SYS_fcntl, F_SETLEASE, EINVAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        std::string outcome = runWithFailingCalls(noLeases, [&] {
            FaultyFileAccess seam;
            seam.virtualClock = true;
            seam.wallClockAhead = c.settled ? aSecondAhead : 0;
            seam.afterRead = [&] { c.writer(static_cast<int>(seam.trace.reads.size())); };
            seam.onPause = c.atPause;
            const MemoryForm formBefore = memory;
            if (openAndTell(session, path.c_str(), memory.form, &message) == EditorOutcome::Loaded)
                return "loaded " + hexOf(session.record) + " " + hexOf(session.onDisk) + " " +
                       seam.trace.calls;
            return "refused " + std::to_string(seam.trace.paused) + " " +
                   (sameFormContents(memory, formBefore) ? "form kept " : "form changed ") +
                   (session.path[0] ? "file chosen " : "no file ") + reasonIn(message);
        });
        if (c.shown) {
            const std::string shown = hexOf(recordIn(*c.shown));
            EXPECT_EQ(outcome, "loaded " + shown + " " + shown + " " + c.calls);
        } else {
            EXPECT_EQ(outcome, "refused 1000000 form kept no file Cannot open " + path + ": " +
                                   c.calls + ".");
        }
    }
}

// A program that holds the file for a moment (a game's write lock, its open for writing) does not
// make Open or Save fail: they try again, after pauses that start at about a millisecond, for a
// second in all; one that holds it the whole second gets its refusal. The clock here moves only
// with the pauses, so the second takes no time.
TEST_F(FileFaultsTest, AFileThatAnotherProgramHoldsIsTriedAgainForASecond) {
    struct Case {
        const char* what;
        bool saving;
        int letGoAfter;  // pauses; -1: never
        std::uint64_t retryFor;
    };
    const Case cases[] = {
        {"Open, beside a locking writer that lets go", false, 3, briefRetryMicroseconds},
        {"Open, beside a locking writer that stays", false, -1, briefRetryMicroseconds},
        {"Save, beside a writer that lets go", true, 3, briefRetryMicroseconds},
        {"Save, beside a writer that stays", true, -1, briefRetryMicroseconds},
        {"Save, beside a writer that stays, with no time to try again", true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        initMemoryForm(memory);
        if (c.saving) openAndEdit();
        // A write lock keeps a load out; an open for writing, lock or none, keeps a save out.
        auto other = std::make_unique<LockHolder>(path, F_WRLCK, c.saving ? 0 : F_OFD_SETLK,
                                                  LockPlace::OtherProcess);
        ASSERT_TRUE(other->locked);
        FaultyFileAccess seam;
        seam.virtualClock = true;
        int pauses = 0;
        seam.onPause = [&] {
            if (++pauses == c.letGoAfter) other.reset();
        };
        RetryTimer retry = startRetrying(testFileAccess, c.retryFor);
        bool done =
            c.saving ? saveAndTell(session, memory.form, &message, &retry) == EditorOutcome::Saved
                     : openAndTell(session, path.c_str(), memory.form, &message, FileUse::Load,
                                   &retry) == EditorOutcome::Loaded;
        if (c.letGoAfter > 0) {
            EXPECT_TRUE(done) << reasonIn(message);
            EXPECT_EQ(pauses, c.letGoAfter);
            EXPECT_LE(seam.trace.paused, 7000u);  // 1 ms, 2 ms, 4 ms at the most
            EXPECT_EQ(readBytes(path), c.saving ? editedSave() : save);
        } else {
            EXPECT_FALSE(done);
            EXPECT_NE(reasonIn(message).find(c.saving ? "has the file open for writing"
                                                      : "in use by another program"),
                      std::string::npos)
                << reasonIn(message);
            EXPECT_EQ(seam.trace.paused, c.retryFor);
            if (c.retryFor == 0) {
                EXPECT_EQ(pauses, 0);
            }
            EXPECT_EQ(readBytes(path), save);
        }
    }
}

// A new file renamed over the save between the check and the write: the write would go to a file
// that nobody will read again, so nothing is written and Save says why.
TEST_F(FileFaultsTest, SaveWritesNothingWhenTheFileIsReplacedJustBeforeTheWrite) {
    openAndEdit();
    const std::string fresh = directory.file("game.sav.new");
    writeBytes(fresh, save);  // the same bytes, in another file
    FaultyFileAccess seam;
    seam.afterRead = [&] {
        if (seam.trace.reads.size() == 1) {
            ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
        }
    };
    EXPECT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::SaveFailed);
    EXPECT_NE(reasonIn(message).find("has changed on disk"), std::string::npos)
        << reasonIn(message);
    EXPECT_TRUE(seam.trace.writes.empty());
    EXPECT_EQ(readBytes(path), save);
}

// Where no lease can be had (here: a file of another user, which only its owner may lease), the
// lock alone remains, and the save still refuses a file that was rewritten in place or replaced
// between the check and the write. Needs root, to be another user.
TEST_F(FileFaultsTest, WithoutALeaseSaveStillRefusesAFileRewrittenBeforeTheWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
    ASSERT_EQ(chmod(directory.path.c_str(), 0777), 0);
    const Bytes longer = makeSave(demoRecord(), saveLength + 4096, 8);
    struct Case {
        const char* what;
        int rewrite;  // 0: none; 1: truncated and rewritten longer in place; 2: replaced
        const char* reason;
    };
    const Case cases[] = {
        {"nothing happens", 0, nullptr},
        {"rewritten in place, longer", 1, "has changed on disk"},
        {"replaced by a file of the same length", 2, "has changed on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, save);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        pid_t editor = fork();
        if (editor == 0) {
            close(result[0]);
            std::string outcome = "cannot become nobody";
            if (setgid(65534) == 0 && setuid(65534) == 0) {
                openAndEdit();
                FaultyFileAccess seam;
                seam.afterRead = [&] {
                    if (seam.trace.reads.size() != 1 || c.rewrite == 0) return;
                    if (c.rewrite == 1) {
                        int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC);
                        if (write(descriptor, longer.data(), longer.size()) < 0) outcome = "!";
                        close(descriptor);
                    } else {
                        std::string fresh = directory.file("game.sav.new");
                        writeBytes(fresh, save);
                        std::rename(fresh.c_str(), path.c_str());
                    }
                };
                outcome = saveAndTell(session, memory.form, &message) == EditorOutcome::Saved
                              ? "saved"
                              : reasonIn(message);
            }
            ssize_t ignored = write(result[1], outcome.data(), outcome.size());
            (void)ignored;
            _exit(0);
        }
        close(result[1]);
        std::string outcome;
        char buffer[512];
        for (ssize_t count; (count = read(result[0], buffer, sizeof buffer)) > 0;)
            outcome.append(buffer, static_cast<std::size_t>(count));
        close(result[0]);
        waitpid(editor, nullptr, 0);
        if (c.reason == nullptr) {
            EXPECT_EQ(outcome, "saved");
            EXPECT_EQ(readBytes(path), editedSave());
        } else {
            EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
            EXPECT_EQ(readBytes(path), c.rewrite == 1 ? longer : save);
        }
    }
}

// The bytes of `now` that a save may not have made of `version`: all but the hit points, which
// the saves below change, in the record's place for the file's length.
long corruptedBytes(const Bytes& version, const Bytes& now) {
    long corrupted = 0;
    const std::size_t hitPoints = recordOffsetIn(version) + hitPointsOffset;
    for (std::size_t i = 0; i < std::max(version.size(), now.size()); ++i) {
        if (i >= version.size() || i >= now.size())
            ++corrupted;
        else if (now[i] != version[i] && i != hitPoints && i != hitPoints + 1)
            ++corrupted;
    }
    return corrupted;
}

// A game that takes no lock rewrites the save over and over (truncating it, then writing it
// whole, 12000 and 16384 bytes long in turn, the same character in both) while the editor opens
// and saves it over and over. The editor may lose the race, with a reason, but never writes into
// the wrong place: after each of its own writes the game finds its file exactly as it wrote it,
// but for the hit points that a save put where they belong. The editor pauses between its check
// and its write, as a busy machine would, so that the game has the time to slip in.
TEST_F(FileFaultsTest, AGameThatTakesNoLockNeverHasItsSaveCorrupted) {
    if (!leasesWorkIn(directory.path)) GTEST_SKIP() << "no write leases on " << directory.path;
    const Bytes versions[2] = {makeSave(demoRecord(), 12000, 21),
                               makeSave(demoRecord(), 16384, 22)};
    struct Shared {
        std::atomic<bool> stop;
        std::atomic<long> rounds, corrupted;
    };
    void* mapped =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    Shared* shared = new (mapped) Shared{};
    writeBytes(path, versions[1]);

    pid_t game = fork();
    if (game == 0) {
        for (long round = 0; !shared->stop; ++round) {
            const Bytes& version = versions[round % 2];
            int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC);
            if (descriptor < 0 || write(descriptor, version.data(), version.size()) !=
                                      static_cast<ssize_t>(version.size()))
                _exit(1);
            close(descriptor);
            shared->corrupted += corruptedBytes(version, readBytes(path));
            ++shared->rounds;
            usleep(100);  // a moment between two saves of the game, as a person plays on
        }
        _exit(0);
    }

    int tries = 0, saved = 0, inUse = 0, changed = 0, held = 0, writing = 0,
        notOpened = 0;  // tries: saves
    std::string unexpected;
    {
        FaultyFileAccess seam;
        seam.afterRead = [] { usleep(200); };
        while (tries < 1000 || shared->rounds < 500) {
            // Tried again for a moment, not the second a person would be given: what counts
            // here is where the writes go, not how often they are let through.
            RetryTimer moment = startRetrying(testFileAccess, 20000);
            initMemoryForm(memory);
            if (openAndTell(session, path.c_str(), memory.form, &message, FileUse::Load, &moment) !=
                EditorOutcome::Loaded) {
                ++notOpened;  // the game had not finished writing: too short, for one
                if (reasonIn(message).empty()) unexpected = "an Open failed without a reason";
                usleep(50);  // as a user would, let the game finish before trying again
                continue;
            }
            ++tries;
            setFieldText(&memory.fields[HitPointsField], std::to_string(tries % 1000).c_str());
            if (saveAndTell(session, memory.form, &message, &moment) == EditorOutcome::Saved)
                ++saved;
            else if (reasonIn(message).find("in use by another program") != std::string::npos)
                ++inUse;
            else if (reasonIn(message).find("has changed on disk") != std::string::npos)
                ++changed;
            else if (reasonIn(message).find("has the file open for writing") != std::string::npos)
                ++held;
            // Where the game's write and the save's checks meet on a busy machine, the moment of
            // retries can run out while the file is still moving.
            else if (reasonIn(message).find("is being written by another program") !=
                     std::string::npos)
                ++writing;
            else
                unexpected = reasonIn(message);
        }
    }
    shared->stop = true;
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Bytes last = readBytes(path);
    long corrupted =
        shared->corrupted +
        corruptedBytes(last.size() == versions[0].size() ? versions[0] : versions[1], last);
    std::cout << "  " << tries << " saves tried while the game rewrote its save " << shared->rounds
              << " times: " << saved << " saved, " << inUse << " refused as in use, " << changed
              << " refused as changed on disk, " << held << " as open for writing, " << writing
              << " as being written, " << notOpened << " not opened; " << corrupted
              << " bytes corrupted\n";
    EXPECT_EQ(corrupted, 0);
    EXPECT_EQ(unexpected, "");
    munmap(mapped, sizeof(Shared));
}

}  // namespace
