#include "record/character_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "record/file_access.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/lock_holder.h"
#include "tests/fixtures/save_fixture.h"
#include "tests/fixtures/system_call_faults.h"

namespace {

using namespace layout;

constexpr std::size_t minimumLength = static_cast<std::size_t>(recordDistanceFromEnd);

TEST(ReadRecordFile, ReadsTheRecordTenThousandEightHundredSixBytesBeforeTheEnd) {
    for (std::size_t length : {minimumLength, minimumLength + 1, minimumLength + 149,
                               std::size_t{16384}, std::size_t{300000}}) {
        SCOPED_TRACE(length);
        Bytes save = makeSave(RecordBuilder(static_cast<std::uint32_t>(length)).record, length);
        TempFile file(save);
        CharacterRecord record{}, onDisk{};
        FileStamp stamp{};
        ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        EXPECT_TRUE(sameRecord(record, recordIn(save)));
        EXPECT_TRUE(sameRecord(onDisk, recordIn(save)));
        EXPECT_EQ(file.bytes(), save) << "loading changes nothing";
    }
}

TEST(ReadRecordFile, AFileOfExactly10806BytesHoldsTheRecordInItsFirst150) {
    Bytes save = makeSave(RecordBuilder(3).record, minimumLength);
    TempFile file(save);
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::None);
    EXPECT_EQ(std::memcmp(record.bytes, save.data(), recordSize), 0);
}

// Every failure leaves the caller's record and remembered bytes as they were, and the file too.
TEST(ReadRecordFile, FailsWithAReasonAndChangesNothing) {
    struct Case {
        const char* what;
        Bytes contents;
        mode_t mode;
        std::int64_t ahead;  // of the time of day: aSecondAhead, the file looks settled
        RecordFileError error;
    };
    // A file too short for a record that changed just now is a game writing its save anew.
    const Case cases[] = {
        {"10805 bytes", Bytes(minimumLength - 1, 0x5A), 0644, aSecondAhead,
         RecordFileError::TooShort},
        {"empty", Bytes(), 0644, aSecondAhead, RecordFileError::TooShort},
        {"10805 bytes, written just now", Bytes(minimumLength - 1, 0x5A), 0644, 0,
         RecordFileError::BeingWritten},
        {"empty, written just now", Bytes(), 0644, 0, RecordFileError::BeingWritten},
        {"read-only", makeSave(RecordBuilder().record, 20000), 0444, 0, RecordFileError::ReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.contents);
        chmod(file.path.c_str(), c.mode);
        FaultyFileAccess seam;
        seam.wallClockAhead = c.ahead;
        CharacterRecord record = RecordBuilder(1).record, onDisk = RecordBuilder(2).record;
        FileStamp stamp{};
        const CharacterRecord recordBefore = record, onDiskBefore = onDisk;
        EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  c.error);
        EXPECT_TRUE(sameRecord(record, recordBefore));
        EXPECT_TRUE(sameRecord(onDisk, onDiskBefore));
        EXPECT_EQ(file.bytes(), c.contents);
    }
}

