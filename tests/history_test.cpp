// The history of saves: its lines, the note each save makes before it writes (through the file
// seam, failing on demand), many appenders at once, its limit, and how entries stand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "history/history_entries.h"
#include "history/save_history.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/save_fixture.h"

namespace {

// Fills every byte with one value, so records made from different bytes differ everywhere and
// their hex form is one pair of digits repeated.
CharacterRecord filled(unsigned char byte) {
    CharacterRecord record;
    std::memset(record.bytes, byte, sizeof record.bytes);
    return record;
}

// Keeps only the size that formatHistoryLine reports, so the string holds exactly the written
// line, its final line break included.
std::string formatted(const HistoryLine& line) {
    char text[historyLineSize];
    std::size_t size = formatHistoryLine(line, text, sizeof text);
    return std::string(text, size);
}

// Every test line shares one entry: the Window program, a length of 20000, a before record of all
// 0xAB, an after record of all 0x01 and the time 1796980000123 ms; only the save path varies, and
// snprintf cuts a path too long for line.save.
HistoryLine lineFor(const char* save) {
    HistoryLine line{};
    line.entry = {"", HistoryProgram::Window, 20000, filled(0xAB), filled(0x01)};
    formatHistoryTime(1796980000123, line.entry.time);
    std::snprintf(line.save, sizeof line.save, "%s", save);
    return line;
}

// Splits on '\n' with getline, so each line comes without its break, a CR stays at the end of a CR
// LF line, a last line with no break still counts, and a missing file gives no lines.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string repeated(const std::string& text, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) whole += text;
    return whole;
}

// Expected fields are time, program, save path, length, before and after, separated by tabs and
// ended by one line break; 150 repetitions of two hex digits are a record's 150 bytes.
TEST(HistoryLine, IsTabSeparatedFieldsThatGrepCutAndAwkRead) {
    EXPECT_EQ(formatted(lineFor("/home/ann/saves/hero.sav")),
              "2026-12-11T09:06:40.123Z\twindow\t/home/ann/saves/hero.sav\t20000\t" +
                  repeated("ab", 150) + "\t" + repeated("01", 150) + "\n");
}

// The cases cover the epoch, a leap day with 999 milliseconds and the last second of 2099, which
// exercises both the date arithmetic and the three-digit millisecond field.
TEST(HistoryLine, WritesTheTimeInUtcToTheMillisecond) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400999, "2000-02-29T00:00:00.999Z"},
        {1796980000123, "2026-12-11T09:06:40.123Z"},
        {4102444799000, "2099-12-31T23:59:59.000Z"},
    };
    for (const auto& [milliseconds, expected] : cases) {
        char time[historyTimeSize];
        formatHistoryTime(milliseconds, time);
        EXPECT_STREQ(time, expected) << milliseconds;
    }
}

// A time as a line writes it, or local with its offset as history lists it, names an instant:
// the line's own times round trip, and an offset moves the instant back by its hours and minutes.
TEST(HistoryLine, ReadsATimeInUtcOrWithItsOffset) {
    // Worked offsets: 10:06 at +01:00 is 09:06 UTC, and 05:36 at -03:30 adds three and a half
    // hours to reach the same instant; +00:00, -00:00 and +14:00 are accepted, and midnight of the
    // epoch at +01:00 comes out as -3600000, before the epoch.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"2000-02-29T00:00:00.999Z", 951782400999},
        {"2026-12-11T09:06:40.123Z", 1796980000123},
        {"2099-12-31T23:59:59.000Z", 4102444799000},
        {"2026-12-11T10:06:40.123+01:00", 1796980000123},
        {"2026-12-11T05:36:40.123-03:30", 1796980000123},
        {"2026-12-11T09:06:40.123+00:00", 1796980000123},
        {"2026-12-11T09:06:40.123-00:00", 1796980000123},
        {"2026-12-11T23:06:40.123+14:00", 1796980000123},
        {"1970-01-01T00:00:00.000+01:00", -3600000},
        {"1969-12-31T23:59:59.999Z", -1},
    };
    for (const auto& [text, expected] : cases) {
        // Starting from 12345 shows that a successful parse overwrites the output, even where the
        // expected value is 0.
        std::int64_t milliseconds = 12345;
        EXPECT_TRUE(parseHistoryInstant(text, std::strlen(text), &milliseconds)) << text;
        EXPECT_EQ(milliseconds, expected) << text;
    }
    // Refused: no zone, a lower-case z, a space for T, no milliseconds, offsets without a colon or
    // without minutes, hour 24 or minute 60 in the offset, a sign other than + or -, trailing
    // text, month 13, hour 24 and a letter in the day.
    for (const char* refused :
         {"", "2026-12-11T09:06:40.123", "2026-12-11T09:06:40.123z", "2026-12-11 09:06:40.123Z",
          "2026-12-11T09:06:40Z", "2026-12-11T09:06:40.123+0100", "2026-12-11T09:06:40.123+01",
          "2026-12-11T09:06:40.123+24:00", "2026-12-11T09:06:40.123+01:60",
          "2026-12-11T09:06:40.123*01:00", "2026-12-11T09:06:40.123+01:00 ",
          "2026-13-11T09:06:40.123Z", "2026-12-11T24:06:40.123Z", "2026-12-1a T09:06:40.123Z"}) {
        // Only the result is checked here, not what a refused parse leaves in milliseconds.
        std::int64_t milliseconds;
        EXPECT_FALSE(parseHistoryInstant(refused, std::strlen(refused), &milliseconds)) << refused;
    }
}

