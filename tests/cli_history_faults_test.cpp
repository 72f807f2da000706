// orvandel-cli's history under faults, the program run as a process: each call of one save cut by
// a kill, an input/output error or a full disk (strace injects them), saves of many programs at
// once across a trim, a file system without locks, and the history's folder made durable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "history/history_file.h"
#include "history/history_line.h"
#include "record/file_access.h"
#include "tests/fixtures/cli_runner.h"
#include "tests/fixtures/save_fixture.h"

namespace {

constexpr std::size_t npos = std::string::npos;
const std::uint64_t limit = defaultHistoryLimit.limitBytes;

// The calls a save's durability rests on, as strace names them, and those that tell a lock.
const char* const tracedCalls =
    "trace=write,pwrite64,fdatasync,fsync,rename,renameat,renameat2,openat,mkdir,unlink,fcntl";

// One system call as strace wrote it (-y: a descriptor with the path of its file).
struct Call {
    int pid;
    std::string name, arguments, result;
    int nth;  // among the calls of its name in its process, from 1, as strace's inject counts
};

std::vector<Call> readTrace(const std::string& path) {
    std::vector<Call> calls;
    std::map<std::pair<int, std::string>, int> counted;
    std::istringstream lines(text(readBytes(path)));
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find_first_not_of("0123456789 ");
        std::size_t open = at == npos ? npos : line.find('(', at);
        // The result follows the last " = " after a closing parenthesis, padded to a column.
        std::size_t end = npos, result = line.rfind(" = ");
        for (; result != npos && result > 0; result = line.rfind(" = ", result - 1)) {
            end = line.find_last_not_of(' ', result);
            if (end != npos && line[end] == ')') break;
        }
        // A signal's line, an exit's line.
        if (open == npos || result == npos || result == 0 || end < open) continue;
        Call call{std::atoi(line.c_str()), line.substr(at, open - at),
                  line.substr(open + 1, end - open - 1), line.substr(result + 3), 0};
        call.nth = ++counted[{call.pid, call.name}];
        calls.push_back(call);
    }
    return calls;
}

// Whether the call's first argument is a descriptor of the file at `path`.
bool onFile(const Call& call, const std::string& path) {
    std::size_t at = call.arguments.find("<" + path + ">");
    return at != npos && at < call.arguments.find_first_of(",\"");
}

// Whether the call names the file at `path` (an open, a mkdir, a rename's source or target).
bool names(const Call& call, const std::string& path) {
    return call.arguments.find("\"" + path + "\"") != npos;
}

bool succeeded(const Call& call) {
    return call.result != "?" && call.result.compare(0, 2, "-1") != 0;
}

std::string realPathOf(const std::string& path) {
    char full[savePathSize];
    EXPECT_TRUE(platformFileAccess.fullPath(path.c_str(), full, sizeof full)) << path;
    return full;
}