// A game that truncates its save to write it anew: the file shows its new length before its new
// time of change, for as long as the truncation takes, which a busy machine stretches without
// bound (8 ms measured on an idle machine, 48 ms beside programs that keep every core busy).
// Where nothing keeps writers out (no leases here: a seccomp filter refuses them), a file too
// short for a record is watched for the settle time: one whose change shows at any moment of it
// is being written, and only one unchanged throughout is too short. Where a lease keeps writers
// out, nobody is part-way through truncating the file, and it is too short at once. The clock
// moves only with the pauses, so that the watch takes no time; the time of day runs a second
// ahead, so that the file's last change looks settled, as it does before a truncation's shows.
TEST(ReadRecordFile, AFileCutShortIsBeingWrittenWhenItChangesWithinTheSettleTime) {
    struct Case {
        const char* what;
        bool leases;
        std::uint64_t changesAfter;  // microseconds of the watch; 0: never
        RecordFileError error;
    };
    const Case cases[] = {
        {"its change shows after 1 ms", false, 1000, RecordFileError::BeingWritten},
        {"after 48 ms", false, 48000, RecordFileError::BeingWritten},
        {"after 499 ms", false, 499000, RecordFileError::BeingWritten},
        {"never", false, 0, RecordFileError::TooShort},
        {"never, under a lease", true, 0, RecordFileError::TooShort},
    };
    const auto settle = static_cast<std::uint64_t>(settleNanoseconds / 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.leases ? !leasesWorkIn(TempDirectory().path) : !systemCallFaultsWork()) {
            std::cout << "  " << c.what << ": not tried, no "
                      << (c.leases ? "leases in /tmp" : "seccomp filters here") << "\n";
            continue;
        }
        const Bytes contents(100, 0x5A);
        TempFile file(contents);
        auto read = [&] {
            FaultyFileAccess seam;
            seam.virtualClock = true;
            seam.wallClockAhead = aSecondAhead;
            seam.onPause = [&] {
                if (c.changesAfter == 0 || seam.trace.paused < c.changesAfter) return;
                // The truncation's time of change, at last.
                const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                utimensat(AT_FDCWD, file.path.c_str(), times, 0);
            };
            CharacterRecord record{}, onDisk{};
            FileStamp stamp{};
            RecordFileError error =
                readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp);
            return std::string(recordFileErrorReason(error)) + ", watched " +
                   std::to_string(seam.trace.paused);
        };
        const std::string outcome =
            c.leases ? read() : runWithFailingCalls({{SYS_fcntl, F_SETLEASE, EINVAL}}, read);
        const std::string reason = recordFileErrorReason(c.error);
        ASSERT_EQ(outcome.rfind(reason + ", watched ", 0), 0u) << outcome;
        const std::uint64_t watched = std::stoull(outcome.substr(reason.size() + 10));
        if (c.leases) {
            EXPECT_EQ(watched, 0u);
        } else if (c.changesAfter == 0) {
            EXPECT_EQ(watched, settle);
        } else {
            EXPECT_GE(watched, c.changesAfter);
            EXPECT_LE(watched, settle);
        }
        EXPECT_EQ(file.bytes(), contents);
    }
}

Bytes startingWith(const char* head, std::size_t length) {
    Bytes bytes =
        length < minimumLength ? Bytes(length, 0x20) : makeSave(RecordBuilder(5).record, length);
    std::memcpy(bytes.data(), head, std::strlen(head));
    return bytes;
}

// SPSS data files are *.sav too. Whatever their length, they are never loaded, so never saved.
TEST(ReadRecordFile, RefusesAnSpssDataFileByItsFirstBytes) {
    struct Case {
        const char* head;
        std::size_t length;
        RecordFileError error;
    };
    const Case cases[] = {
        {"$FL2@(#) SPSS DATA FILE", 20000, RecordFileError::SpssDataFile},
        {"$FL3@(#) IBM SPSS STATISTICS", 20000, RecordFileError::SpssDataFile},
        {"$FL2", 100, RecordFileError::SpssDataFile},
        {"$FL4", 20000, RecordFileError::None},
        {"$FL", 20000, RecordFileError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        TempFile file(startingWith(c.head, c.length));
        for (FileUse use : {FileUse::Load, FileUse::Read}) {
            CharacterRecord record{}, onDisk{};
            FileStamp stamp{};
            EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp, use),
                      c.error);
        }
    }
    EXPECT_STREQ(recordFileErrorReason(RecordFileError::SpssDataFile),
                 "it is an SPSS data file, not a saved game");
}

