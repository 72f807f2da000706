// orvandel-cli's history as a user meets it, the program run as a process: every save noted
// before it is made, a save taken back, what the history says of saves that other programs or a
// stopped write changed, a batch killed part-way, and many programs noting saves at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "history/history_entries.h"
#include "history/save_history.h"
#include "tests/fixtures/cli_runner.h"
#include "tests/fixtures/save_fixture.h"

namespace {

struct CliHistory : ::testing::Test {
    TempDirectory directory;
    const std::string state = directory.file("state");
    const std::string history = state + "/orvandel/history";
    const Bytes original = makeSave(demoRecord(), 16384);

    // orvandel-cli with this test's history, in UTC unless `environment` sets TZ.
    CliRun run(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
        return runCli(ORVANDEL_CLI, arguments, "", "", [&] {
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            setenv("TZ", "UTC", 1);
            for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
        });
    }

    std::vector<HistoryLine> lines(HistoryReading* reading = nullptr) {
        std::vector<HistoryLine> read;
        HistoryReading result = readHistory(
            platformFileAccess, history.c_str(),
            [](void* context, const HistoryLine& line) {
                static_cast<std::vector<HistoryLine>*>(context)->push_back(line);
                return true;
            },
            &read);
        if (reading) *reading = result;
        return read;
    }

    std::string historyText() {
        Bytes bytes = readBytes(history);
        return std::string(bytes.begin(), bytes.end());
    }

    // Writes the history whole, as another program or a crash may have left it.
    void writeHistory(const std::string& text) {
        mkdir(state.c_str(), 0700);
        mkdir((state + "/orvandel").c_str(), 0700);
        writeBytes(history, Bytes(text.begin(), text.end()));
    }

    // The line of a save noted by hand, as a program writes it: `time` (a line's form), the save
    // at `path`, the records before and after.
    static std::string lineOf(const std::string& path, const CharacterRecord& before,
                              const CharacterRecord& after, std::uint64_t length,
                              const char* time) {
        HistoryLine line{};
        std::snprintf(line.entry.time, sizeof line.entry.time, "%s", time);
        line.entry.program = HistoryProgram::CommandLine;
        line.entry.length = length;
        line.entry.before = before;
        line.entry.after = after;
        EXPECT_TRUE(platformFileAccess.fullPath(path.c_str(), line.save, sizeof line.save));
        char text[historyLineSize];
        std::size_t size = formatHistoryLine(line, text, sizeof text);
        EXPECT_GT(size, 0u);
        return std::string(text, size);
    }

    // A line's `time` as history lists it in UTC: local time, its offset +00:00.
    static std::string listedInUtc(std::string time) {
        time.pop_back();  // Z
        return time + "+00:00";
    }

    // A time `seconds` from now, as a line writes it: after every line noted so far.
    static std::string timeFromNow(int seconds) {
        char time[historyTimeSize];
        formatHistoryTime(platformFileAccess.wallClockNanoseconds() / 1000000 + 1000 * seconds,
                          time);
        return time;
    }

    // Writes `record` into the save as another program would, then lets it settle.
    static void writeAsAnotherProgram(const std::string& path, const CharacterRecord& record) {
        writeBytes(path, withRecord(readBytes(path), record));
        usleep(600000);
    }
};

TEST_F(CliHistory, ASaveIsNotedAndTakenBackByteForByte) {
    TempFile save(original);
    ASSERT_EQ(run({"set", save.path, "hp=999", "strength=18"}).exitCode, 0);
    const Bytes edited = save.bytes();
    ASSERT_NE(edited, original);
    std::vector<HistoryLine> noted = lines();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].entry.program, HistoryProgram::CommandLine);
    EXPECT_TRUE(sameRecord(noted[0].entry.before, recordIn(original)));
    EXPECT_TRUE(sameRecord(noted[0].entry.after, recordIn(edited)));

    CliRun listed = run({"history", save.path});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("@0  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("command line  Hit Points 87 \u2192 999, Strength 17 \u2192 18"),
              std::string::npos)
        << listed.out;

    CliRun restored = run({"restore", save.path});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_NE(restored.out.find("@0 taken back: Hit Points 999 \u2192 87, Strength 18 \u2192 17"),
              std::string::npos)
        << restored.out;
    EXPECT_EQ(save.bytes(), original);
    // The restore is a save like any other, and can be taken back in its turn.
    ASSERT_EQ(lines().size(), 2u);
    ASSERT_EQ(run({"restore", save.path}).exitCode, 0);
    EXPECT_EQ(save.bytes(), edited);
    EXPECT_EQ(run({"restore", save.path, "@2"}).exitCode, 0);
    EXPECT_EQ(save.bytes(), original);
    CliRun wrong = run({"restore", save.path, "@9"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("@9 is not an entry of"), std::string::npos) << wrong.err;
}