// The lines of a history's text, the empty ones (an append's line break, no entry) left out.
std::vector<std::string> linesOf(const std::string& history) {
    std::vector<std::string> lines;
    std::istringstream stream(history);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The entries of another save, each unlike the others, until the text is longer than `over`.
std::string linesOfAnotherSave(std::uint64_t over) {
    HistoryLine line{};
    line.entry.program = HistoryProgram::CommandLine;
    line.entry.length = demoSaveLength;
    line.entry.before = demoRecord();
    line.entry.after = demoRecord();
    std::snprintf(line.save, sizeof line.save, "/home/ann/saves/another.sav");
    // A day ago, a millisecond apart: older than every save the tests make.
    const std::int64_t start = platformFileAccess.wallClockNanoseconds() / 1000000 - 86400000;
    std::string text;
    text.reserve(over + historyLineSize);
    char buffer[historyLineSize];
    for (std::uint32_t i = 0; text.size() <= over; ++i) {
        formatHistoryTime(start + i, line.entry.time);
        writeUnsigned(line.entry.after, layout::hitPointsOffset, 2, i % 1000);
        text.append(buffer, formatHistoryLine(line, buffer, sizeof buffer));
    }
    return text;
}

// A history just past its limit, which the next save's append leaves to be trimmed.
const std::string& historyPastTheLimit() {
    static const std::string text = linesOfAnotherSave(limit);
    return text;
}

struct HistoryFaults : ::testing::Test {
    TempDirectory directory;
    const std::string root = realPathOf(directory.path);
    const std::string state = root + "/state";
    const std::string folder = state + "/orvandel";
    const std::string history = folder + "/history";
    const std::string copy = history + ".new";
    const std::string lockFile = history + ".lock";
    const std::string save = root + "/hero.sav";
    const Bytes original = makeSave(demoRecord(), demoSaveLength);

    static void useThisHistory(const std::string& state) {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        unsetenv("ORVANDEL_HISTORY");
    }

    // orvandel-cli with this test's history; `preload` a library to load into it.
    CliRun run(const std::vector<std::string>& arguments, const std::string& preload = "") const {
        return runCli(ORVANDEL_CLI, arguments, "", "", [&] {
            useThisHistory(state);
            if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
        });
    }

    // orvandel-cli under strace, its calls written to `trace`; `options` are strace's own (an
    // injection, the environment of the program).
    CliRun traced(const std::string& trace, const std::vector<std::string>& options,
                  const std::vector<std::string>& arguments) const {
        EXPECT_EQ(access(ORVANDEL_STRACE, X_OK), 0)
            << "strace is needed (scripts/install-deps.sh tests installs it)";
        std::vector<std::string> all = {"-f", "-qq", "-y", "-o", trace, "-e", tracedCalls};
        all.insert(all.end(), options.begin(), options.end());
        all.push_back("--");
        all.push_back(ORVANDEL_CLI);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runCli(ORVANDEL_STRACE, all, "", "", [&] {
            useThisHistory(state);
            // LeakSanitizer's check at exit would trace the process, which strace already does.
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        });
    }

    // A history of `text` (none at all, folders included, when null).
    void startHistory(const std::string* text) const {
        std::filesystem::remove_all(state);
        if (!text) return;
        std::filesystem::create_directories(folder);
        writeBytes(history, Bytes(text->begin(), text->end()));
    }

    std::string historyText() const { return text(readBytes(history)); }

    std::uint64_t historySize() const {
        struct stat status;
        return stat(history.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    }

    static bool exists(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0;
    }

    // How the history reads, and what each save's entries wrote, by the save's path.
    HistoryReading readEntries(std::multimap<std::string, CharacterRecord>* written) const {
        return readHistory(
            platformFileAccess, history.c_str(),
            [](void* context, const HistoryLine& line) {
                auto* map = static_cast<std::multimap<std::string, CharacterRecord>*>(context);
                if (map) map->emplace(line.save, line.entry.after);
                return true;
            },
            written);
    }

    // The line that `history` prints for a save's newest entry.
    static std::string newestListed(const CliRun& listed) {
        std::size_t at = listed.out.find("@0  ");
        return at == npos ? "" : listed.out.substr(at, listed.out.find('\n', at) - at);
    }
};

bool parsesAsSaveOf(const std::string& line, const std::string& save, HistoryLine* parsed) {
    return parseHistoryLine(line.data(), line.size(), parsed) && save == parsed->save;
}

// ---- Every call of one save, cut ----

enum class Fault { Kill, InputOutput, DiskFull };

// Where a save's calls may be cut: the call of that name in a clean save that the rule picks.
struct CutPoint {
    const char* name;
    bool creating, trimming;  // in a save that creates the history, in one that trims it
    enum { First, Second, Middle, Last } which;
    bool carriesData;  // a write or a flush, whose error the save names
    bool (*matches)(const Call& call, const HistoryFaults& test);
};

const CutPoint cutPoints[] = {
    {"FolderMade", true, false, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "mkdir" && names(c, t.folder) && succeeded(c);
     }},
    {"ParentFlushed", true, false, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) { return c.name == "fsync" && onFile(c, t.state); }},
    {"HistoryCreated", true, false, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "openat" && names(c, t.history) && c.arguments.find("O_CREAT") != npos &&
                succeeded(c);
     }},
    {"HistoryOpened", false, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "openat" && names(c, t.history) && succeeded(c);
     }},
    // Once the history is created, or once the trim's copy is renamed over it.
    {"FolderOpened", true, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "openat" && names(c, t.folder);
     }},
    {"FolderFlushed", true, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "fsync" && onFile(c, t.folder);
     }},
    {"LineWritten", true, true, CutPoint::First, true,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "write" && onFile(c, t.history);
     }},
    {"LineFlushed", true, true, CutPoint::First, true,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "fdatasync" && onFile(c, t.history);
     }},
    {"RecordWritten", true, true, CutPoint::First, true,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "pwrite64" && onFile(c, t.save);
     }},
    {"RecordFlushed", true, true, CutPoint::First, true,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "fdatasync" && onFile(c, t.save);
     }},
    {"TrimOpened", false, true, CutPoint::Second, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "openat" && names(c, t.history) && succeeded(c);
     }},
    {"CopyCreated", false, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) { return c.name == "openat" && names(c, t.copy); }},
    {"CopyFirstWrite", false, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "pwrite64" && onFile(c, t.copy);
     }},
    {"CopyMiddleWrite", false, true, CutPoint::Middle, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "pwrite64" && onFile(c, t.copy);
     }},
    {"CopyLastWrite", false, true, CutPoint::Last, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "pwrite64" && onFile(c, t.copy);
     }},
    {"CopyFlushed", false, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name == "fdatasync" && onFile(c, t.copy);
     }},
    {"CopyRenamed", false, true, CutPoint::First, false,
     [](const Call& c, const HistoryFaults& t) {
         return c.name.compare(0, 6, "rename") == 0 && names(c, t.copy);
     }},
    // The last call: the save and its trim are done; only a kill can come now.
    {"Reported", true, true, CutPoint::Last, false,
     [](const Call& c, const HistoryFaults&) {
         return c.name == "write" && c.arguments.compare(0, 2, "1<") == 0;
     }},
};