// Tab, line break and percent in a path are written as %09, %0A and %25 so the line keeps its
// tab-separated shape, while spaces, backslashes and multibyte characters pass as they are;
// parsing undoes the escapes.
TEST(HistoryLine, ReadsBackWhatItWrites) {
    const struct {
        const char* save;
        const char* shownSave;  // as the line spells it
    } cases[] = {
        {"/a/hero.sav", "/a/hero.sav"},
        {"/a/tab\there.sav", "/a/tab%09here.sav"},
        {"/a/new\nline %41.sav", "/a/new%0Aline %2541.sav"},
        {"C:\\Users\\Ann\\h\xC3\xA9ros.sav", "C:\\Users\\Ann\\h\xC3\xA9ros.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownSave);
        HistoryLine line = lineFor(c.save);
        // Page in place of Window checks that the program name also survives the round trip.
        line.entry.program = HistoryProgram::Page;
        std::string text = formatted(line);
        // The path is looked for between two tabs, so it must stand as a whole field, and the only
        // '\n' must be the last byte.
        EXPECT_NE(text.find(std::string("\t") + c.shownSave + "\t"), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1);
        HistoryLine read{};
        // The size passed leaves out the trailing break: parseHistoryLine is given a line's body,
        // as it is later given getline's output.
        ASSERT_TRUE(parseHistoryLine(text.data(), text.size() - 1, &read)) << text;
        EXPECT_STREQ(read.save, c.save);
        EXPECT_STREQ(read.entry.time, "2026-12-11T09:06:40.123Z");
        EXPECT_EQ(read.entry.program, HistoryProgram::Page);
        EXPECT_EQ(read.entry.length, 20000u);
        EXPECT_TRUE(sameRecord(read.entry.before, line.entry.before));
        EXPECT_TRUE(sameRecord(read.entry.after, line.entry.after));
    }
}

TEST(HistoryLine, RefusesWhatIsNotAWholeLine) {
    const std::string good = formatted(lineFor("/a/hero.sav"));
    const std::string body = good.substr(0, good.size() - 1);
    // Replaces only the first occurrence of from, so "abab" changes the before record and "window"
    // the program field.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = body;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", body.substr(0, body.size() - 1)},
        {"a field too many", body + "\textra"},
        {"unknown program", replaced("window", "editor")},
        {"no time", replaced("2026-12-11T09:06:40.123Z", "yesterday")},
        {"month 13", replaced("2026-12-11", "2026-13-11")},
        {"a length that is no number", replaced("\t20000\t", "\t2x000\t")},
        {"a record that is no hex", replaced("abab", "abzz")},
        {"a lone percent", replaced("/a/hero.sav", "/a/%4")},
        {"an empty save", replaced("/a/hero.sav", "")},
        {"a raw control character", replaced("/a/hero.sav", "/a/\x01.sav")},
    };
    HistoryLine read;
    // The unchanged body is parsed first, so each refusal below comes from its one change and not
    // from the base line.
    ASSERT_TRUE(parseHistoryLine(body.data(), body.size(), &read));
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(parseHistoryLine(text.data(), text.size(), &read)) << what;
}

