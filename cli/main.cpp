// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/history_commands.h"
#include "cli/platform_edge.h"
#include "cli/retrying.h"
#include "text/code_page.h"
#include "values/field_values.h"
#include "values/quoted_excerpt.h"

namespace {

// Whether the command converts a name between its code page and UTF-8: show and export print
// one, import takes a document that holds every field, set only when it is given one.
bool convertsName(const Arguments& arguments) {
    if (given(arguments.history) || given(arguments.restore)) return true;
    if (!given(arguments.set)) return true;
    for (const std::string& argument : arguments.setArguments) {
        std::size_t equals = argument.find('=');
        if (equals == std::string::npos) continue;
        const RecordField* field = findFieldNamed(argument.substr(0, equals));
        if (field && field->kind == FieldKind::Name) return true;
    }
    return false;
}

// The seconds of --wait, when it was given; false, reported, when they are no number of seconds.
bool waitGiven(const Arguments& arguments, WaitSeconds* wait) {
    for (const CLI::Option* option : arguments.waitOptions) {
        if (!*option) continue;
        double seconds = 0;
        if (!parseWaitSeconds(arguments.waitText, &seconds)) {
            reportError("--wait: " + quotedExcerpt(arguments.waitText) +
                        " is not a number of seconds");
            return false;
        }
        *wait = seconds;
    }
    return true;
}

// import: FILE JSON_FILE, or FILE... with --from JSON_FILE. Reports the mistake when neither.
bool splitImportArguments(Arguments& arguments) {
    if (!arguments.fromOption->empty()) return true;
    if (arguments.importFiles.size() == 2) {
        arguments.jsonFile = arguments.importFiles.back();
        arguments.importFiles.pop_back();
        return true;
    }
    reportError(arguments.importFiles.size() == 1
                    ? "import: JSON_FILE is required"
                    : "import: several saves take their document with --from JSON_FILE");
    return false;
}

// The saves that a command's arguments name once patterns are expanded (expandSaves): ExitSuccess,
// or the exit code of a pattern that names none, or that names several for a command of one save.
int expandArguments(Arguments& arguments) {
    std::vector<std::string>* many = given(arguments.show)      ? &arguments.files
                                     : given(arguments.import)  ? &arguments.importFiles
                                     : given(arguments.history) ? &arguments.historyFiles
                                                                : nullptr;
    if (many) return expandSaves(*many) ? ExitSuccess : ExitFileFailed;
    const CLI::App* command = given(arguments.exportCommand) ? arguments.exportCommand
                              : given(arguments.restore)     ? arguments.restore
                                                             : nullptr;
    if (!command) return ExitSuccess;  // set expands its own, once told from its changes
    std::string& one = given(arguments.exportCommand) ? arguments.file : arguments.restoreFile;
    std::vector<std::string> files{one};
    if (!expandSaves(files)) return ExitFileFailed;
    if (files.size() > 1) {
        reportError(command->get_name() + ": " + one + " names " + std::to_string(files.size()) +
                    " files, and " + command->get_name() + " takes one");
        return ExitUsage;
    }
    one = files[0];
    return ExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is written in blocks, flushed before every error and at the end, on a
    // terminal too: so the C library need not ask what standard output is.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    Utf8Console console;
    std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    std::vector<char*> utf8Pointers;
    for (std::string& argument : utf8) utf8Pointers.push_back(argument.data());
    utf8Pointers.push_back(nullptr);
    argc = static_cast<int>(utf8.size());
    argv = utf8Pointers.data();

    // Described to CLI11 in full only when the line needs it: building every command's
    // description took half of a `show`.
    const std::unique_ptr<CommandLine> line = readCommandLine(argc, argv, std::cout);
    if (line->ended) return *line->ended;  // help or the version was printed
    if (!line->fault.empty()) {
        reportError(line->fault);
        std::cerr << "Run with --help for more information.\n";
        return ExitUsage;
    }
    Arguments& arguments = line->arguments;
    // Completion reads no save, so it needs neither a code page nor a wait.
    if (given(arguments.completion)) return runCompletion(line->app, arguments.shell);
    WaitSeconds wait;
    if (!waitGiven(arguments, &wait)) return ExitUsage;
    char reason[256];
    const char* option = *arguments.codePageOption ? arguments.codePage.c_str() : nullptr;
    const char* environment = std::getenv(codePageVariable);
    bool pageGiven = option || (environment && environment[0] != '\0');
    // With none given, a system code page that cannot be chosen matters only to a command that
    // converts a name; the others never use the code page.
    const CodePageChoice choice = chooseCodePage(option, environment, systemCodePage());
    const CodePage* codePage = choice.codePage;
    if (!codePage && (pageGiven || convertsName(arguments))) {
        describeCodePageChoice(choice, "--codepage", reason, sizeof reason);
        reportError(reason);
        return ExitUsage;
    }
    if (!codePage) codePage = &defaultCodePage();

    if (given(arguments.import) && !splitImportArguments(arguments)) return ExitUsage;
    if (int expanded = expandArguments(arguments)) return expanded;

    const Arguments& a = arguments;
    BatchReport batch;
    const FileAccess& files = platformFileAccess;
    SaveHistory place;
    HistoryPlace placed = findUserHistory(place, HistoryProgram::CommandLine);
    // A run of many saves notes them all in one open history; it closes as the run ends.
    place.keepOpen = true;
    SaveHistory* history = a.noHistory || placed == HistoryPlace::Off ? nullptr : &place;
    int result =
        given(a.show)  ? runShow(files, a.files, a.json, wait, *codePage)
        : given(a.set) ? runSetArguments(files, history, a.setArguments, wait, *codePage, &batch)
        : given(a.exportCommand) ? runExport(files, a.file, wait, *codePage)
        : given(a.import)
            ? runImport(files, history, a.importFiles, a.jsonFile, wait, *codePage, &batch)
        : given(a.history) ? runHistory(files, place, a.historyFiles, a.historyJson, *codePage)
                           : runRestore(files, place, history, a.restoreFile, a.restoreEntry,
                                        a.restoreTime, a.force, wait, *codePage);
    // Results that never reached standard output (a full disk, a closed pipe) are a failure; the
    // saves were made all the same, and standard error says how many.
    if (!(std::cout << std::flush)) {
        std::size_t tried = batch.saved + batch.failed + batch.notMade;
        std::string made;
        if (tried > 0)
            made = ", so the saves' lines were lost: " + std::to_string(batch.saved) + " of the " +
                   std::to_string(tried) + (tried == 1 ? " save was" : " saves were") + " made" +
                   (batch.saved == tried ? "" : "; those that were not are named above");
        reportError("cannot write standard output" + made);
        return result > ExitFileFailed && result != ExitUsage ? result : ExitFileFailed;
    }
    return result;
}