const CutPoint& cutPointNamed(const std::string& name) {
    for (const CutPoint& point : cutPoints)
        if (name == point.name) return point;
    std::abort();
}

const Call* pick(const std::vector<Call>& calls, const CutPoint& point, const HistoryFaults& test) {
    std::vector<const Call*> matching;
    for (const Call& call : calls)
        if (point.matches(call, test)) matching.push_back(&call);
    std::size_t wanted = matching.size();
    switch (point.which) {
        case CutPoint::First:
            wanted = 0;
            break;
        case CutPoint::Second:
            wanted = 1;
            break;
        case CutPoint::Middle:
            wanted = matching.size() / 2;
            break;
        case CutPoint::Last:
            wanted = matching.size() - 1;
            break;
    }
    return wanted < matching.size() ? matching[wanted] : nullptr;
}

struct CutCase {
    bool trimming;  // the history is past its limit (else there is none yet)
    const char* point;
    Fault fault;
};

const char* faultName(Fault fault) {
    return fault == Fault::Kill ? "Killed" : fault == Fault::InputOutput ? "EIO" : "ENOSPC";
}

void PrintTo(const CutCase& cut, std::ostream* out) {
    *out << (cut.trimming ? "a save that trims" : "a save that creates the history") << ", "
         << cut.point << ", " << faultName(cut.fault);
}

std::vector<CutCase> cutCases() {
    std::vector<CutCase> cases;
    for (bool trimming : {false, true})
        for (const CutPoint& point : cutPoints)
            if (trimming ? point.trimming : point.creating)
                for (Fault fault : {Fault::Kill, Fault::InputOutput, Fault::DiskFull})
                    if (fault == Fault::Kill || std::strcmp(point.name, "Reported") != 0)
                        cases.push_back({trimming, point.name, fault});
    return cases;
}

struct CutSave : HistoryFaults, ::testing::WithParamInterface<CutCase> {};