TEST(ReadRecordFile, TellsAMissingFileAndADirectoryApart) {
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    for (FileUse use : {FileUse::Load, FileUse::Read}) {
        EXPECT_EQ(
            readRecordFile(testFileAccess, "/nonexistent/dir/x.sav", record, onDisk, stamp, use),
            RecordFileError::NotFound);
        EXPECT_EQ(readRecordFile(testFileAccess, "/tmp", record, onDisk, stamp, use),
                  RecordFileError::IsDirectory);
    }
    EXPECT_EQ(writeRecordFile(testFileAccess, "/tmp", record, onDisk, stamp),
              RecordFileError::IsDirectory);
}

// Reading only: a read-only file opens, under the same shared lock as a load.
TEST(ReadRecordFile, ReadingOnlyOpensAReadOnlyFileThatOthersMayReadButNotWrite) {
    Bytes save = makeSave(RecordBuilder(4).record, 20000);
    TempFile file(save);
    chmod(file.path.c_str(), 0444);
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::ReadOnly);
    ASSERT_EQ(
        readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp, FileUse::Read),
        RecordFileError::None);
    EXPECT_TRUE(sameRecord(record, recordIn(save)));
    chmod(file.path.c_str(), 0644);
    {
        LockHolder reader(file.path, F_RDLCK);
        EXPECT_TRUE(reader.locked) << std::strerror(reader.lockError);
        EXPECT_EQ(
            readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp, FileUse::Read),
            RecordFileError::None);
    }
    {
        LockHolder writer(file.path, F_WRLCK);
        EXPECT_TRUE(writer.locked) << std::strerror(writer.lockError);
        EXPECT_EQ(
            readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp, FileUse::Read),
            RecordFileError::InUse);
    }
    EXPECT_EQ(file.bytes(), save);
}

// A reader, even one that locks, stops neither a load nor a save (the file looks settled here,
// its time of day a second ahead); a lock for writing stops both.
TEST(RecordFiles, AReaderStopsNeitherALoadNorASaveAndAWriteLockStopsBoth) {
    Bytes save = makeSave(RecordBuilder().record, 20000);
    TempFile file(save);
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    FaultyFileAccess seam;
    seam.wallClockAhead = aSecondAhead;
    {
        LockHolder reader(file.path, F_RDLCK);
        EXPECT_TRUE(reader.locked) << std::strerror(reader.lockError);
        EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        EXPECT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(9).record,
                                  onDisk, stamp),
                  RecordFileError::None);
        EXPECT_TRUE(sameRecord(recordIn(file.bytes()), RecordBuilder(9).record));
        writeBytes(file.path, save);
    }
    {
        LockHolder writer(file.path, F_WRLCK);
        EXPECT_TRUE(writer.locked) << std::strerror(writer.lockError);
        EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::InUse);
        EXPECT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(9).record,
                                  onDisk, stamp),
                  RecordFileError::InUse);
    }
    EXPECT_EQ(file.bytes(), save);
}

TEST(WriteRecordFile, ChangesOnlyTheRecordAndNeverTheLength) {
    for (std::size_t length : {minimumLength, std::size_t{10900}, std::size_t{250000}}) {
        SCOPED_TRACE(length);
        Bytes save = makeSave(RecordBuilder(1).record, length);
        TempFile file(save);
        CharacterRecord record{}, onDisk{};
        FileStamp stamp{};
        ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        CharacterRecord edited = RecordBuilder(2).record;
        ASSERT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), edited, onDisk, stamp),
                  RecordFileError::None);
        EXPECT_TRUE(sameRecord(onDisk, edited)) << "the written bytes are now the ones on disk";

        Bytes expected = save;
        std::memcpy(expected.data() + recordOffsetIn(save), edited.bytes, recordSize);
        EXPECT_EQ(file.bytes(), expected);
    }
}