TEST_F(CliHistory, WithoutAHistoryASaveWritesNoLine) {
    TempFile save(original);
    EXPECT_EQ(run({"set", save.path, "hp=5"}, {"ORVANDEL_HISTORY=off"}).exitCode, 0);
    EXPECT_EQ(run({"--no-history", "set", save.path, "hp=6"}).exitCode, 0);
    EXPECT_EQ(run({"show", save.path}).exitCode, 0);
    EXPECT_EQ(run({"export", save.path}).exitCode, 0);
    struct stat status;
    EXPECT_NE(stat(state.c_str(), &status), 0) << "nothing was made for the history";
}

TEST_F(CliHistory, AHistoryThatCannotBeWrittenRefusesTheSave) {
    TempFile save(original);
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((state + "/orvandel").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(history.c_str(), 0700), 0);  // a folder where the file would be
    CliRun refused = run({"set", save.path, "hp=5"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Cannot save " + save.path +
                               ": the history of saves could not be written to " + history +
                               " (it is a directory), so nothing was written to the save."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(save.bytes(), original);
}

TEST_F(CliHistory, ARestoreOverAnotherProgramsSaveIsRefusedWithoutForce) {
    TempFile save(original);
    ASSERT_EQ(run({"set", save.path, "hp=999"}).exitCode, 0);
    CharacterRecord games = recordIn(save.bytes());
    writeUnsigned(games, layout::hitPointsOffset, 2, 500);  // the game saved since
    writeAsAnotherProgram(save.path, games);
    const Bytes gameSaved = save.bytes();

    CliRun listed = run({"history", save.path});
    EXPECT_NE(listed.out.find("[replaced since by another program]"), std::string::npos)
        << listed.out;
    CliRun refused = run({"restore", save.path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("has been saved by another program since its newest save in the "
                               "history, and restoring @0 would undo that (Hit Points 500 \u2192 "
                               "87); nothing was written. Give --force"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(save.bytes(), gameSaved);
    EXPECT_EQ(run({"restore", "--force", save.path}).exitCode, 0);
    EXPECT_EQ(save.bytes(), original);
}

TEST_F(CliHistory, ARecordLeftHalfOldHalfNewIsFoundAndPutRight) {
    TempFile save(original);
    ASSERT_EQ(run({"set", save.path, "name=Somebody Else", "hp=999", "exp=123456"}).exitCode, 0);
    // A write that stopped part-way: the first half new, the rest as it was.
    CharacterRecord torn = recordIn(save.bytes());
    std::memcpy(torn.bytes + 75, recordIn(original).bytes + 75, 75);
    writeAsAnotherProgram(save.path, torn);

    CliRun listed = run({"history", save.path});
    EXPECT_NE(listed.out.find("[interrupted part-way: the save holds part of each record]"),
              std::string::npos)
        << listed.out;
    // Named by its time, which names it however many saves follow.
    EXPECT_NE(listed.out.find("to put back the record before it: orvandel-cli restore --at " +
                              listedInUtc(lines().at(0).entry.time) + " " + save.path + "\n"),
              std::string::npos)
        << listed.out;
    CliRun restored = run({"restore", save.path});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(save.bytes(), original);
}

TEST_F(CliHistory, ABatchKilledPartWayLeavesEveryLineWholeAndEverySaveAccountedFor) {
    constexpr int count = 2000;
    std::vector<std::string> saves;
    for (int i = 0; i < count; ++i)
        saves.push_back(directory.put("save" + std::to_string(i) + ".sav", original));
    std::vector<std::string> arguments = {"set"};
    arguments.insert(arguments.end(), saves.begin(), saves.end());
    arguments.push_back("hp=999");
    TempFile out(Bytes{}, ".out");
    pid_t batch = startCli(ORVANDEL_CLI, arguments, "/dev/null", out.path, out.path, [&] {
        setpgid(0, 0);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    });
    // Killed, workers and all, once a good part of the saves are made.
    for (int waited = 0; waited < 6000; ++waited) {
        struct stat status;
        if (stat(history.c_str(), &status) == 0 &&
            status.st_size > static_cast<off_t>(count / 3 * 650))
            break;
        usleep(1000);
    }
    kill(-batch, SIGKILL);
    int status = 0;
    waitpid(batch, &status, 0);
    usleep(100000);  // the workers, killed too, are gone

    HistoryReading reading;
    std::vector<HistoryLine> noted = lines(&reading);
    EXPECT_EQ(reading.unreadable, 0u);
    EXPECT_FALSE(reading.tornLast);
    std::map<std::string, const HistoryLine*> bySave;
    for (const HistoryLine& line : noted) bySave[line.save] = &line;
    int made = 0, notedNotMade = 0, untouched = 0;
    for (const std::string& path : saves) {
        char full[savePathSize];
        ASSERT_TRUE(platformFileAccess.fullPath(path.c_str(), full, sizeof full));
        const Bytes now = readBytes(path);
        auto found = bySave.find(full);
        if (now == original) {
            (found == bySave.end() ? untouched : notedNotMade) += 1;
            continue;
        }
        ++made;
        ASSERT_NE(found, bySave.end()) << path << " was changed with no line";
        EXPECT_TRUE(sameRecord(found->second->entry.after, recordIn(now))) << path;
        EXPECT_EQ(withRecord(now, recordIn(original)), original) << "only the record changed";
    }
    std::cout << "  killed after " << made << " saves made; " << noted.size() << " lines, "
              << notedNotMade << " saves noted but not made, " << untouched << " untouched\n";
    EXPECT_GT(made, 0);
    EXPECT_LT(made, count) << "the kill came after the batch";
    EXPECT_EQ(made + notedNotMade, static_cast<int>(noted.size()));
}

TEST_F(CliHistory, EightWorkersAndAWindowNoteTheirSavesAtOnce) {
    constexpr int batchSaves = 256, windowSaves = 60;
    std::vector<std::string> arguments = {"set"};
    for (int i = 0; i < batchSaves; ++i)
        arguments.push_back(directory.put("b" + std::to_string(i) + ".sav", original));
    arguments.push_back("hp=999");
    const std::string windowSave = directory.put("window.sav", original);

    std::thread window([&] {
        SaveHistory place{};
        place.program = HistoryProgram::Window;
        place.limit = defaultHistoryLimit;
        std::snprintf(place.file, sizeof place.file, "%s", history.c_str());
        EditSession session;
        startSession(session, platformFileAccess, nullptr, &place);
        MemoryForm memory;
        for (int i = 0; i < windowSaves; ++i) {
            initMemoryForm(memory);
            ASSERT_EQ(openSavedGame(session, windowSave.c_str(), memory.form).outcome,
                      EditorOutcome::Loaded);
            setFieldText(&memory.fields[HitPointsField], std::to_string(100 + i).c_str());
            RetryTimer wait = startRetrying(platformFileAccess, 5000000);
            ASSERT_EQ(saveSavedGame(session, memory.form, &wait).outcome, EditorOutcome::Saved);
        }
    });
    CliRun batch = run(arguments);
    window.join();
    EXPECT_EQ(batch.exitCode, 0) << batch.err;

    HistoryReading reading;
    std::vector<HistoryLine> noted = lines(&reading);
    EXPECT_EQ(reading.unreadable, 0u);
    EXPECT_FALSE(reading.tornLast);
    int byWindow = 0, byCli = 0;
    for (const HistoryLine& line : noted)
        (line.entry.program == HistoryProgram::Window ? byWindow : byCli) += 1;
    EXPECT_EQ(byCli, batchSaves);
    EXPECT_EQ(byWindow, windowSaves);
}

// Bytes that are no line of the history, where a crash, a full disk or another program left them.
std::string tornLine(const std::string& line) {
    return line.substr(0, line.size() / 2);  // no line break: the append was cut short
}

std::string pseudoRandomBytes(std::size_t count) {
    std::string bytes;
    std::uint32_t state = 12345;
    while (bytes.size() < count) {
        state = state * 1103515245u + 12345u;
        char byte = static_cast<char>(state >> 16);
        if (byte != '\n') bytes += byte;
    }
    return bytes;
}

TEST_F(CliHistory, LinesThatCannotBeReadAreSkippedAndNamedOnce) {
    // The history of two saves of one file, with bytes that are no line put before, between or
    // after their lines; each case names where its bad lines begin.
    struct Case {
        const char* what;
        std::string before, between, after;
        bool tornAfter;  // `after` is the second line cut short
    };
    const Case cases[] = {
        {"a torn last line", "", "", "", true},
        {"a crash's NUL bytes", "", std::string(4096, '\0') + "\n", "", false},
        {"random bytes", pseudoRandomBytes(300) + "\n", "", "", false},
        {"a line over 8 KB", "", std::string(9000, 'x') + "\n", "", false},
        {"a line longer than the reading's room", "", std::string(100000, 'y') + "\n", "", false},
        {"NUL bytes glued to a line", "", "", std::string(64, '\0'), false},
        {"three of them", pseudoRandomBytes(50) + "\n", std::string(9000, 'x') + "\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(history.c_str());
        TempFile save(original);
        ASSERT_EQ(run({"set", save.path, "hp=5"}).exitCode, 0);
        const Bytes afterFirst = save.bytes();
        ASSERT_EQ(run({"set", save.path, "hp=6"}).exitCode, 0);
        const std::string good = historyText();
        const std::size_t firstEnd = good.find('\n') + 1;
        const std::string first = good.substr(0, firstEnd), second = good.substr(firstEnd);
        std::string text = c.before + first + c.between + second + c.after;
        std::vector<std::size_t> bad;
        if (!c.before.empty()) bad.push_back(0);
        if (!c.between.empty()) bad.push_back(c.before.size() + first.size());
        if (!c.after.empty()) bad.push_back(text.size() - c.after.size());
        if (c.tornAfter) {
            bad.push_back(text.size());
            text += tornLine(second);
        }
        writeHistory(text);
        std::string named =
            std::to_string(bad.size()) + (bad.size() == 1 ? " line could not be read, at byte "
                                                          : " lines could not be read, at bytes ");
        for (std::size_t i = 0; i < bad.size(); ++i)
            named += (i == 0 ? "" : i + 1 == bad.size() ? " and " : ", ") + std::to_string(bad[i]);
        const std::string expectedErr = "orvandel-cli: " + history + ": " + named + " (skipped)\n";

        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"history", save.path}, std::vector<std::string>{"history"},
              std::vector<std::string>{"history", "--json", save.path}}) {
            CliRun listed = run(arguments);
            EXPECT_EQ(listed.exitCode, 0) << listed.err;
            EXPECT_EQ(listed.err, expectedErr);
            if (arguments.size() > 1 && arguments[1] == "--json") {
                EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
                continue;
            }
            EXPECT_NE(listed.out.find("@0  "), std::string::npos) << listed.out;
            EXPECT_NE(listed.out.find("@1  "), std::string::npos) << listed.out;
            EXPECT_EQ(listed.out.find("@2  "), std::string::npos) << listed.out;
        }
        // Never a reason to refuse a restore.
        CliRun restored = run({"restore", save.path});
        EXPECT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(save.bytes(), afterFirst);
    }
}

// The issue's hostile ends, end to end: whatever the history ends with, the next set is listed
// and restore takes it back; a line longer than the limit is dropped by the trim, which says so.
TEST_F(CliHistory, AnyDamagedEndLeavesTheNextSaveListedAndRestorable) {
    const std::string good = lineOf(directory.put("other.sav", original), recordIn(original),
                                    recordIn(original), 16384, "2026-12-01T10:00:00.000Z");
    std::string random(20 << 20, '\0');
    std::uint32_t state = 7;
    for (char& byte : random) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const struct {
        const char* what;
        std::string text;
        bool dropsLongLine;
    } cases[] = {
        {"a torn line", good + good.substr(0, 120), false},
        {"NUL bytes", good + std::string(8192, '\0'), false},
        {"20 MB of random bytes", random, false},
        {"one line longer than the limit", good + std::string(17 << 20, 'x'), true},
        {"CR LF line ends", good.substr(0, good.size() - 1) + "\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHistory(c.text);
        TempFile save(original);
        CliRun set = run({"set", save.path, "hp=150"});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.err.find("longer than its limit of 16777216 bytes, and dropped it") !=
                      std::string::npos,
                  c.dropsLongLine)
            << set.err;
        if (c.text.size() > (16u << 20)) EXPECT_LT(readBytes(history).size(), 16u << 20);
        CliRun listed = run({"history", save.path});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("Hit Points 87 \u2192 150"), std::string::npos) << listed.out;
        CliRun restored = run({"restore", save.path});
        EXPECT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(save.bytes(), original);
    }
}

TEST_F(CliHistory, ManySavesAreListedEachWithItsOwnEntriesMostRecentFirst) {
    // Lines of 300 saves interleaved, as a long history holds them: each save's entries are found
    // and listed, the saves ordered by their newest line.
    const CharacterRecord record = recordIn(original);
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i)
        paths.push_back(directory.put("s" + std::to_string(i) + ".sav", original));
    std::string text;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 300; ++i) {
            char time[historyTimeSize];
            formatHistoryTime(1800000000000 + round * 1000000 + i, time);
            text += lineOf(paths[(i * 7 + round) % 300], record, record, original.size(), time);
        }
    writeHistory(text);
    CliRun one = run({"history", paths[42], paths[42], paths[7]});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.err, "");
    // Each named save: its three entries, and no other's; a save named twice is listed twice.
    std::size_t at = 0;
    for (const std::string& path : {paths[42], paths[42], paths[7]}) {
        at = one.out.find(path + "\n  @0  ", at);
        ASSERT_NE(at, std::string::npos) << one.out;
        at += path.size();
        std::size_t end = one.out.find("\n\n", at);
        std::string listed = one.out.substr(at, end == std::string::npos ? end : end - at);
        EXPECT_NE(listed.find("@2  "), std::string::npos) << listed;
        EXPECT_EQ(listed.find("@3  "), std::string::npos) << listed;
    }
    CliRun all = run({"history", "--json"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 900);
    // The newest line is of the save at (299 * 7 + 2) % 300: it comes first.
    char full[savePathSize];
    ASSERT_TRUE(platformFileAccess.fullPath(paths[(299 * 7 + 2) % 300].c_str(), full, sizeof full));
    EXPECT_EQ(all.out.rfind("{\"save\":\"" + std::string(full) + "\",\"entry\":0,", 0), 0u)
        << all.out.substr(0, 200);
}