// Here names are compared as the file system compares them, byte for byte: names that differ in
// case are two files. (Windows folds ASCII letters' case: tests/win32/cli_driver.cpp.)
TEST(HistoryLine, SaveIdentitiesAreOneOnlyByteForByte) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Names that differ in a single byte of a multibyte character count as two saves, and two
    // empty names count as one; each pair is checked both ways round, so the comparison must be
    // symmetric.
    const Case cases[] = {
        {"/home/ann/Hero.sav", "/home/ann/Hero.sav", true},
        {"/home/ann/Hero.sav", "/home/ann/hero.sav", false},
        {"/home/ann/Hero.sav", "/home/ann/Hero.sa", false},
        {"/home/ann/h\xC3\xA9ro.sav", "/home/ann/h\xC3\x89ro.sav", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameSaveIdentity(c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(sameSaveIdentity(c.b, c.a), c.same) << c.b << " | " << c.a;
    }
}

// Each test gets a fresh temporary folder holding a 16384-byte save built from demoRecord and a
// history path under state/orvandel in it; SetUp creates neither folder, so the history's folders
// exist only once something makes them.
struct SaveWithHistory : ::testing::Test {
    TempDirectory directory;
    std::string path = directory.file("game.sav");
    Bytes save = makeSave(demoRecord(), 16384);
    // Value-initialised before SetUp fills program, limit and file.
    SaveHistory history{};
    EditSession session;
    MemoryForm memory;

    void SetUp() override {
        history.program = HistoryProgram::Window;
        history.limit = defaultHistoryLimit;
        std::snprintf(history.file, sizeof history.file, "%s",
                      directory.file("state/orvandel/history").c_str());
        writeBytes(path, save);
        initMemoryForm(memory);
        startSession(session, testFileAccess, nullptr, &history);
    }

    // Opens the save, sets Hit Points to 999 so the written record differs from the one on disk,
    // and then saves.
    EditorReport openEditAndSave(FaultyFileAccess& faults) {
        faults.wallClockAhead = aSecondAhead;  // what was just written looks settled
        EXPECT_EQ(openSavedGame(session, path.c_str(), memory.form).outcome, EditorOutcome::Loaded);
        setFieldText(&memory.fields[HitPointsField], "999");
        // Clearing the trace here drops the open's calls, so every index found in it afterwards
        // refers to the save alone.
        faults.trace.calls.clear();
        return saveSavedGame(session, memory.form);
    }
};

// In the trace h, a, f and x stand for the history being opened, appended to, flushed and closed,
// and w for the save's write; the whole note must come before the write.
TEST_F(SaveWithHistory, NotesTheRecordItReplacesOnTheDiskBeforeWritingTheSave) {
    FaultyFileAccess faults;
    EditorReport report = openEditAndSave(faults);
    ASSERT_EQ(report.outcome, EditorOutcome::Saved);
    const std::string& calls = faults.trace.calls;
    std::size_t append = calls.find('a'), write = calls.find('w');
    ASSERT_NE(append, std::string::npos) << calls;
    ASSERT_NE(write, std::string::npos) << calls;
    std::size_t opened = calls.find('h');
    EXPECT_EQ(calls.substr(opened, calls.find('x', opened) - opened + 1), "hafx")
        << "opened, appended, flushed, closed: " << calls;
    EXPECT_LT(append, write) << calls;
    EXPECT_EQ(calls.substr(write, 2), "wf") << "the save's own write is flushed too: " << calls;

    // The first save makes the history, so it holds one line, naming the save by the full path
    // platformFileAccess resolves, the save's length, the record read from disk before and the one
    // written after.
    std::vector<std::string> lines = linesOf(history.file);
    ASSERT_EQ(lines.size(), 1u);
    HistoryLine line;
    ASSERT_TRUE(parseHistoryLine(lines[0].data(), lines[0].size(), &line));
    char full[savePathSize];
    ASSERT_TRUE(platformFileAccess.fullPath(path.c_str(), full, sizeof full));
    EXPECT_STREQ(line.save, full);
    EXPECT_EQ(line.entry.program, HistoryProgram::Window);
    EXPECT_EQ(line.entry.length, save.size());
    EXPECT_TRUE(sameRecord(line.entry.before, recordIn(save)));
    EXPECT_TRUE(sameRecord(line.entry.after, recordIn(readBytes(path))));
    EXPECT_FALSE(sameRecord(line.entry.before, line.entry.after));

    // The history file must be readable and writable by its owner alone, 0600, and its folder
    // 0700.
    struct stat status;
    ASSERT_EQ(stat(history.file, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(directory.file("state/orvandel").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(SaveWithHistory, AHistoryThatCannotBeWrittenRefusesTheSaveAndLeavesItAlone) {
    const struct {
        const char* what;
        RecordFileError openError, appendError;
        bool flushFails;
        const char* reason;
    } cases[] = {
        {"no room", RecordFileError::None, RecordFileError::DiskFull, false, "the disk is full"},
        {"no permission", RecordFileError::ReadOnly, RecordFileError::None, false,
         "the file is read-only"},
        {"the flush fails", RecordFileError::None, RecordFileError::None, true,
         "the disk did not confirm"},
    };
    // A fresh FaultyFileAccess for each case keeps one case's faults and trace out of the next;
    // the save is never written, so every case starts from the same bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileAccess faults;
        // The cases fail the history at three points: refused at open, out of room at append, or
        // unconfirmed at flush.
        faults.faults.historyOpenError = c.openError;
        faults.faults.appendError = c.appendError;
        faults.faults.flushFails = c.flushFails;
        faults.faults.faultyFlushes = 1;  // the history's, which comes first
        EditorReport report = openEditAndSave(faults);
        EXPECT_EQ(report.outcome, EditorOutcome::SaveFailed);
        EXPECT_EQ(report.error, RecordFileError::HistoryFailed);
        // No 'w' in the trace means the save was never written at all, not written and restored.
        EXPECT_EQ(faults.trace.calls.find('w'), std::string::npos) << faults.trace.calls;
        EXPECT_EQ(readBytes(path), save);
        // The message must name the history file, the reason and that the save was left alone;
        // each part is searched for on its own, so the wording between them is not fixed.
        std::string words = describeOutcome(session, report).text;
        EXPECT_NE(words.find(std::string("the history of saves could not be written to ") +
                             history.file + " ("),
                  std::string::npos)
            << words;
        EXPECT_NE(words.find(c.reason), std::string::npos) << words;
        EXPECT_NE(words.find("so nothing was written to the save."), std::string::npos) << words;
    }
}

TEST_F(SaveWithHistory, AHistoryWithNoFolderRefusesTheSaveSayingWhy) {
    // An empty file name with an unplaced text stands for a history whose folder could not be
    // found; the save is refused the same way and the unplaced text appears in parentheses in the
    // message.
    history.file[0] = '\0';
    history.unplaced = "neither XDG_STATE_HOME nor HOME names a folder";
    FaultyFileAccess faults;
    EditorReport report = openEditAndSave(faults);
    EXPECT_EQ(report.error, RecordFileError::HistoryFailed);
    EXPECT_EQ(readBytes(path), save);
    EXPECT_NE(std::string(describeOutcome(session, report).text)
                  .find("no folder for the history of saves is known (neither XDG_STATE_HOME "
                        "nor HOME names a folder), so nothing was written to the save."),
              std::string::npos);
}

TEST_F(SaveWithHistory, NothingWaitsBetweenTheLastCheckAndTheWriteAndTheTrimComesAfter) {
    // A history already past a small limit, so that this save's note leaves it to be trimmed.
    history.limit = HistoryLimit{4096, 2048};
    // Each line here is 645 or 646 bytes (24 for the time, 300 for each record in hex, then tabs,
    // name, path, length and break), so the twenty come to 12910 bytes, over three times the 4096
    // limit.
    std::string old;
    for (int i = 0; i < 20; ++i) old += formatted(lineFor(("/a/" + std::to_string(i)).c_str()));
    // The folders get the modes a save would give them before the old history is put in place.
    mkdir(directory.file("state").c_str(), 0700);
    mkdir(directory.file("state/orvandel").c_str(), 0700);
    directory.put("state/orvandel/history", Bytes(old.begin(), old.end()));
    FaultyFileAccess faults;
    EditorReport report = openEditAndSave(faults);
    ASSERT_EQ(report.outcome, EditorOutcome::Saved);
    const std::string& calls = faults.trace.calls;
    // noted marks where the history's open, append and flush begin; what lies between its end and
    // the save's write is checked below.
    std::size_t noted = calls.find("haf"), write = calls.find('w');
    ASSERT_NE(noted, std::string::npos) << calls;
    ASSERT_LT(noted, write) << calls;
    // After the note: the file checked once more (measured, its path checked), then written at
    // once, with no history call, pause or lock in between.
    std::string between = calls.substr(noted + 3, write - noted - 3);
    EXPECT_EQ(between.substr(between.size() - 2), "mc") << calls;
    // find_first_of rejects any history open, append, lock, cut, unlock or z call anywhere in the
    // slice, not only at its end.
    EXPECT_EQ(between.find_first_of("halkuz"), std::string::npos) << calls;
    // The trim: once the save is closed, the history opened, locked alone, cut and let go.
    std::size_t saveClosed = calls.find('x', write);
    std::size_t trim = calls.find('l', write);
    ASSERT_NE(trim, std::string::npos) << calls;
    EXPECT_LT(saveClosed, trim) << calls;
    EXPECT_NE(calls.find("ku", trim), std::string::npos) << calls;
    EXPECT_TRUE(history.lastTrim.trimmed);

    std::vector<std::string> lines = linesOf(history.file);
    ASSERT_FALSE(lines.empty());
    // After the trim the history holds at most keptBytes, 2048 here, and its last line is this
    // save's entry carrying the record now on disk.
    EXPECT_LE(readBytes(history.file).size(), history.limit.keptBytes);
    HistoryLine newest;
    ASSERT_TRUE(parseHistoryLine(lines.back().data(), lines.back().size(), &newest));
    EXPECT_TRUE(sameRecord(newest.entry.after, recordIn(readBytes(path))));
    // The lock is let go: another program takes it at once.
    FileSlot slot;
    PlatformFile* other = nullptr;
    ASSERT_EQ(platformFileAccess.openHistory(history.file, HistoryUse::Append, &slot, &other),
              RecordFileError::None);
    EXPECT_EQ(platformFileAccess.lockAlone(other), RecordFileError::None);
    platformFileAccess.unlock(other);
    platformFileAccess.close(other);
}

// What a crash, a full disk or another program may leave at the end of a history.
struct DamagedEnd {
    const char* what;
    // tail is the entire file before the new line, not only its end; what names the case in the
    // trace.
    std::string tail;
    std::size_t goodLines;  // whole lines of the history before the new one
};

std::vector<DamagedEnd> damagedEnds() {
    const std::string line = formatted(lineFor("/a/old.sav"));
    const std::string body = line.substr(0, line.size() - 1);
    std::string random(1 << 20, '\0');
    // A fixed seed and a linear congruential step keeping the top byte of each state give the same
    // megabyte on every run.
    std::uint32_t state = 12345;
    for (char& byte : random) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    // With CR LF ends neither old line counts as good, while a last line without its break counts,
    // as its second good line, once the append puts a break before the new one.
    std::string crlf = body + "\r\n";
    return {
        {"a torn last line", line + line.substr(0, 100), 1},
        {"a last line without its line break", line + body, 2},
        {"NUL bytes", line + std::string(4096, '\0'), 1},
        {"a megabyte of random bytes", line + random, 1},
        {"CR LF line ends", crlf + crlf, 0},
        {"a line of 100 KB", line + std::string(100 * 1024, 'x'), 1},
        {"nothing", "", 0},
    };
}

// Whatever the file ends with, the new line must be read last and reading must not report a torn
// last line, so the append starts a new line when the file does not end in one; length is the
// file's size after the append.
TEST(HistoryFile, ANewLineStartsOnALineOfItsOwnWhateverTheHistoryEndsWith) {
    for (const DamagedEnd& end : damagedEnds()) {
        SCOPED_TRACE(end.what);
        TempDirectory directory;
        std::string path = directory.put("history", Bytes(end.tail.begin(), end.tail.end()));
        const std::string line = formatted(lineFor("/a/new.sav"));
        std::uint64_t length = 0;
        ASSERT_EQ(
            appendToHistory(platformFileAccess, path.c_str(), line.data(), line.size(), &length),
            RecordFileError::None);
        EXPECT_EQ(length, readBytes(path).size());
        std::vector<std::string> saves;
        // readHistory hands each line it can parse to the callback with the context pointer, here
        // collecting save paths in order.
        HistoryReading reading = readHistory(
            platformFileAccess, path.c_str(),
            [](void* context, const HistoryLine& read) {
                static_cast<std::vector<std::string>*>(context)->push_back(read.save);
                return true;
            },
            &saves);
        EXPECT_EQ(reading.error, RecordFileError::None);
        ASSERT_EQ(saves.size(), end.goodLines + 1);
        EXPECT_EQ(saves.back(), "/a/new.sav");
        EXPECT_FALSE(reading.tornLast);
    }
}

TEST(HistoryFile, ATrimKeepsWholeNewestLinesNeverTheOneJustWritten) {
    // Lines are added until they pass 9000 bytes: 14 lines from /a/0 to /a/13, 10 of 645 bytes and
    // 4 of 646, 9034 bytes in all.
    const HistoryLimit limit{8192, 4096};
    const std::string line = formatted(lineFor("/a/new.sav"));
    std::string lines;
    for (int i = 0; lines.size() < 9000; ++i)
        lines += formatted(lineFor(("/a/" + std::to_string(i)).c_str()));
    // A history whose newest line begins exactly where the newest 4096 bytes do.
    std::string exact = lines.substr(lines.size() - (limit.keptBytes - line.size()));
    // The new line for /a/new.sav is 651 bytes, so exact keeps 3445 bytes of lines behind 4096 'y'
    // bytes and a break, 7542 bytes, which the new line takes to 8193, one past the limit, with
    // the 4096 newest bytes starting just after that break.
    exact = std::string(limit.limitBytes + 1 - exact.size() - line.size() - 1, 'y') + "\n" + exact;
    const struct {
        const char* what;
        std::string before;  // the history before the new line is appended
        bool longLine;       // a line longer than the limit is dropped
    } cases[] = {
        {"whole lines past the limit", lines, false},
        {"the newest line beginning where the bytes kept do", exact, false},
        {"one line longer than the limit", std::string(3 * limit.limitBytes, 'z'), true},
        {"lines, then one longer than the limit", lines + std::string(limit.limitBytes + 10, '\0'),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory directory;
        std::string path = directory.put("history", Bytes(c.before.begin(), c.before.end()));
        std::uint64_t length = 0;
        ASSERT_EQ(
            appendToHistory(platformFileAccess, path.c_str(), line.data(), line.size(), &length),
            RecordFileError::None);
        HistoryTrim trim = trimHistory(platformFileAccess, path.c_str(), limit);
        EXPECT_EQ(trim.error, RecordFileError::None);
        EXPECT_TRUE(trim.trimmed);
        // longLine passing limitBytes must match exactly the cases that hold a line longer than
        // the limit.
        EXPECT_EQ(trim.longLine > limit.limitBytes, c.longLine) << trim.longLine;
        Bytes kept = readBytes(path);
        std::string text(kept.begin(), kept.end());
        EXPECT_LE(text.size(), limit.keptBytes);
        EXPECT_EQ(trim.kept, text.size());
        // Whole lines: what is kept is the end of what was there, cut just after a line break.
        std::string whole =
            c.before + (c.before.empty() || c.before.back() == '\n' ? "" : "\n") + line;
        ASSERT_GE(whole.size(), text.size());
        EXPECT_EQ(whole.compare(whole.size() - text.size(), text.size(), text), 0);
        EXPECT_EQ(whole[whole.size() - text.size() - 1], '\n');
        EXPECT_EQ(text.substr(text.size() - line.size()), line) << "the newest line is kept";
        // No history.new may remain beside the history once the trim returns.
        EXPECT_NE(access(directory.file("history.new").c_str(), F_OK), 0);
    }
}

TEST(HistoryFile, ManyAppendersAtOnceWriteWholeLinesWithinTheLimit) {
    TempDirectory directory;
    const std::string path = directory.file("history");
    // Small enough that the appenders trim it many times over while they run.
    const HistoryLimit limit{64 * 1024, 32 * 1024};
    // The test takes no lock of its own, so whole lines and each appender's order must come from
    // the history functions alone.
    constexpr int appenders = 8, each = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < appenders; ++t)
        threads.emplace_back([&, t] {
            // Half open the history for each line; half keep it open throughout, as a batch
            // does, and so must follow the others' trims, which put a new file at the path.
            const bool keptOpen = t % 2 == 1;
            FileSlot slot;
            PlatformFile* kept = nullptr;
            if (keptOpen) {
                ASSERT_EQ(
                    platformFileAccess.openHistory(path.c_str(), HistoryUse::Append, &slot, &kept),
                    RecordFileError::None);
            }
            for (int i = 0; i < each; ++i) {
                // The save path carries the thread and line numbers, which sscanf reads back
                // below.
                std::string save = "/saves/" + std::to_string(t) + "/" + std::to_string(i);
                std::string text = formatted(lineFor(save.c_str()));
                std::uint64_t length = 0;
                ASSERT_EQ(keptOpen ? appendToOpenHistory(platformFileAccess, kept, text.data(),
                                                         text.size(), &length)
                                   : appendToHistory(platformFileAccess, path.c_str(), text.data(),
                                                     text.size(), &length),
                          RecordFileError::None);
                // length is the history's size after this append, so a thread trims as soon as its
                // own line takes the file past limitBytes; the trim's result is not checked here.
                if (length > limit.limitBytes) trimHistory(platformFileAccess, path.c_str(), limit);
            }
            if (kept) platformFileAccess.close(kept);
        });
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> lines = linesOf(path);
    std::uint64_t size = readBytes(path).size();
    // Others may append between a thread's append and its trim, so the bound allows limitBytes
    // plus historyLineSize; the size must also be at least half of keptBytes.
    EXPECT_LE(size, limit.limitBytes + historyLineSize);
    EXPECT_GE(size, limit.keptBytes / 2);
    ASSERT_FALSE(lines.empty());
    // Whole lines only, and for each appender, its newest ones in order, ending with its last.
    std::map<int, std::vector<int>> seen;
    for (const std::string& text : lines) {
        // An appender that measured the history while another's line was half in (a line across
        // a page's end shows its first part first) put a line break before its own: an empty
        // line, which is no entry.
        if (text.empty()) continue;
        HistoryLine line;
        ASSERT_TRUE(parseHistoryLine(text.data(), text.size(), &line)) << text;
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(line.save, "/saves/%d/%d", &t, &i), 2) << line.save;
        seen[t].push_back(i);
    }
    // Each thread's surviving numbers must run without gaps, so no line is lost from the middle,
    // and its newest, 149, must survive.
    for (auto& [t, numbers] : seen) {
        SCOPED_TRACE(t);
        for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    int lastSeen = 0;
    // Counts the threads whose newest surviving number is each - 1; every thread seen must be
    // counted.
    for (auto& [t, numbers] : seen) lastSeen += numbers.back() == each - 1;
    EXPECT_EQ(lastSeen, static_cast<int>(seen.size())) << "a trim dropped a newer line";
}

// One good line, a foreign line, a second good line, then the first 100 bytes of that line again
// with no break: the two good lines are read, the other two counted as unreadable at their
// offsets, the first line's size and 100 bytes before the end.
TEST(HistoryFile, ReadingSkipsATornLastLineAndLinesNotItsOwn) {
    TempDirectory directory;
    std::string first = formatted(lineFor("/a/one.sav")), second = formatted(lineFor("/a/two.sav"));
    const std::string whole =
        first + "not a line of the history\n" + second + second.substr(0, 100);
    std::string path = directory.put("history", Bytes(whole.begin(), whole.end()));
    std::vector<std::string> saves;
    HistoryReading reading = readHistory(
        platformFileAccess, path.c_str(),
        [](void* context, const HistoryLine& line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line.save);
            return true;
        },
        &saves);
    EXPECT_EQ(reading.error, RecordFileError::None);
    EXPECT_EQ(saves, (std::vector<std::string>{"/a/one.sav", "/a/two.sav"}));
    EXPECT_EQ(reading.lines, 2u);
    EXPECT_EQ(reading.unreadable, 2u);
    EXPECT_EQ(reading.unreadableAt[0], first.size());
    EXPECT_EQ(reading.unreadableAt[1], whole.size() - 100);
    EXPECT_TRUE(reading.tornLast);

    // A path with no file reads as empty with no error, and a null context is accepted when the
    // callback ignores it.
    HistoryReading missing = readHistory(
        platformFileAccess, directory.file("none").c_str(),
        [](void*, const HistoryLine&) { return true; }, nullptr);
    EXPECT_EQ(missing.error, RecordFileError::None) << "no history yet is an empty one";
    EXPECT_EQ(missing.lines, 0u);
}

// The entry took a 20000-byte save from all 0x11 to all 0x22; entryState judges it against the
// record now on disk, the save's length and whether it is the newest entry.
TEST(HistoryEntries, StandAgainstWhatFollowedThem) {
    const HistoryEntry entry{"", HistoryProgram::CommandLine, 20000, filled(0x11), filled(0x22)};
    CharacterRecord mixture = filled(0x22);
    std::memset(mixture.bytes + 75, 0x11, 75);  // a write that stopped half-way
    CharacterRecord other = filled(0x22);
    // other differs from the entry's after record in one byte, which is enough for ReplacedSince.
    other.bytes[3] = 0x33;
    const struct {
        const char* what;
        CharacterRecord next;
        std::uint64_t length;
        bool newest;
        EntryState state;
    } cases[] = {
        {"holds", filled(0x22), 20000, true, EntryState::Holds},
        {"followed", filled(0x22), 20000, false, EntryState::Followed},
        {"not made", filled(0x11), 20000, true, EntryState::NotMade},
        {"interrupted", mixture, 20000, true, EntryState::Interrupted},
        {"replaced", other, 20000, true, EntryState::ReplacedSince},
        {"another length", filled(0x22), 20001, true, EntryState::ReplacedSince},
    };
    // Worked: 75 bytes of the after record followed by 75 of the before gives Interrupted, a
    // length of 20001 with the right record still gives ReplacedSince, and no record at all gives
    // Unknown.
    for (const auto& c : cases)
        EXPECT_EQ(entryState(entry, &c.next, c.length, c.newest), c.state) << c.what;
    EXPECT_EQ(entryState(entry, nullptr, 0, true), EntryState::Unknown);
}

TEST(HistoryEntries, SayWhatChangedInTheFormsWords) {
    CharacterRecord before = demoRecord(), after = demoRecord();
    // Hit Points become 999 and the level byte levelBase + 11, the twelfth entry of the level
    // list.
    writeUnsigned(after, layout::hitPointsOffset, 2, 999);
    after.bytes[layout::levelOffset] = layout::levelBase + 11;  // Level 12
    char text[1024];
    BoundedText words = startText(text, sizeof text);
    // The summary numbers the entry @3, gives its time and program, names each changed field by
    // its form label with the old and new values joined by the arrow, and ends with the state and
    // its reason in brackets.
    appendEntrySummary(words, 3,
                       {"2026-12-11T09:06:40.123Z", HistoryProgram::Page, 20000, before, after},
                       EntryState::NotMade, nullptr, historyArrow);
    char level[64];
    // The expected old value is formatted from the demo record's two bytes at hitPointsOffset.
    std::snprintf(level, sizeof level, "%u", readUnsigned(before, layout::hitPointsOffset, 2));
    EXPECT_EQ(std::string(text),
              std::string("@3  2026-12-11T09:06:40.123Z  page  Hit Points ") + level +
                  " \u2192 999, Exp. Level Level 7:  Gallant \u2192 Level 12:  Vanquisher  [not "
                  "made: the save holds the record before it]");
}

}  // namespace