TEST_P(CutSave, LeavesTheOldRecordOrTheNewOneWithItsEntryAndTheHistoryWhole) {
    const CutCase cut = GetParam();
    const CutPoint& point = cutPointNamed(cut.point);
    const std::string* before = cut.trimming ? &historyPastTheLimit() : nullptr;
    const std::vector<std::string> linesBefore =
        before ? linesOf(*before) : std::vector<std::string>{};
    auto startOver = [&] {
        startHistory(before);
        writeBytes(save, original);
    };

    // A clean save shows its calls, the record it writes and the history a trim leaves.
    startOver();
    const std::string cleanTrace = directory.file("clean.trace");
    CliRun clean = traced(cleanTrace, {}, {"set", save, "hp=150"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const Bytes edited = readBytes(save);
    ASSERT_NE(edited, original);
    const std::size_t keptByTrim = linesOf(historyText()).size() - 1;
    if (cut.trimming) {
        ASSERT_LT(keptByTrim, linesBefore.size()) << "the clean save trimmed";
    }
    const std::vector<Call> cleanCalls = readTrace(cleanTrace);
    const Call* target = pick(cleanCalls, point, *this);
    ASSERT_NE(target, nullptr) << "no such call in a clean save:\n" << text(readBytes(cleanTrace));
    for (const Call& call : cleanCalls)
        ASSERT_EQ(call.pid, target->pid) << "one process, one thread";

    // The same save, cut at that call.
    startOver();
    const char* injected = cut.fault == Fault::Kill          ? "signal=KILL"
                           : cut.fault == Fault::InputOutput ? "error=EIO"
                                                             : "error=ENOSPC";
    const std::string cutTrace = directory.file("cut.trace");
    CliRun done = traced(
        cutTrace,
        {"-e", "inject=" + target->name + ":" + injected + ":when=" + std::to_string(target->nth)},
        {"set", save, "hp=150"});
    const std::vector<Call> cutCalls = readTrace(cutTrace);
    const Call* hit = nullptr;
    for (const Call& call : cutCalls)
        if (call.name == target->name && call.nth == target->nth) hit = &call;
    ASSERT_NE(hit, nullptr) << text(readBytes(cutTrace));
    // The call that the fault struck is the one meant, whatever it returned.
    Call struck = *hit;
    struck.result = target->result;
    ASSERT_TRUE(point.matches(struck, *this)) << "the fault missed its call:\n"
                                              << text(readBytes(cutTrace));
    if (cut.fault == Fault::Kill) {
        ASSERT_EQ(hit->result, "?");
        ASSERT_EQ(done.exitCode, -1) << "killed";
    } else {
        ASSERT_NE(hit->result.find("(INJECTED)"), npos) << hit->result;
        ASSERT_NE(done.exitCode, -1) << done.err;
    }

    // The save holds one record or the other, and nothing else of it changed.
    const Bytes now = readBytes(save);
    ASSERT_EQ(now.size(), original.size());
    const bool made = now == edited;
    ASSERT_TRUE(made || now == original) << "the save holds neither record";

    // What the save says is what it did.
    if (cut.fault != Fault::Kill && made) {
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_NE(done.out.find("File has been saved"), npos) << done.out;
    } else if (cut.fault != Fault::Kill) {
        EXPECT_EQ(done.exitCode, 1);
        EXPECT_EQ(done.out.find("saved"), npos) << done.out;
        EXPECT_NE(done.err.find("Cannot save " + save), npos) << done.err;
        if (point.carriesData) {
            EXPECT_NE(done.err.find(cut.fault == Fault::InputOutput ? "input/output error"
                                                                    : "the disk is full"),
                      npos)
                << done.err;
        }
    }

    // The history: every line whole, the other save's lines all there or the newest of them as a
    // trim keeps them, and this save's line the last, if it is there at all.
    std::multimap<std::string, CharacterRecord> written;
    HistoryReading reading = readEntries(&written);
    EXPECT_EQ(reading.error, RecordFileError::None);
    EXPECT_EQ(reading.unreadable, 0u);
    const std::vector<std::string> linesAfter =
        exists(history) ? linesOf(historyText()) : std::vector<std::string>{};
    std::vector<std::string> others, own;
    HistoryLine parsed;
    for (const std::string& line : linesAfter)
        (parsesAsSaveOf(line, save, &parsed) ? own : others).push_back(line);
    ASSERT_LE(own.size(), 1u);
    const bool trimmed = others.size() == keptByTrim && others.size() < linesBefore.size();
    EXPECT_TRUE(others == linesBefore ||
                (trimmed && std::equal(others.begin(), others.end(),
                                       linesBefore.end() - static_cast<long>(keptByTrim))))
        << linesBefore.size() << " lines before, " << others.size() << " of them after";
    if (trimmed) {
        EXPECT_EQ(own.size(), 1u) << "the trim came before its save's line";
    }
    if (!own.empty()) {
        EXPECT_EQ(own[0], linesAfter.back());
        ASSERT_TRUE(parsesAsSaveOf(own[0], save, &parsed));
        EXPECT_TRUE(sameRecord(parsed.entry.before, recordIn(original)));
        EXPECT_TRUE(sameRecord(parsed.entry.after, recordIn(edited)));
    }

    // Made, it is listed with the record it replaced and taken back byte for byte; noted but not
    // made, it is listed so.
    CliRun listed = run({"history", save});
    if (made) {
        ASSERT_EQ(own.size(), 1u) << "a save made with no line";
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(newestListed(listed).find("Hit Points 87 \u2192 150"), npos) << listed.out;
        CliRun restored = run({"restore", save});
        EXPECT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(readBytes(save), original);
    } else if (!own.empty()) {
        EXPECT_NE(newestListed(listed).find("not made"), npos) << listed.out;
    }

    // A save after it is made and listed, and leaves nothing of a trim behind.
    CliRun next = run({"set", save, "hp=151"});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(readUnsigned(recordIn(readBytes(save)), layout::hitPointsOffset, 2), 151u);
    EXPECT_NE(newestListed(run({"history", save})).find("Hit Points 87 \u2192 151"), npos);
    reading = readEntries(nullptr);
    EXPECT_EQ(reading.unreadable, 0u);
    EXPECT_FALSE(exists(copy)) << "a trim's copy was left beside the history";
    if (cut.trimming) {
        EXPECT_LE(historySize(), limit);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, CutSave, ::testing::ValuesIn(cutCases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             const CutCase& cut = info.param;
                             return std::string(cut.trimming ? "Trimming_" : "Creating_") +
                                    cut.point + "_" + faultName(cut.fault);
                         });

// ---- Many saves at once ----

// Saves made by several programs at once: each save's path and the hit points it sets.
struct ManySaves {
    std::vector<std::vector<std::string>> batches;  // each one `set` over many saves
    std::vector<std::vector<std::string>> loops;    // each a `set` per save, one after another
    std::map<std::string, std::uint32_t> hitPoints;

    ManySaves(const HistoryFaults& test, int batchCount, int batchSaves, int loopCount,
              int loopSaves) {
        for (int b = 0; b < batchCount; ++b) {
            batches.emplace_back();
            for (int i = 0; i < batchSaves; ++i) add(test, batches.back(), "b", b, i, 200 + b);
        }
        for (int l = 0; l < loopCount; ++l) {
            loops.emplace_back();
            for (int i = 0; i < loopSaves; ++i) add(test, loops.back(), "l", l, i, 300 + i);
        }
    }

    void add(const HistoryFaults& test, std::vector<std::string>& paths, const char* kind,
             int group, int index, std::uint32_t value) {
        std::string path =
            test.root + "/" + kind + std::to_string(group) + "-" + std::to_string(index) + ".sav";
        writeBytes(path, test.original);
        paths.push_back(path);
        hitPoints[path] = value;
    }

    // Runs them all at once, `preload` loaded into every program; the exit codes that were not 0.
    std::vector<std::string> runAtOnce(const HistoryFaults& test,
                                       const std::string& preload) const {
        std::vector<pid_t> running;
        std::vector<std::unique_ptr<TempFile>> outputs;
        for (const std::vector<std::string>& batch : batches) {
            std::vector<std::string> arguments = {"set"};
            arguments.insert(arguments.end(), batch.begin(), batch.end());
            arguments.push_back("hp=" + std::to_string(hitPoints.at(batch[0])));
            outputs.push_back(std::make_unique<TempFile>(Bytes{}, ".out"));
            running.push_back(startCli(ORVANDEL_CLI, arguments, "/dev/null", outputs.back()->path,
                                       outputs.back()->path, [&] {
                                           HistoryFaults::useThisHistory(test.state);
                                           if (!preload.empty())
                                               setenv("LD_PRELOAD", preload.c_str(), 1);
                                       }));
        }
        std::vector<std::string> failures;
        std::mutex failed;
        std::vector<std::thread> threads;
        for (const std::vector<std::string>& loop : loops)
            threads.emplace_back([&, loop] {
                for (const std::string& path : loop) {
                    CliRun one = test.run({"set", path, "hp=" + std::to_string(hitPoints.at(path))},
                                          preload);
                    std::lock_guard<std::mutex> hold(failed);
                    if (one.exitCode != 0) failures.push_back(path + ": " + one.err);
                }
            });
        for (std::thread& thread : threads) thread.join();
        for (std::size_t b = 0; b < running.size(); ++b) {
            int status = 0;
            waitpid(running[b], &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                failures.push_back("batch " + std::to_string(b) + ": " + text(outputs[b]->bytes()));
        }
        return failures;
    }

    // The saves that do not hold their hit points or have no entry that wrote their record.
    std::vector<std::string> withoutTheirEntry(
        const std::multimap<std::string, CharacterRecord>& written) const {
        std::vector<std::string> missing;
        for (const auto& [path, value] : hitPoints) {
            const CharacterRecord now = recordIn(readBytes(path));
            bool noted = false;
            auto [from, to] = written.equal_range(path);
            for (auto entry = from; entry != to; ++entry)
                noted = noted || sameRecord(entry->second, now);
            if (readUnsigned(now, layout::hitPointsOffset, 2) != value || !noted)
                missing.push_back(path);
        }
        return missing;
    }
};

TEST_F(HistoryFaults, FourBatchesAndTwoLoopsAtOnceAcrossATrimEachNoteEverySave) {
    // Just under the limit, so that a trim comes while the others append.
    const std::string before = linesOfAnotherSave(limit - 64 * 1024);
    startHistory(&before);
    ManySaves saves(*this, 4, 150, 2, runsOf(40));

    std::vector<std::string> failures = saves.runAtOnce(*this, "");
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures[0];

    std::multimap<std::string, CharacterRecord> written;
    HistoryReading reading = readEntries(&written);
    EXPECT_EQ(reading.error, RecordFileError::None);
    EXPECT_EQ(reading.unreadable, 0u) << "torn or mixed lines";
    EXPECT_FALSE(reading.tornLast);
    std::vector<std::string> missing = saves.withoutTheirEntry(written);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << saves.hitPoints.size()
                                 << " saves without their entry, the first: " << missing[0];
    EXPECT_LT(historySize(), limit);
    EXPECT_LT(historySize(), before.size()) << "trimmed";
    EXPECT_FALSE(exists(copy));
}

// ---- A file system without locks ----

#ifdef ORVANDEL_NO_LOCKS_SHIM
const char* const noLocks = ORVANDEL_NO_LOCKS_SHIM;
#else
const char* const noLocks = nullptr;
#endif

TEST_F(HistoryFaults, WithoutLocksATrimTakesTurnsThroughALockFileBesideTheHistory) {
    if (!noLocks) GTEST_SKIP() << "a sanitizer build takes no preloaded library";
    enum class Left { None, Stale, Fresh };
    struct Case {
        const char* what;
        Left lockFile;  // what another program left beside the history
        bool trimmed;
    };
    const Case cases[] = {
        {"no lock file", Left::None, true},
        {"a lock file of a trimmer that died two minutes ago", Left::Stale, true},
        {"a lock file of a trimmer at work", Left::Fresh, false},
    };
    // Without leases a save is taken only at rest: older than the settle time.
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(directory.put(std::string(c.what) + ".sav", original));
    usleep(600000);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = realPathOf(paths[i]);
        startHistory(&historyPastTheLimit());
        if (c.lockFile != Left::None) {
            writeBytes(lockFile, Bytes{});
            if (c.lockFile == Left::Stale) {
                struct timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, lockFile.c_str(), times, 0), 0);
            }
        }
        const std::string trace = directory.file("no-locks.trace");
        CliRun done =
            traced(trace, {"-E", std::string("LD_PRELOAD=") + noLocks}, {"set", path, "hp=150"});
        ASSERT_EQ(done.exitCode, 0) << done.err;
        EXPECT_EQ(readUnsigned(recordIn(readBytes(path)), layout::hitPointsOffset, 2), 150u);

        const std::vector<Call> calls = readTrace(trace);
        std::ptrdiff_t created = -1, renamed = -1, removed = -1, staleRemoved = -1;
        for (std::size_t at = 0; at < calls.size(); ++at) {
            const Call& call = calls[at];
            // No lock or lease reached the system: the preloaded library refused them all.
            if (call.name == "fcntl") {
                EXPECT_EQ(call.arguments.find("LK"), npos) << call.arguments;
                EXPECT_EQ(call.arguments.find("LEASE"), npos) << call.arguments;
            }
            if (call.name == "openat" && names(call, lockFile) && succeeded(call)) created = at;
            if (call.name.compare(0, 6, "rename") == 0 && names(call, copy) && succeeded(call))
                renamed = at;
            if (call.name == "unlink" && names(call, lockFile) && succeeded(call))
                (created < 0 ? staleRemoved : removed) = at;
        }
        std::vector<std::string> lines = linesOf(historyText());
        HistoryLine parsed;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(parsesAsSaveOf(lines.back(), path, &parsed)) << "the save's line is last";
        lines.pop_back();
        const std::vector<std::string> linesBefore = linesOf(historyPastTheLimit());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), linesBefore.end() - lines.size()))
            << "the newest lines are kept, in their order";
        if (c.trimmed) {
            EXPECT_LE(historySize(), defaultHistoryLimit.keptBytes + historyLineSize);
            EXPECT_TRUE(created >= 0 && created < renamed && renamed < removed)
                << "the lock file is taken before the rename and given up after it:\n"
                << text(readBytes(trace));
            EXPECT_FALSE(exists(lockFile));
        } else {
            EXPECT_EQ(lines.size(), linesBefore.size()) << "nothing was trimmed";
            EXPECT_EQ(renamed, -1);
            EXPECT_TRUE(exists(lockFile)) << "the other trimmer's lock file is left to it";
        }
        EXPECT_EQ(staleRemoved >= 0, c.lockFile == Left::Stale);
        EXPECT_FALSE(exists(copy));
    }
}

