// orvandel-cli beside other programs that use the same save, as processes: programs that hold it
// (a reader, a locking reader, a game that keeps it open, one that maps it, one that writes it
// every 50 ms), games that write it while commands read it, and a game that is part-way through
// its own save when a set starts. Each on three paths: where the kernel grants leases, in a child
// where it refuses them (as a file system without leases does), and as another user, whom it
// never grants one. Whatever another program does, no export prints a character that was never
// in the file, and no set changes a byte outside the record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/cli_runner.h"
#include "tests/fixtures/lock_holder.h"
#include "tests/fixtures/save_fixture.h"
#include "tests/fixtures/system_call_faults.h"

namespace {

using namespace layout;

enum class Path { Leases, NoLeases, AnotherUser };

const char* nameOf(Path path) {
    switch (path) {
        case Path::Leases:
            return "where leases are granted";
        case Path::NoLeases:
            return "where leases are refused";
        case Path::AnotherUser:
            return "as another user";
    }
    return "";
}

// Becomes the user nobody, in a process about to start orvandel-cli.
void becomeNobody() {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
}

// orvandel-cli where the user nobody can run it. The build may lie in a folder that other users
// may not enter (a clone in a home folder of mode 0750, as Ubuntu makes them, or in a folder made
// by mktemp -d), so the program is copied into a folder of its own that everybody may enter; it
// needs nothing else of the build. `path` is the copy, run once as nobody to prove it, or "" with
// the reason in `why`.
struct ProgramForAnotherUser {
    TempDirectory folder;
    std::string path, why;

    ProgramForAnotherUser() {
        const std::string copy = folder.file("orvandel-cli");
        std::error_code error;
        std::filesystem::copy_file(ORVANDEL_CLI, copy, error);
        if (error || chmod(folder.path.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
            why = "cannot copy " + std::string(ORVANDEL_CLI) + " to " + folder.path;
            return;
        }
        const CliRun run = runCli(copy.c_str(), {"--version"}, "", "", becomeNobody);
        if (run.exitCode != 0)
            why = "nobody cannot run " + copy + " (exit " + std::to_string(run.exitCode) +
                  "): a folder on its way may not be entered";
        else
            path = copy;
    }
};

// The one copy of orvandel-cli that the tests run as nobody, made when first asked for.
const ProgramForAnotherUser& programForAnotherUser() {
    static const ProgramForAnotherUser program;
    return program;
}

// Why orvandel-cli cannot be run as another user here, or "".
std::string cannotBecomeAnotherUser() {
    if (geteuid() != 0) return "needs root to become another user";
    return programForAnotherUser().why;
}

// Why `path` cannot be tried here, or "".
std::string cannotTry(Path path) {
    if (path == Path::Leases && !leasesWorkIn(TempDirectory().path)) return "no leases in /tmp";
    if (path == Path::NoLeases && !systemCallFaultsWork()) return "no seccomp filters here";
    if (path == Path::AnotherUser) return cannotBecomeAnotherUser();
    return "";
}

// Runs `commands`, which start `program` (orvandel-cli) with the set-up they are given, on
// `path`: as they are, in a child whose leases fail as on a file system without them, or as the
// user nobody, from a copy of the program in a folder open to all (the saves are then made
// writable by all, as in a shared folder).
using Commands =
    std::function<std::string(const char* program, const std::function<void()>& setUp)>;
std::string onPath(Path path, const Commands& commands) {
    switch (path) {
        case Path::Leases:
            return commands(ORVANDEL_CLI, [] {});
        case Path::NoLeases:
            return runWithFailingCalls({{SYS_fcntl, F_SETLEASE, EINVAL}},
                                       [&] { return commands(ORVANDEL_CLI, [] {}); });
        case Path::AnotherUser: {
            // The other user's history is in a folder of their own, as in their own home.
            TempDirectory state;
            if (chown(state.path.c_str(), 65534, 65534) != 0) return "cannot give nobody a folder";
            return commands(programForAnotherUser().path.c_str(), [&] {
                becomeNobody();
                setenv("XDG_STATE_HOME", state.path.c_str(), 1);
            });
        }
    }
    return "";
}

// A save for a test on `path`: a user other than its owner may write it there.
void shareIfNeeded(const TempFile& save, Path path) {
    if (path == Path::AnotherUser) chmod(save.path.c_str(), 0666);
}

struct Timed {
    CliRun run;
    double seconds;
};

// Runs every command at once, each with `setUp`, and waits for them all.
std::vector<Timed> runTogether(const char* program,
                               const std::vector<std::vector<std::string>>& commands,
                               const std::function<void()>& setUp) {
    struct Started {
        pid_t pid;
        std::unique_ptr<TempFile> out, err;
        std::chrono::steady_clock::time_point at;
        Timed result;
        bool done;
    };
    std::vector<Started> started;
    for (const auto& arguments : commands) {
        Started one{-1,
                    std::make_unique<TempFile>(Bytes{}, ".out"),
                    std::make_unique<TempFile>(Bytes{}, ".err"),
                    std::chrono::steady_clock::now(),
                    Timed{},
                    false};
        one.pid = startCli(program, arguments, "/dev/null", one.out->path, one.err->path, setUp);
        started.push_back(std::move(one));
    }
    for (std::size_t left = started.size(); left > 0;) {
        for (Started& one : started) {
            int status = 0;
            if (one.done || waitpid(one.pid, &status, WNOHANG) != one.pid) continue;
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - one.at;
            one.result = Timed{CliRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                      text(one.out->bytes()), text(one.err->bytes())},
                               took.count()};
            one.done = true;
            --left;
        }
        usleep(1000);
    }
    std::vector<Timed> results;
    for (Started& one : started) results.push_back(one.result);
    return results;
}

enum class HolderKind { ReadOnly, ReadLock, ReadWriteIdle, Mapped, WritingEvery50Ms };

// Another program that holds the save from its construction to its destruction, in a process
// of its own.
class Holder {
  public:
    Holder(const std::string& path, HolderKind kind) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            hold(path, kind, ready[1]);
        }
        close(ready[1]);
        char answer = 'n';
        held = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Holder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool held = false;

