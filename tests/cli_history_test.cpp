// orvandel-cli's history as a user meets it, the program run as a process: every save noted
// before it is made, a save taken back, what the history says of saves that other programs or a
// stopped write changed, a batch killed part-way, and many programs noting saves at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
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

    // orvandel-cli with this test's history.
    CliRun run(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
        return runCli(ORVANDEL_CLI, arguments, "", "", [&] {
            setenv("XDG_STATE_HOME", state.c_str(), 1);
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
    EXPECT_NE(listed.out.find("to put back the record before it: orvandel-cli restore " +
                              save.path + " @0"),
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

}  // namespace