TEST_F(HistoryFaults, WithoutLocksTwoLoopsOfSavesAcrossATrimEachNoteEverySave) {
    if (!noLocks) GTEST_SKIP() << "a sanitizer build takes no preloaded library";
    const std::string before = linesOfAnotherSave(limit - 32 * 1024);
    startHistory(&before);
    ManySaves saves(*this, 0, 0, 2, 100);
    usleep(600000);  // without leases a save is taken only at rest

    std::vector<std::string> failures = saves.runAtOnce(*this, noLocks);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures[0];

    std::multimap<std::string, CharacterRecord> written;
    HistoryReading reading = readEntries(&written);
    EXPECT_EQ(reading.unreadable, 0u) << "torn or mixed lines";
    EXPECT_FALSE(reading.tornLast);
    std::vector<std::string> missing = saves.withoutTheirEntry(written);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << saves.hitPoints.size()
                                 << " saves without their entry, the first: " << missing[0];
    EXPECT_LT(historySize(), before.size()) << "trimmed";
    EXPECT_FALSE(exists(lockFile));
    EXPECT_FALSE(exists(copy));
}

// Waits until the program paused by the preloaded library writes its byte to the FIFO `ready`;
// false when the program ended first (its wait status in `status`).
bool awaitPause(const std::string& ready, pid_t program, int* status) {
    int descriptor = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char byte;
    while (read(descriptor, &byte, 1) != 1) {
        if (waitpid(program, status, WNOHANG) == program) {
            close(descriptor);
            return false;
        }
        usleep(2000);
    }
    close(descriptor);
    return true;
}