// `history` prints each entry's time; restore --at takes it, and names the same entry however
// many saves follow, where @N moves on.
TEST_F(CliHistory, RestoreAtTheTimeThatHistoryPrints) {
    // Arguments and messages name the save as {SAVE} and the entries' times, oldest first, as
    // {TIME0} to {TIME3}.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;    // what standard error holds; "" for nothing
        int restoredEntry;  // the entry (oldest 0) whose record before the save then holds; -1:
                            // the save is as it was
    };
    const Case cases[] = {
        {"the oldest entry's time", {"restore", "--at", "{TIME0}", "{SAVE}"}, 0, "", 0},
        {"a middle entry's time, given after the save",
         {"restore", "{SAVE}", "--at", "{TIME1}"},
         0,
         "",
         1},
        {"a time that names no entry",
         {"restore", "--at", "2001-01-01T00:00:00.000Z", "{SAVE}"},
         2,
         "restore: no entry of {SAVE} was saved at 2001-01-01T00:00:00.000Z (orvandel-cli "
         "history {SAVE} lists them with their times)",
         -1},
        {"no time at all",
         {"restore", "--at", "yesterday", "{SAVE}"},
         2,
         "restore: --at \"yesterday\" is not an entry's time as history prints it",
         -1},
        {"@N and a time",
         {"restore", "--at", "{TIME0}", "{SAVE}", "@1"},
         2,
         "both name an entry; give one of them",
         -1},
        {"a time of two entries",
         {"restore", "--at", "{TIME3}", "{SAVE}"},
         2,
         "restore: 2 entries of {SAVE} were saved at {TIME3}, @1 and @2; give the one meant "
         "as @N",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(history.c_str());
        TempFile save(original);
        std::vector<Bytes> held = {save.bytes()};  // what the save held before each entry
        for (const char* change : {"hp=5", "hp=6", "hp=7"}) {
            ASSERT_EQ(run({"set", save.path, change}).exitCode, 0);
            held.push_back(save.bytes());
            usleep(2000);  // each in a millisecond of its own
        }
        // The times as history --json prints them, oldest first.
        CliRun listed = run({"history", "--json", save.path});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> times;
        for (std::size_t at = 0; (at = listed.out.find("\"time\":\"", at)) != std::string::npos;) {
            at += 8;
            times.insert(times.begin(), listed.out.substr(at, listed.out.find('"', at) - at));
        }
        ASSERT_EQ(times.size(), 3u);
        // The text lists the same times, in local time: here UTC.
        CliRun shown = run({"history", save.path});
        for (const std::string& time : times)
            EXPECT_NE(shown.out.find("  " + listedInUtc(time) + "  "), std::string::npos)
                << shown.out;
        // A fourth entry noted by hand at the newest one's time (two saves in one millisecond),
        // its save not made.
        std::string text = historyText();
        text += lineOf(save.path, recordIn(held[3]), recordIn(original), original.size(),
                       times[2].c_str());
        writeHistory(text);
        times.push_back(times[2]);
        // A save made since: the time names the same entry all the same.
        ASSERT_EQ(run({"set", save.path, "hp=8"}).exitCode, 0);
        const Bytes before = save.bytes();

        auto named = [&](std::string text) {
            for (int i = 0; i <= 4; ++i) {
                const std::string name = i < 4 ? "{TIME" + std::to_string(i) + "}" : "{SAVE}";
                const std::string& value = i < 4 ? times[i] : save.path;
                for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                    text.replace(at, name.size(), value);
            }
            return text;
        };
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(named(argument));
        CliRun restored = run(arguments);
        EXPECT_EQ(restored.exitCode, c.exitCode) << restored.err;
        const std::string err = named(c.err);
        if (err.empty()) {
            EXPECT_EQ(restored.err, "");
        } else {
            EXPECT_NE(restored.err.find(err), std::string::npos) << restored.err;
        }
        EXPECT_EQ(save.bytes(), c.restoredEntry < 0 ? before : held[c.restoredEntry]);
        if (c.exitCode == 0) {
            EXPECT_NE(restored.out.find("(@" + std::to_string(4 - c.restoredEntry) + " (" +
                                        times[c.restoredEntry] + ") taken back: "),
                      std::string::npos)
                << restored.out;
        }
    }
}

