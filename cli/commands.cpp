#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/held_for_save.h"
#include "cli/history_commands.h"
#include "cli/output_capture.h"
#include "cli/platform_edge.h"
#include "cli/retrying.h"
#include "cli/save_workers.h"
#include "cli/stop_signal.h"
#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "record/file_access.h"
#include "values/character_json.h"
#include "values/field_values.h"
#include "values/quoted_excerpt.h"
#include "values/suggestion.h"
#include "values/utf8_text.h"

void reportError(const std::string& text) {
    standardOutput().flush();  // what came before the error is printed before it
    standardError() << "orvandel-cli: " << escapedForTerminal(text) << "\n";
}

namespace {

// The core's words for what happened to `given`, naming the file as it was given; without the
// padding that the message box's texts end in.
std::string wordsFor(EditorReport report, const std::string& given) {
    report.path = given.c_str();
    char text[messageTextSize];
    std::string words = describeOutcome(report, text, sizeof text).text;
    words.erase(words.find_last_not_of(' ') + 1);
    return words;
}

// States of a save that pass while another program rewrites it: held open, written while it was
// read, cut short and not yet written again, changed between the load and the save.
bool passesWhileRewritten(RecordFileError error) {
    return heldByAnotherProgram(error) || error == RecordFileError::TooShort ||
           error == RecordFileError::ShortRead || error == RecordFileError::ChangedOnDisk;
}

// Runs `attempt` with a timer until it succeeds. A save that another program holds is tried
// again for the core's brief second; with --wait, every state that passes while the save is
// rewritten is tried again until the time is up.
template <typename Attempt>
bool tryWithin(const FileAccess& files, const WaitSeconds& wait, const EditorReport& report,
               Attempt attempt) {
    RetryTimer timer = startRetrying(files, retryMicroseconds(wait));
    while (!attempt(timer))
        if (!wait || !passesWhileRewritten(report.error) || !pauseBeforeRetry(timer)) return false;
    return true;
}

// The core's refusal, naming the file as it was given; when --wait tried it again until the time
// was up, says so.
std::string refusal(const EditorReport& report, const std::string& given, const WaitSeconds& wait) {
    std::string text = wordsFor(report, given);
    if (wait && *wait > 0 && passesWhileRewritten(report.error)) {
        std::ostringstream seconds;
        seconds << *wait;
        text += " Tried again for " + seconds.str() + (*wait == 1 ? " second." : " seconds.");
    }
    return text;
}

// Opens `given` as the window's Open does, within `wait`; `use` Read for commands that only show
// the file.
bool openInto(const FileAccess& files, EditSession& session, MemoryForm& memory,
              const std::string& given, const CodePage& codePage, FileUse use,
              const WaitSeconds& wait) {
    startSession(session, files, &codePage, nullptr);
    EditorReport report{};
    if (tryWithin(files, wait, report, [&](RetryTimer& timer) {
            initMemoryForm(memory);
            report = openSavedGame(session, given.c_str(), memory.form, use, &timer);
            return report.outcome == EditorOutcome::Loaded;
        }))
        return true;
    reportError(refusal(report, given, wait));
    return false;
}

// One try: loads `path`, makes the changes as a user of the form would, and saves. A file that
// another program holds is tried again within `timer`.
bool loadChangeAndSave(EditSession& session, MemoryForm& memory, const std::string& path,
                       const std::vector<FieldChange>& changes, RetryTimer& timer,
                       EditorReport* report) {
    HeldForSave held;
    initMemoryForm(memory);
    *report = openSavedGame(session, path.c_str(), memory.form, FileUse::Load, &timer);
    if (report->outcome != EditorOutcome::Loaded) return false;
    for (const FieldChange& change : changes) applyChange(change, memory.form, session.record);
    *report = saveSavedGame(session, memory.form, &timer);
    return report->outcome == EditorOutcome::Saved;
}

// Whether a signal cut short the wait of the save that `report` tells of: for the save itself
// (another program held or was rewriting it), or for the history, which another program held
// alone while trimming it, so that its line could not be written and the save was not touched.
bool waitStoppedBySignal(const EditorReport& report) {
    if (stopSignal() == 0) return false;
    if (passesWhileRewritten(report.error)) return true;
    return report.error == RecordFileError::HistoryFailed && report.history &&
           report.history->failure == RecordFileError::InUse;
}

// Loads `given`, makes the changes and saves, within `wait`. A save that another program wrote
// after the load is loaded again and the changes are made again, on what it wrote, so that its
// edits stand beside ours. A save whose waiting (for the save or for the history) a signal cut
// short was not made, and says nothing: the run names it with the others not made.
// What the history's trim after a save dropped that the user should hear of.
void reportTrimNotice(const SaveHistory* history) {
    if (!history) return;
    char text[messageTextSize];
    describeTrimNotice(*history, text, sizeof text);
    if (text[0] != '\0') reportError(text);
}

SaveResult applyAndSave(const FileAccess& files, SaveHistory* history, const std::string& given,
                        const std::vector<FieldChange>& changes, const WaitSeconds& wait) {
    EditSession session;
    startSession(session, files, nullptr, history);
    MemoryForm memory;
    EditorReport report{};
    if (!tryWithin(files, wait, report, [&](RetryTimer& timer) {
            return loadChangeAndSave(session, memory, given, changes, timer, &report);
        })) {
        if (waitStoppedBySignal(report)) return SaveResult::NotMade;
        reportError(refusal(report, given, wait));
        return SaveResult::Failed;
    }
    standardOutput() << escapedForTerminal(given) << ": " << wordsFor(report, given) << "\n";
    reportTrimNotice(history);
    return SaveResult::Saved;
}

std::string shownText(const RecordField& field, const ShownValue& shown, const CodePage& codePage) {
    if (field.kind == FieldKind::Name)
        return escapedForTerminal(utf8FromCodePage(codePage, shown.text));
    if (!shown.hasEntry) return std::to_string(shown.number) + " (stored value, no entry)";
    if (field.kind == FieldKind::Number) return std::to_string(shown.number);
    return shown.text;
}

void printCharacter(const std::string& path, const CharacterForm& form,
                    const EditSession& session) {
    const CharacterRecord& record = session.record;
    const CodePage& codePage = *session.codePage;
    standardOutput() << escapedForTerminal(path) << "\n";
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& field = recordField(id);
        std::string line = std::string("  ") + field.label + ":";
        line.resize(21, ' ');
        line += shownText(field, shownValue(field, form, record), codePage);
        // The second value of a pair follows the first after a slash, as in the form.
        if (field.pair == PairPart::First) {
            const RecordField& second = recordField(id + 1);
            line += " / " + shownText(second, shownValue(second, form, record), codePage);
            ++id;
        }
        standardOutput() << line << "\n";
    }
}