  private:
    [[noreturn]] static void hold(const std::string& path, HolderKind kind, int ready) {
        bool reads = kind == HolderKind::ReadOnly || kind == HolderKind::ReadLock;
        int descriptor = open(path.c_str(), reads ? O_RDONLY : O_RDWR);
        bool held = descriptor >= 0;
        if (held && kind == HolderKind::ReadLock) {
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            held = fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
        }
        struct stat status;
        if (held && kind == HolderKind::Mapped) {
            // The mapping keeps the file open for writing after its descriptor is closed.
            held = fstat(descriptor, &status) == 0 &&
                   mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE,
                        MAP_SHARED, descriptor, 0) != MAP_FAILED;
            close(descriptor);
        }
        if (write(ready, held ? "y" : "n", 1) != 1 || !held) _exit(1);
        if (kind != HolderKind::WritingEvery50Ms)
            for (;;) pause();
        // The same bytes over the record, again and again, as a game that saves all the time.
        fstat(descriptor, &status);
        const off_t at = status.st_size - recordDistanceFromEnd;
        unsigned char record[recordSize];
        for (;;) {
            if (pread(descriptor, record, recordSize, at) != static_cast<ssize_t>(recordSize) ||
                pwrite(descriptor, record, recordSize, at) != static_cast<ssize_t>(recordSize))
                _exit(1);
            usleep(50000);
        }
    }

    pid_t pid_ = -1;
};

// One line of a table: what a command did, its message on one line.
std::string lineOf(const Timed& result) {
    std::string message = result.run.err;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return "exit " + std::to_string(result.run.exitCode) + " after " +
           std::to_string(static_cast<int>(result.seconds * 1000)) + " ms" +
           (message.empty() ? "" : ": " + message);
}