void letGoOn(const std::string& go) {
    int descriptor = open(go.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(write(descriptor, "", 1), 1);
    close(descriptor);
}

TEST_F(HistoryFaults, WithoutLocksSavesJustBeforeAndJustAfterATrimsRenameKeepTheirLines) {
    if (!noLocks) GTEST_SKIP() << "a sanitizer build takes no preloaded library";
    startHistory(&historyPastTheLimit());
    ManySaves saves(*this, 0, 0, 1, 3);
    const std::vector<std::string>& paths = saves.loops[0];
    usleep(600000);  // without leases a save is taken only at rest
    const std::string fifos = directory.file("rename");
    ASSERT_EQ(mkfifo((fifos + ".ready").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fifos + ".go").c_str(), 0600), 0);

    // The first save trims, and waits just before its rename and just after it.
    TempFile out(Bytes{}, ".out");
    pid_t trimmer =
        startCli(ORVANDEL_CLI, {"set", paths[0], "hp=300"}, "/dev/null", out.path, out.path, [&] {
            useThisHistory(state);
            setenv("LD_PRELOAD", noLocks, 1);
            setenv("NO_LOCKS_PAUSE_RENAME", fifos.c_str(), 1);
        });
    int status = 0;
    // Its copy is written and flushed: this save's line goes into the history it replaces.
    ASSERT_TRUE(awaitPause(fifos + ".ready", trimmer, &status)) << text(out.bytes());
    CliRun before = run({"set", paths[1], "hp=301"}, noLocks);
    letGoOn(fifos + ".go");
    // The copy is the history now: this save's line goes into it, beside what is carried over.
    ASSERT_TRUE(awaitPause(fifos + ".ready", trimmer, &status)) << text(out.bytes());
    CliRun after = run({"set", paths[2], "hp=302"}, noLocks);
    letGoOn(fifos + ".go");
    ASSERT_EQ(waitpid(trimmer, &status, 0), trimmer);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(out.bytes());
    EXPECT_EQ(before.exitCode, 0) << before.err;
    EXPECT_EQ(after.exitCode, 0) << after.err;
    std::multimap<std::string, CharacterRecord> written;
    HistoryReading reading = readEntries(&written);
    EXPECT_EQ(reading.unreadable, 0u) << "torn or mixed lines";
    const std::vector<std::string> missing = saves.withoutTheirEntry(written);
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " saves without their entry, the first: " << missing[0];
    EXPECT_LE(historySize(), limit);
    EXPECT_FALSE(exists(lockFile));
}