std::string dumpJson(const nlohmann::ordered_json& document, int indent) {
    // Paths are bytes; anything that is not UTF-8 is replaced rather than refused.
    return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A character document is under 1 KB; more than this is not one, whatever it is.
constexpr std::size_t documentLimit = 64 * 1024;

enum class ReadResult { Read, Failed, Directory, TooLarge };

// Reads at most `documentLimit` bytes, so that /dev/zero or an endless pipe ends here too.
ReadResult readDocument(const std::string& path, std::string* text) {
    std::FILE* in = path == "-" ? stdin : openToRead(path);
    if (!in) return ReadResult::Failed;
    char buffer[4096];
    std::size_t count = 0;
    while (text->size() <= documentLimit && (count = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text->append(buffer, count);
    int error = std::ferror(in) ? errno : 0;
    if (in != stdin) std::fclose(in);
    if (text->size() > documentLimit) return ReadResult::TooLarge;
    if (error == EISDIR) return ReadResult::Directory;
    errno = error;
    return error ? ReadResult::Failed : ReadResult::Read;
}

// Each save in turn, every one tried: a line each.
BatchReport saveEach(const FileAccess& access, SaveHistory* history,
                     const std::vector<std::string>& files, const std::vector<FieldChange>& changes,
                     const WaitSeconds& wait) {
    // Each worker notes its saves through a history of its own, which keeps its own descriptor
    // open from one save to the next.
    std::vector<SaveHistory> histories;
    if (history) histories.assign(mostWorkers, separateWriterOf(*history));
    HoldingLoads holding(access);
    BatchReport batch =
        saveAll(holding.files(), files,
                [&](const std::string& path, const FileAccess& stoppable, std::size_t worker) {
                    return applyAndSave(stoppable, history ? &histories[worker] : nullptr, path,
                                        changes, wait);
                });
    for (SaveHistory& own : histories) closeSaveHistory(own);
    return batch;
}

// Whether `argument` of `set` is a NAME=VALUE rather than a save: it is when it starts with a
// word of letters, digits and hyphens and "=" (a field's name, or a misspelt one that is then
// refused), or is a field's name alone (a forgotten "="). A save named so is given as ./hp=1;
// given bare while a file of that name exists, it is refused as ambiguous.
bool isAssignmentArgument(const std::string& argument) {
    std::size_t equals = argument.find('=');
    if (equals == std::string::npos) return findFieldNamed(argument) != nullptr;
    return std::all_of(argument.begin(), argument.begin() + equals, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

// Why `argument`, taken for a save for want of "=", names nothing: a number with its "=" left out
// ("hp5" for hp=5) or a misspelt field is named as such.
std::string neitherFileNorChange(const std::string& argument) {
    std::string meant;
    std::size_t word =
        argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-");
    if (word != std::string::npos && word > 0 && findFieldNamed(argument.substr(0, word)) &&
        argument.find_first_not_of("0123456789", word) == std::string::npos)
        meant =
            "; did you mean \"" + argument.substr(0, word) + "=" + argument.substr(word) + "\"?";
    std::vector<std::string> names;
    for (int id = 0; id < FieldCount; ++id) names.push_back(recordField(id).cliName);
    if (meant.empty()) meant = didYouMean(argument, names, "\"");
    return "set: " + quotedExcerpt(argument) + " is neither a file nor NAME=VALUE" + meant;
}

// How messages about the arguments name the saves: the one save, or how many.
std::string savesNamed(const std::vector<std::string>& files) {
    return files.size() == 1 ? files[0] : "any of the " + std::to_string(files.size()) + " saves";
}

int setFiles(const FileAccess& access, SaveHistory* history, const std::vector<std::string>& files,
             const std::vector<std::string>& assignments, const CodePage& codePage,
             const WaitSeconds& wait, BatchReport* batch) {
    // With one save, each message names it, as with a save that fails.
    const std::string prefix = files.size() == 1 ? files[0] + ": " : "";
    std::vector<FieldChange> changes;
    bool given[FieldCount] = {};
    int result = ExitSuccess;
    for (const std::string& argument : assignments) {
        FieldChange change;
        ValueError refused;
        if (!parseAssignment(argument, codePage, &change, &refused)) {
            reportError(prefix + describeValueError(refused));
            result = ExitUsage;
        } else if (given[change.field]) {
            reportError(prefix + recordField(change.field).cliName + " is given more than once");
            result = ExitUsage;
        } else {
            given[change.field] = true;
            changes.push_back(change);
        }
    }
    if (result != ExitSuccess) {
        reportError(files.size() == 1 ? prefix + "nothing was written"
                                      : "nothing was written to " + savesNamed(files));
        return result;
    }
    *batch = saveEach(access, history, files, changes, wait);
    return batch->exitCode;
}

// Whether the save, holding `now` of `length` bytes, may take back `chosen` without losing what
// another program wrote: it holds what the history's newest save that was made wrote (entries
// not made after it left the save as it was), part of that left by a write that stopped, or what
// `chosen` wrote.
bool restorable(const std::vector<HistoryEntry>& entries, const HistoryEntry& chosen,
                const CharacterRecord& now, std::uint64_t length) {
    std::size_t made = newestMadeEntry(entries, now, length);
    if (made < entries.size()) {
        EntryState state = entryState(entries[made], &now, length, true);
        if (state == EntryState::Holds || state == EntryState::Interrupted) return true;
    }
    return length == chosen.length && sameRecord(now, chosen.after);
}

// How the command line names a save's entry `number` (0: the newest) in what it says.
std::string entryName(std::size_t number) {
    return "@" + std::to_string(number);
}

// The entries `numbers` as a message lists them: "@0", "@0 and @3", "@0, @2 and @3".
std::string entryNames(const std::vector<std::size_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + entryName(numbers[i]);
    return text;
}

// The entry of `entries` (oldest first) that restore's `number` (@N) or `time` (--at TIME) names,
// as a number from the newest; both empty: none yet, to be chosen once the save is loaded.
// False, reported as a usage error, when they name no single entry.
bool chosenEntry(const std::vector<HistoryEntry>& entries, const std::string& file,
                 const std::string& number, const std::string& time, bool* chosen,
                 std::size_t* chosenNumber) {
    *chosen = false;
    const std::string listing = "orvandel-cli history " + file + " lists them";
    if (!time.empty()) {
        if (!looksLikeEntryTime(time)) {
            reportError("restore: --at " + quotedExcerpt(time) +
                        " is not an entry's time as history prints it, such as "
                        "2026-12-13T08:45:34.123+01:00 or, in UTC, 2026-12-13T07:45:34.123Z (" +
                        listing + ")");
            return false;
        }
        std::vector<std::size_t> named;
        for (std::size_t back = 0; back < entries.size(); ++back)
            if (sameEntryTime(time, entries[entries.size() - 1 - back].time)) named.push_back(back);
        if (named.empty()) {
            reportError("restore: no entry of " + file + " was saved at " + time + " (" + listing +
                        " with their times)");
            return false;
        }
        if (named.size() > 1) {
            reportError("restore: " + std::to_string(named.size()) + " entries of " + file +
                        " were saved at " + time + ", " + entryNames(named) +
                        "; give the one meant as @N (" + listing + ")");
            return false;
        }
        *chosen = true;
        *chosenNumber = named[0];
        return true;
    }
    if (number.empty()) return true;
    if (number.size() < 2 || number.size() > 8 || number[0] != '@' ||
        number.find_first_not_of("0123456789", 1) != std::string::npos ||
        std::stoul(number.substr(1)) >= entries.size()) {
        reportError("restore: " + number + " is not an entry of " + file +
                    ": its history holds @0" +
                    (entries.size() > 1 ? " to @" + std::to_string(entries.size() - 1) : "") +
                    " (" + listing + ")");
        return false;
    }
    *chosen = true;
    *chosenNumber = std::stoul(number.substr(1));
    return true;
}

}  // namespace

bool expandSaves(std::vector<std::string>& files) {
    std::vector<std::string> unmatched;
    expandFilePatterns(files, &unmatched);
    for (const std::string& pattern : unmatched)
        reportError("Cannot open " + pattern + ": no file matches it.");
    return unmatched.empty();
}

int runShow(const FileAccess& access, const std::vector<std::string>& files, bool json,
            const WaitSeconds& wait, const CodePage& codePage) {
    int result = ExitSuccess;
    bool first = true;
    EditSession session;
    MemoryForm memory;
    for (const std::string& path : files) {
        if (!openInto(access, session, memory, path, codePage, FileUse::Read, wait)) {
            result = ExitFileFailed;
            continue;
        }
        if (json) {
            nlohmann::ordered_json document = {
                {"file", path},
                {"character", characterToJson(memory.form, session.record, codePage)}};
            standardOutput() << dumpJson(document, -1) << "\n";
        } else {
            if (!first) standardOutput() << "\n";
            printCharacter(path, memory.form, session);
        }
        first = false;
    }
    return result;
}

int runSetArguments(const FileAccess& access, SaveHistory* history,
                    const std::vector<std::string>& arguments, const WaitSeconds& wait,
                    const CodePage& codePage, BatchReport* batch) {
    std::vector<std::string> files, assignments;
    for (const std::string& argument : arguments)
        (isAssignmentArgument(argument) ? assignments : files).push_back(argument);
    // A pattern such as *.sav can expand to a save named like a change; taken as one, it would be
    // written into every save.
    bool ambiguous = false;
    for (const std::string& argument : assignments)
        if (pathExists(argument)) {
            reportError("set: " + argument +
                        " reads as NAME=VALUE but is also a file here, so nothing was written; "
                        "give the file with its folder (./" +
                        argument +
                        ", or ./*.sav for a pattern), or make the change where no file has that "
                        "name");
            ambiguous = true;
        }
    if (ambiguous) return ExitUsage;
    if (!expandSaves(files)) return ExitFileFailed;
    const char* missing = files.empty() ? "FILE" : assignments.empty() ? "NAME=VALUE" : nullptr;
    // With no change given, an argument taken for a save that is no file was likely meant as one.
    bool named = false;
    if (assignments.empty())
        for (const std::string& file : files)
            if (!pathExists(file)) {
                reportError(neitherFileNorChange(file));
                named = true;
            }
    if (named) return ExitUsage;
    if (missing) {
        reportError(std::string("set: ") + missing + " is required");
        return ExitUsage;
    }
    return setFiles(access, history, files, assignments, codePage, wait, batch);
}

int runExport(const FileAccess& access, const std::string& file, const WaitSeconds& wait,
              const CodePage& codePage) {
    EditSession session;
    MemoryForm memory;
    if (!openInto(access, session, memory, file, codePage, FileUse::Read, wait))
        return ExitFileFailed;
    standardOutput() << dumpJson(characterToJson(memory.form, session.record, codePage), 2) << "\n";
    return ExitSuccess;
}

int runImport(const FileAccess& access, SaveHistory* history, const std::vector<std::string>& files,
              const std::string& jsonFile, const WaitSeconds& wait, const CodePage& codePage,
              BatchReport* batch) {
    const std::string file = savesNamed(files);
    const std::string source = jsonFile == "-" ? "standard input" : jsonFile;
    std::string text;
    switch (readDocument(jsonFile, &text)) {
        case ReadResult::Read:
            break;
        case ReadResult::Failed:
            reportError("Cannot read " + source + ": " +
                        (errno == EILSEQ ? recordFileErrorReason(RecordFileError::PathNotUnicode)
                                         : std::strerror(errno)) +
                        ".");
            return ExitFileFailed;
        case ReadResult::Directory:
            reportError("Cannot read " + source + ": it is a directory; nothing was written to " +
                        file);
            return ExitUsage;
        case ReadResult::TooLarge:
            reportError(source + ": more than " + std::to_string(documentLimit) +
                        " bytes, which no character document holds; nothing was written to " +
                        file);
            return ExitUsage;
    }
    std::vector<FieldChange> changes;
    std::string error;
    if (!characterFromJsonText(text, codePage, &changes, &error)) {
        reportError(source + ": " + error + "; nothing was written to " + file);
        return ExitUsage;
    }
    *batch = saveEach(access, history, files, changes, wait);
    return batch->exitCode;
}

int runRestore(const FileAccess& access, const SaveHistory& place, SaveHistory* history,
               const std::string& file, const std::string& entry, const std::string& at, bool force,
               const WaitSeconds& wait, const CodePage& codePage) {
    if (!entry.empty() && !at.empty()) {
        reportError("restore: " + entry + " and --at " + at +
                    " both name an entry; give one of them");
        return ExitUsage;
    }
    if (place.file[0] == '\0') {
        reportError("Cannot restore " + file + ": " +
                    historyUnreadable(place, RecordFileError::None) + ".");
        return ExitFileFailed;
    }
    HistoryReading reading;
    std::vector<HistoryEntry> entries =
        entriesOfSave(access, place, saveIdentity(access, file), &reading);
    if (reading.error != RecordFileError::None) {
        reportError(historyUnreadable(place, reading.error));
        return ExitFileFailed;
    }
    if (entries.empty()) {
        reportError("Cannot restore " + file + ": no save of it is in the history (" + place.file +
                    ").");
        return ExitFileFailed;
    }
    // @N and --at name an entry now; without either, the newest made is found once the save is
    // loaded, from what it holds.
    bool named = false;
    std::size_t number = 0;
    if (!chosenEntry(entries, file, entry, at, &named, &number)) return ExitUsage;
    std::size_t passedOver = 0;  // entries not made, newer than the one taken by default
    // The load holds the save to its write, as set's does.
    HoldingLoads holding(access);
    const FileAccess& files = holding.files();
    EditSession session;
    startSession(session, files, &codePage, history);
    MemoryForm memory;
    EditorReport report{};
    enum class Found { Restorable, AlreadyThere, Superseded, NoneMade } found = Found::Restorable;
    CharacterRecord there{};  // what the save held when it was loaded
    bool done = tryWithin(files, wait, report, [&](RetryTimer& timer) {
        HeldForSave held;
        initMemoryForm(memory);
        report = openSavedGame(session, file.c_str(), memory.form, FileUse::Load, &timer);
        if (report.outcome != EditorOutcome::Loaded) return false;
        there = session.onDisk;
        if (!named) {
            std::size_t made = newestMadeEntry(entries, session.onDisk, session.stamp.length);
            if (made == entries.size()) {
                found = Found::NoneMade;
                return true;
            }
            number = passedOver = entries.size() - 1 - made;
        }
        const HistoryEntry& chosen = entries[entries.size() - 1 - number];
        found = Found::Restorable;
        if (session.stamp.length == chosen.length && sameRecord(session.onDisk, chosen.before))
            found = Found::AlreadyThere;
        else if (!force && !restorable(entries, chosen, session.onDisk, session.stamp.length))
            found = Found::Superseded;
        if (found != Found::Restorable) return true;
        takeIntoForm(session, chosen.before, memory.form);
        report = saveSavedGame(session, memory.form, &timer);
        return report.outcome == EditorOutcome::Saved;
    });
    if (!done) {
        reportError(refusal(report, file, wait));
        return ExitFileFailed;
    }
    if (found == Found::NoneMade) {
        reportError("Cannot restore " + file + ": " +
                    (entries.size() == 1
                         ? std::string("its one save in the history was not made, so it holds the "
                                       "record that the save would have replaced")
                         : "none of its " + std::to_string(entries.size()) +
                               " saves in the history was made, so it holds the record that "
                               "they would have replaced") +
                    "; nothing was written (orvandel-cli history " + file + " lists them)");
        return ExitFileFailed;
    }
    const HistoryEntry& chosen = entries[entries.size() - 1 - number];
    std::string name = entryName(number);
    if (!at.empty()) name += " (" + at + ")";
    if (found == Found::AlreadyThere) {
        standardOutput() << escapedForTerminal(file) << ": holds the record before " << name
                         << " already; nothing was written\n";
        return ExitSuccess;
    }
    const std::string lost = changesText(there, chosen.before, codePage);
    if (found == Found::Superseded) {
        reportError(file +
                    " has been saved by another program since its newest save in the "
                    "history, and restoring " +
                    name + " would undo that (" + lost +
                    "); nothing was written. Give --force to restore it all the same.");
        return ExitFileFailed;
    }
    std::string skipped;
    if (passedOver == 1)
        skipped = "; @0 was not made, and is passed over";
    else if (passedOver > 1)
        skipped = "; @0 " + std::string(passedOver == 2 ? "and " : "to ") +
                  entryName(passedOver - 1) + " were not made, and are passed over";
    standardOutput() << escapedForTerminal(file) << ": " << wordsFor(report, file) << " (" << name
                     << " taken back: " << lost << skipped << ")\n";
    reportTrimNotice(history);
    return ExitSuccess;
}