// What a holder of the save lets through: a program that only reads stops nothing; one that has
// the save open for writing stops a save where the kernel can tell (with leases), and nothing
// else while the save is at rest; one that writes it all the time stops everything, after the
// brief second of trying again, or after --wait.
TEST(CliBesideOthers, EachHolderOfTheSaveStopsOnlyWhatItMust) {
    const std::string saveOpenForWriting =
        "save: another program has the file open for writing (the game may be running).";
    const std::string openBeingWritten = "open: the file is being written by another program.";
    struct Case {
        const char* what;
        HolderKind kind;
        // What each command meets (show, export, set, set --wait 2): "" it succeeds, or the
        // verb and reason of its refusal; with leases, and on the two paths without.
        std::string withLeases[4], withoutLeases[4];
    };
    const Case cases[] = {
        {"a reader", HolderKind::ReadOnly, {"", "", "", ""}, {"", "", "", ""}},
        {"a reader with a read lock", HolderKind::ReadLock, {"", "", "", ""}, {"", "", "", ""}},
        {"a game holding it open for writing, idle",
         HolderKind::ReadWriteIdle,
         {"", "", saveOpenForWriting, saveOpenForWriting},
         {"", "", "", ""}},
        {"a program that maps it for writing",
         HolderKind::Mapped,
         {"", "", saveOpenForWriting, saveOpenForWriting},
         {"", "", "", ""}},
        {"a game writing it every 50 ms",
         HolderKind::WritingEvery50Ms,
         {openBeingWritten, openBeingWritten, openBeingWritten, openBeingWritten},
         {openBeingWritten, openBeingWritten, openBeingWritten, openBeingWritten}},
    };
    const char* commandNames[4] = {"show", "export", "set", "set --wait 2"};
    const Bytes original = makeSave(demoRecord(), 16384, 5);
    for (Path path : {Path::Leases, Path::NoLeases, Path::AnotherUser}) {
        SCOPED_TRACE(nameOf(path));
        std::string why = cannotTry(path);
        if (!why.empty()) {
            std::cout << "  " << nameOf(path) << ": not tried, " << why << "\n";
            continue;
        }
        // A save per holder and command, left to settle before anything holds it.
        std::vector<std::unique_ptr<TempFile>> saves;
        for (std::size_t i = 0; i < std::size(cases) * 4; ++i) {
            saves.push_back(std::make_unique<TempFile>(original));
            shareIfNeeded(*saves.back(), path);
        }
        usleep(600000);
        std::vector<std::unique_ptr<Holder>> holders;
        std::vector<std::vector<std::string>> commands;
        for (std::size_t i = 0; i < saves.size(); ++i) {
            const std::string& save = saves[i]->path;
            holders.push_back(std::make_unique<Holder>(save, cases[i / 4].kind));
            ASSERT_TRUE(holders.back()->held) << cases[i / 4].what;
            const std::vector<std::string> each[4] = {{"show", save},
                                                      {"export", save},
                                                      {"set", save, "hp=5"},
                                                      {"set", "--wait", "2", save, "hp=5"}};
            commands.push_back(each[i % 4]);
        }
        std::string outcome =
            onPath(path, [&](const char* program, const std::function<void()>& setUp) {
                std::string lines;
                for (const Timed& result : runTogether(program, commands, setUp))
                    lines += lineOf(result) + "\n";
                return lines;
            });
        std::istringstream lines(outcome);
        std::cout << "  " << nameOf(path) << ":\n";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << outcome;
            const Case& c = cases[i / 4];
            std::cout << "    " << c.what << ", " << commandNames[i % 4] << ": " << line << "\n";
            SCOPED_TRACE(std::string(c.what) + ", " + commandNames[i % 4]);
            const std::string& expected =
                (path == Path::Leases ? c.withLeases : c.withoutLeases)[i % 4];
            if (expected.empty()) {
                EXPECT_EQ(line.rfind("exit 0 after", 0), 0u) << line;
                EXPECT_EQ(line.find(": "), std::string::npos) << line;
                continue;
            }
            const std::string verb = expected.substr(0, expected.find(':'));
            const std::string reason = expected.substr(verb.size() + 2);
            const std::string tried = i % 4 == 3 ? " Tried again for 2 seconds." : "";
            EXPECT_EQ(line.rfind("exit 1 after", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.find(": ") + 2), "orvandel-cli: Cannot " + verb + " " +
                                                            saves[i]->path + ": " + reason + tried);
            // It did try again, for the brief second or for --wait.
            int milliseconds = std::stoi(line.substr(line.find(" after ") + 7));
            EXPECT_GE(milliseconds, i % 4 == 3 ? 1900 : 900) << line;
        }
    }
}

// The ways a game writes its save, version after version, in a process of its own: each round
// a quarter of a second of saves, one after the other, then a rest long enough for the save to
// settle, so that commands beside it are let through at times.
struct Writer {
    const char* what;
    void (*save)(const std::string& path, const Bytes& version);
};

constexpr std::size_t piece = 4096;