// ---- The folder made durable ----

TEST_F(HistoryFaults, TheFolderIsFlushedOnceTheHistoryIsCreatedAndOnceATrimRenamesItsCopy) {
    writeBytes(save, original);
    const std::string trace = directory.file("folder.trace");
    auto indexOf = [](const std::vector<Call>& calls, auto matches, std::size_t from = 0) {
        for (std::size_t at = from; at < calls.size(); ++at)
            if (matches(calls[at])) return static_cast<std::ptrdiff_t>(at);
        return std::ptrdiff_t{-1};
    };

    // The first save of all: the folders and the file are made, each durable in its folder
    // before the record is written.
    startHistory(nullptr);
    ASSERT_EQ(traced(trace, {}, {"set", save, "hp=150"}).exitCode, 0);
    std::vector<Call> calls = readTrace(trace);
    const auto made = indexOf(calls, [&](const Call& c) {
        return c.name == "mkdir" && names(c, folder) && succeeded(c);
    });
    const auto created = indexOf(calls, [&](const Call& c) {
        return c.name == "openat" && names(c, history) && c.arguments.find("O_CREAT") != npos &&
               succeeded(c);
    });
    const auto record =
        indexOf(calls, [&](const Call& c) { return c.name == "pwrite64" && onFile(c, save); });
    const auto parentFlushed = indexOf(
        calls, [&](const Call& c) { return c.name == "fsync" && onFile(c, state) && succeeded(c); },
        made + 1);
    const auto folderFlushed = indexOf(
        calls,
        [&](const Call& c) { return c.name == "fsync" && onFile(c, folder) && succeeded(c); },
        created + 1);
    ASSERT_TRUE(made >= 0 && created > made && record > created) << text(readBytes(trace));
    EXPECT_TRUE(parentFlushed > made && parentFlushed < created) << text(readBytes(trace));
    EXPECT_TRUE(folderFlushed > created && folderFlushed < record) << text(readBytes(trace));

    // A trim: the copy flushed, renamed over the history, and the rename flushed in the folder.
    startHistory(&historyPastTheLimit());
    ASSERT_EQ(traced(trace, {}, {"set", save, "hp=151"}).exitCode, 0);
    calls = readTrace(trace);
    const auto copyFlushed =
        indexOf(calls, [&](const Call& c) { return c.name == "fdatasync" && onFile(c, copy); });
    const auto renamed = indexOf(calls, [&](const Call& c) {
        return c.name.compare(0, 6, "rename") == 0 && names(c, copy) && succeeded(c);
    });
    const auto renameFlushed = indexOf(
        calls,
        [&](const Call& c) { return c.name == "fsync" && onFile(c, folder) && succeeded(c); },
        renamed + 1);
    ASSERT_GE(renamed, 0) << text(readBytes(trace));
    EXPECT_TRUE(copyFlushed >= 0 && copyFlushed < renamed);
    EXPECT_GT(renameFlushed, renamed) << text(readBytes(trace));
    EXPECT_LE(historySize(), limit);
}

}  // namespace