// history lists each entry's time in local time with its offset, the history and --json keeping
// UTC; restore --at takes either form. Where daylight saving time repeats an hour, the offset
// tells its two instants apart.
TEST_F(CliHistory, TimesAreListedLocallyWithTheirOffsetAndRestoreTakesThem) {
    // Three saves of one file, the first two in the hour that Berlin repeats as summer time ends.
    const char* const utc[] = {"2026-10-25T00:30:00.250Z", "2026-10-25T01:30:00.250Z",
                               "2026-12-13T07:45:34.123Z"};
    struct Zone {
        const char* tz;
        const char* listed[3];  // as history lists utc[0] to utc[2]
    };
    const Zone zones[] = {
        {"Europe/Berlin",
         {"2026-10-25T02:30:00.250+02:00", "2026-10-25T02:30:00.250+01:00",
          "2026-12-13T08:45:34.123+01:00"}},
        // Half an hour off, and still in summer time on 25 October.
        {"America/St_Johns",
         {"2026-10-24T22:00:00.250-02:30", "2026-10-24T23:00:00.250-02:30",
          "2026-12-13T04:15:34.123-03:30"}},
        {"UTC",
         {"2026-10-25T00:30:00.250+00:00", "2026-10-25T01:30:00.250+00:00",
          "2026-12-13T07:45:34.123+00:00"}},
    };
    // The demo character, its hit points 10 to 13.
    CharacterRecord records[4];
    for (int i = 0; i < 4; ++i) {
        records[i] = recordIn(original);
        records[i].bytes[layout::hitPointsOffset] = static_cast<unsigned char>(10 + i);
        records[i].bytes[layout::hitPointsOffset + 1] = 0;
    }
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.tz);
        const std::vector<std::string> tz = {std::string("TZ=") + zone.tz};
        TempFile save(withRecord(original, records[3]));
        std::string text;
        for (int i = 0; i < 3; ++i)
            text += lineOf(save.path, records[i], records[i + 1], original.size(), utc[i]);
        writeHistory(text);

        CliRun listed = run({"history", save.path}, tz);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(listed.out.find("  @" + std::to_string(2 - i) + "  " + zone.listed[i] + "  "),
                      std::string::npos)
                << listed.out;
        CliRun json = run({"history", "--json", save.path}, tz);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(json.out.find(std::string("\"time\":\"") + utc[i] + "\""), std::string::npos)
                << json.out;
        EXPECT_EQ(historyText(), text);

        // Each names its own entry: the repeated hour's two by their offsets, the last by UTC and
        // by another zone's local time of the same instant.
        const std::pair<std::string, int> named[] = {{zone.listed[1], 1},
                                                     {zone.listed[0], 0},
                                                     {utc[2], 2},
                                                     {"2026-12-13T07:45:34.123Z", 2},
                                                     {"2026-12-13T13:15:34.123+05:30", 2}};
        for (const auto& name : named) {
            SCOPED_TRACE(name.first);
            CliRun restored = run({"restore", "--at", name.first, save.path}, tz);
            EXPECT_EQ(restored.exitCode, 0) << restored.err;
            EXPECT_EQ(save.bytes(), withRecord(original, records[name.second]));
        }
        // The listed time with another offset is another instant, which no entry has.
        std::string wrong = zone.listed[2];
        wrong.replace(wrong.size() - 6, 6, "+09:00");
        CliRun refused = run({"restore", "--at", wrong, save.path}, tz);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("no entry of " + save.path + " was saved at " + wrong),
                  std::string::npos)
            << refused.err;
    }
}