void writeInPieces(int descriptor, const Bytes& version) {
    for (std::size_t at = 0; at < version.size(); at += piece) {
        std::size_t size = std::min(piece, version.size() - at);
        if (pwrite(descriptor, version.data() + at, size, static_cast<off_t>(at)) < 0) _exit(1);
        usleep(1000);
    }
}

const Writer writers[] = {
    {"in place, in 4 KB pieces 1 ms apart, the record across two of them",
     [](const std::string& path, const Bytes& version) {
         int descriptor = open(path.c_str(), O_WRONLY);
         writeInPieces(descriptor, version);
         close(descriptor);
     }},
    {"truncated, then written in 4 KB pieces 1 ms apart",
     [](const std::string& path, const Bytes& version) {
         int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC);
         writeInPieces(descriptor, version);
         close(descriptor);
     }},
    {"a new file renamed over it",
     [](const std::string& path, const Bytes& version) {
         writeBytes(path + ".new", version);
         std::rename((path + ".new").c_str(), path.c_str());
     }},
    {"in place with one write",
     [](const std::string& path, const Bytes& version) {
         int descriptor = open(path.c_str(), O_WRONLY);
         if (pwrite(descriptor, version.data(), version.size(), 0) < 0) _exit(1);
         close(descriptor);
     }},
};

// Beside each writer, on the path with leases and on the one without, exports print one of the
// game's two characters whole or are refused as being written; none prints a character that
// was never in the file, none calls a save that is being rewritten too short to hold one.
TEST(CliBesideOthers, NoExportPrintsACharacterThatWasNeverInTheFile) {
    constexpr std::size_t length = 59883;
    static_assert((length - recordDistanceFromEnd) % piece + recordSize > piece,
                  "the record straddles two of the game's pieces");
    const Bytes versions[2] = {
        makeSave(RecordBuilder(51).name("First Version").record, length, 3),
        makeSave(RecordBuilder(52).name("Second Version of Her").record, length, 4)};
    std::string exports[2];
    for (int i = 0; i < 2; ++i) {
        TempFile at(versions[i]);
        exports[i] = runCli(ORVANDEL_CLI, {"export", at.path}).out;
    }
    ASSERT_NE(exports[0], exports[1]);
    const std::string refusal = ": the file is being written by another program.\n";
    for (Path path : {Path::Leases, Path::NoLeases}) {
        std::string why = cannotTry(path);
        if (!why.empty()) {
            std::cout << "  " << nameOf(path) << ": not tried, " << why << "\n";
            continue;
        }
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(nameOf(path)) + ", " + writer.what);
            TempFile save(versions[1]);
            Neighbour game([&] {
                // A game pauses part-way through its save for far less than the settle time;
                // so must this one, beside forty commands on a busy machine.
                static int raised = setpriority(PRIO_PROCESS, 0, -10);
                (void)raised;
                static long version = 0;
                auto start = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(250))
                    writer.save(save.path, versions[++version % 2]);
                usleep(700000);
            });
            std::string counts = onPath(path, [&](const char* program,
                                                  const std::function<void()>& setUp) {
                int whole = 0, refused = 0, torn = 0;
                std::string unexpected;
                // Where leases are granted, a read takes no time and keeps the game's open
                // waiting while it lasts: a few at once, or the game could hardly save. Where
                // none are, reads wait for the save to settle: many at once.
                const int together = path == Path::Leases ? 2 : 40;
                for (int done = 0; done < runsOf(300);) {
                    int batch = std::min(together, runsOf(300) - done);
                    std::vector<std::vector<std::string>> commands(batch, {"export", save.path});
                    for (const Timed& result : runTogether(program, commands, setUp)) {
                        const CliRun& run = result.run;
                        if (run.exitCode == 0 && (run.out == exports[0] || run.out == exports[1]))
                            ++whole;
                        else if (run.exitCode == 0)
                            ++torn;
                        else if (run.exitCode == 1 &&
                                 run.err == "orvandel-cli: Cannot open " + save.path + refusal)
                            ++refused;
                        else
                            unexpected = run.err;
                    }
                    done += batch;
                }
                return std::to_string(whole) + " whole, " + std::to_string(refused) + " refused, " +
                       std::to_string(torn) + " torn" +
                       (unexpected.empty() ? "" : "; unexpected: " + unexpected);
            });
            std::cout << "  " << nameOf(path) << ", " << writer.what << ": " << runsOf(300)
                      << " exports while the game saved " << game.rounds() << " rounds: " << counts
                      << "\n";
            EXPECT_NE(counts.find(" refused, 0 torn"), std::string::npos) << counts;
            EXPECT_EQ(counts.find("unexpected"), std::string::npos) << counts;
            EXPECT_NE(counts.rfind("0 whole", 0), 0u) << counts;
        }
    }
}