TEST(WriteRecordFile, SavingAgainAndAgainWithoutOutsideChangesKeepsWorking) {
    TempFile file(makeSave(RecordBuilder(1).record, 20000));
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::None);
    for (std::uint32_t seed : {2u, 3u, 3u}) {
        EXPECT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(seed).record,
                                  onDisk, stamp),
                  RecordFileError::None);
        EXPECT_TRUE(sameRecord(recordIn(file.bytes()), RecordBuilder(seed).record));
    }
}

// The game wrote a newer save while the editor had the old one open: Save refuses and leaves the
// file as the game left it.
TEST(WriteRecordFile, RefusesWhenTheFileChangedOnDiskSinceItWasRead) {
    struct Case {
        const char* what;
        void (*change)(Bytes& save);
    };
    const Case cases[] = {
        {"an uninterpreted byte", [](Bytes& s) { s[recordOffsetIn(s) + unknown3Offset] ^= 1; }},
        {"an interpreted byte", [](Bytes& s) { s[recordOffsetIn(s) + hitPointsOffset] ^= 1; }},
        {"truncated below 10806 bytes", [](Bytes& s) { s.resize(minimumLength - 1); }},
        {"grew, so the record moved",
         [](Bytes& s) {
             s.insert(s.end(), {1, 2, 3, 4, 5});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes save = makeSave(RecordBuilder(4).record, 20000);
        TempFile file(save);
        CharacterRecord record{}, onDisk{};
        FileStamp stamp{};
        ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        c.change(save);
        writeBytes(file.path, save);
        EXPECT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(5).record,
                                  onDisk, stamp),
                  RecordFileError::ChangedOnDisk);
        EXPECT_EQ(file.bytes(), save);
    }
}

TEST(WriteRecordFile, FailsForAReadOnlyOrMissingFileAndWritesNothing) {
    Bytes save = makeSave(RecordBuilder(1).record, 20000);
    TempFile file(save);
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::None);
    chmod(file.path.c_str(), 0444);
    EXPECT_EQ(
        writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(2).record, onDisk, stamp),
        RecordFileError::ReadOnly);
    EXPECT_EQ(file.bytes(), save);
    EXPECT_EQ(writeRecordFile(testFileAccess, "/nonexistent/x.sav", record, onDisk, stamp),
              RecordFileError::NotFound);
}

// Faults below the record operations, injected through the file seam; tests/file_faults_test.cpp
// has the rest.
TEST(InjectedFaults, AShortReadLeavesTheRecordAsItWas) {
    TempFile file(makeSave(RecordBuilder(1).record, 20000));
    FaultyFileAccess seam;
    seam.faults.readLimit = recordSize - 1;
    CharacterRecord record = RecordBuilder(8).record, onDisk = RecordBuilder(9).record;
    FileStamp stamp{};
    EXPECT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::ShortRead);
    EXPECT_TRUE(sameRecord(record, RecordBuilder(8).record));
    EXPECT_TRUE(sameRecord(onDisk, RecordBuilder(9).record));
}

// Half a character must not stay on disk, or the next Save would be refused as a change.
TEST(InjectedFaults, AShortWriteIsReportedAndPutsBackWhatWasThere) {
    Bytes save = makeSave(RecordBuilder(1).record, 20000);
    TempFile file(save);
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};
    ASSERT_EQ(readRecordFile(testFileAccess, file.path.c_str(), record, onDisk, stamp),
              RecordFileError::None);
    {
        FaultyFileAccess seam;
        seam.faults.writeLimit = 10;
        seam.faults.faultyWrites = 1;
        EXPECT_EQ(writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(2).record,
                                  onDisk, stamp),
                  RecordFileError::ShortWrite);
        EXPECT_EQ(file.bytes(), save);
    }
    EXPECT_EQ(
        writeRecordFile(testFileAccess, file.path.c_str(), RecordBuilder(2).record, onDisk, stamp),
        RecordFileError::None);
    EXPECT_TRUE(sameRecord(recordIn(file.bytes()), RecordBuilder(2).record));
}

}  // namespace