// An entry whose save was not made (its line written, the save stopped before its write) is
// listed as such, with no restore to put it right, and restore passes over it by default.
TEST_F(CliHistory, RestorePassesOverEntriesNotMade) {
    struct Case {
        const char* what;
        int made;                        // saves made by set: hp=5, hp=6...
        int notMade;                     // entries noted by hand after them, their saves never made
        std::vector<std::string> entry;  // restore's @N or --at, after the save
        int exitCode;
        std::string out, err;  // what each holds (a part of it)
        int holds;             // the save then holds the record before this made save (oldest 0);
                               // `made`: as it was
    };
    const Case cases[] = {
        {"by default, the newest made",
         2,
         1,
         {},
         0,
         "(@1 taken back: Hit Points 6 \u2192 5; @0 was not made, and is passed over)",
         "",
         1},
        {"by default, past two not made",
         2,
         2,
         {},
         0,
         "(@2 taken back: Hit Points 6 \u2192 5; @0 and @1 were not made, and are passed over)",
         "",
         1},
        {"none not made", 2, 0, {}, 0, "(@0 taken back: Hit Points 6 \u2192 5)", "", 1},
        {"an older entry, over one not made",
         2,
         1,
         {"@2"},
         0,
         "(@2 taken back: Hit Points 6 \u2192 87)",
         "",
         0},
        {"the entry not made itself",
         2,
         1,
         {"@0"},
         0,
         ": holds the record before @0 already; nothing was written",
         "",
         2},
        {"none made",
         0,
         1,
         {},
         1,
         "",
         "its one save in the history was not made, so it holds the record that the save would "
         "have replaced; nothing was written",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(history.c_str());
        TempFile save(original);
        std::vector<Bytes> held = {save.bytes()};
        for (int i = 0; i < c.made; ++i) {
            ASSERT_EQ(run({"set", save.path, "hp=" + std::to_string(5 + i)}).exitCode, 0);
            held.push_back(save.bytes());
        }
        std::string text = c.made > 0 ? historyText() : "";
        CharacterRecord wanted = recordIn(save.bytes());
        for (int i = 0; i < c.notMade; ++i) {
            writeUnsigned(wanted, layout::hitPointsOffset, 2, 900 + i);
            text += lineOf(save.path, recordIn(save.bytes()), wanted, original.size(),
                           timeFromNow(1 + i).c_str());
        }
        writeHistory(text);

        CliRun listed = run({"history", save.path});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        if (c.notMade > 0) {
            EXPECT_NE(listed.out.find("[not made: the save holds the record before it]"),
                      std::string::npos)
                << listed.out;
        }
        EXPECT_EQ(listed.out.find("to put back"), std::string::npos) << listed.out;

        std::vector<std::string> arguments = {"restore", save.path};
        arguments.insert(arguments.end(), c.entry.begin(), c.entry.end());
        CliRun restored = run(arguments);
        EXPECT_EQ(restored.exitCode, c.exitCode) << restored.err;
        if (!c.out.empty()) {
            EXPECT_NE(restored.out.find(c.out), std::string::npos) << restored.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(restored.err, "");
        } else {
            EXPECT_NE(restored.err.find(c.err), std::string::npos) << restored.err;
        }
        EXPECT_EQ(save.bytes(), held[c.holds]);
    }
}

// Ctrl+C while a save waits for the history, which another program holds alone as it trims it:
// the save is reported not made, and untouched, not as a history that could not be written.
TEST_F(CliHistory, ASignalDuringTheHistorysWaitLeavesTheSaveUntouched) {
    TempFile save(original);
    ASSERT_EQ(run({"set", save.path, "hp=5"}).exitCode, 0);
    const Bytes before = save.bytes();
    const std::size_t linesBefore = lines().size();
    FileSlot slot;
    PlatformFile* held = nullptr;
    ASSERT_EQ(platformFileAccess.openHistory(history.c_str(), HistoryUse::Append, &slot, &held),
              RecordFileError::None);
    ASSERT_EQ(platformFileAccess.lockAlone(held), RecordFileError::None);

    TempFile out(Bytes{}, ".out"), err(Bytes{}, ".err");
    pid_t cli = startCli(ORVANDEL_CLI, {"set", save.path, "hp=6"}, "/dev/null", out.path, err.path,
                         [&] { setenv("XDG_STATE_HOME", state.c_str(), 1); });
    usleep(500000);  // well into its wait of five seconds
    auto signalled = std::chrono::steady_clock::now();
    kill(cli, SIGINT);
    int status = 0;
    waitpid(cli, &status, 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    platformFileAccess.close(held);

    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_LT(seconds, 2.0) << "the wait went on after the signal";
    const std::string said = text(readBytes(err.path));
    EXPECT_EQ(said,
              "orvandel-cli: stopped by signal 2: 1 of the 1 saves was not made, the first "
              "of them " +
                  save.path + "\n");
    EXPECT_EQ(said.find("could not be written"), std::string::npos) << said;
    EXPECT_EQ(text(readBytes(out.path)), "");
    EXPECT_EQ(save.bytes(), before);
    EXPECT_EQ(lines().size(), linesBefore);
}

}  // namespace