// A set that starts while a game is part-way through its own save (truncated and 12288 bytes
// written again, or 12288 bytes rewritten in place; the game writes a 4 KB piece every 20 ms)
// never changes a byte outside the record of the game's save: it waits for the save to settle
// and changes the game's character, or is refused.
TEST(CliBesideOthers, ASetDuringAGamesSaveNeverChangesAByteOutsideTheRecord) {
    const Bytes before = makeSave(RecordBuilder(61).name("Before").record, 16384, 6);
    const Bytes gamesSave = makeSave(demoRecord(), 16384, 7);
    RecordBuilder withOurs;
    withOurs.record = demoRecord();
    withOurs.number(hitPointsOffset, 2, 5);
    const CharacterRecord ours = withOurs.record;
    const std::size_t at = recordOffsetIn(gamesSave);
    for (Path path : {Path::Leases, Path::NoLeases}) {
        std::string why = cannotTry(path);
        if (!why.empty()) {
            std::cout << "  " << nameOf(path) << ": not tried, " << why << "\n";
            continue;
        }
        for (bool truncates : {true, false}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(nameOf(path)) +
                             (truncates ? ", truncated" : ", in place") + ", run " +
                             std::to_string(run));
                TempFile save(before);
                int halfway[2];
                ASSERT_EQ(pipe(halfway), 0);
                pid_t game = fork();
                if (game == 0) {
                    close(halfway[0]);
                    int descriptor = open(save.path.c_str(), O_WRONLY | (truncates ? O_TRUNC : 0));
                    for (std::size_t done = 0; done < gamesSave.size(); done += piece) {
                        if (write(descriptor, gamesSave.data() + done, piece) < 0) _exit(1);
                        if (done + piece == 3 * piece && write(halfway[1], "h", 1) != 1) _exit(1);
                        usleep(20000);
                    }
                    _exit(close(descriptor) == 0 ? 0 : 1);
                }
                close(halfway[1]);
                char ignored;
                ASSERT_EQ(read(halfway[0], &ignored, 1), 1);
                close(halfway[0]);
                std::string outcome =
                    onPath(path, [&](const char* program, const std::function<void()>& setUp) {
                        CliRun set = runCli(program, {"set", save.path, "hp=5"}, "", "", setUp);
                        return std::to_string(set.exitCode) + " " + set.err;
                    });
                int status = 0;
                ASSERT_EQ(waitpid(game, &status, 0), game);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                const Bytes after = save.bytes();
                ASSERT_EQ(after.size(), gamesSave.size()) << outcome;
                EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, gamesSave.begin()))
                    << outcome;
                EXPECT_TRUE(std::equal(after.begin() + at + recordSize, after.end(),
                                       gamesSave.begin() + at + recordSize))
                    << outcome;
                const CharacterRecord record = recordIn(after);
                if (outcome.rfind("0 ", 0) == 0) {
                    EXPECT_TRUE(sameRecord(record, ours));
                } else {
                    EXPECT_TRUE(sameRecord(record, recordIn(gamesSave))) << outcome;
                    EXPECT_NE(outcome.find("being written by another program"), std::string::npos)
                        << outcome;
                }
            }
        }
    }
}

// A folder on the path that the user may not enter is named as the reason, not the file.
TEST(CliBesideOthers, AFolderThatMayNotBeEnteredIsNamed) {
    const std::string why = cannotBecomeAnotherUser();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDirectory directory;
    ASSERT_EQ(chmod(directory.path.c_str(), 0755), 0);
    const std::string locked = directory.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    const std::string save = locked + "/hero.sav";
    writeBytes(save, makeSave(demoRecord(), 12000));
    for (const char* command : {"show", "set"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments = {command, save};
        if (std::string(command) == "set") arguments.push_back("hp=5");
        CliRun run = runCli(programForAnotherUser().path.c_str(), arguments, "", "", becomeNobody);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "orvandel-cli: Cannot open " + save +
                               ": permission to enter the folder " + locked + " is denied.\n");
    }
    std::remove(save.c_str());
    rmdir(locked.c_str());
}

}  // namespace
