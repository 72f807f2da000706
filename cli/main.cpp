// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/field_values.h"
#include "cli/platform_edge.h"
#include "cli/retrying.h"
#include "orvandel_version.h"
#include "record/code_page.h"

namespace {

struct Arguments {
    std::vector<std::string> files;  // show
    bool json = false;               // show --json
    std::string file;                // set, export, import
    std::string jsonFile;
    std::vector<std::string> setArguments;  // set: saves and NAME=VALUEs
    std::vector<std::string> importFiles;   // import: FILE JSON_FILE, or the saves with --from
    double waitSeconds = 0;                 // --wait of any command
    std::vector<CLI::Option*> waitOptions;  // whether --wait was given at all: 0 is not none
    std::string codePage;                   // --codepage
    CLI::Option* codePageOption;
    CLI::Option* fromOption;
    CLI::App *show, *set, *exportCommand, *import;
};

// Each command's forms, for --help; each command's own --help gives its options.
constexpr const char* commandForms =
    "Commands:\n"
    "  orvandel-cli show [--json] [--wait SECONDS] FILE...\n"
    "  orvandel-cli set [--wait SECONDS] FILE... NAME=VALUE...\n"
    "  orvandel-cli export [--wait SECONDS] FILE\n"
    "  orvandel-cli import [--wait SECONDS] FILE JSON_FILE\n"
    "  orvandel-cli import [--wait SECONDS] --from JSON_FILE FILE...\n"
    "\n";

// An option given twice is refused in main, in the program's own words.
CLI::Option* onlyOnce(CLI::Option* option) {
    return option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The first option of `options` given more than once, or nullptr.
const CLI::Option* givenTwice(const std::vector<CLI::Option*>& options) {
    for (const CLI::Option* option : options)
        if (option->count() > 1) return option;
    return nullptr;
}

void addWaitOption(CLI::App& command, Arguments& arguments) {
    CLI::Option* wait = command.add_option(
        "--wait", arguments.waitSeconds,
        "try a save again for up to SECONDS (such as 5 or 0.5; 0: only once) while another "
        "program holds it or is rewriting it (in use, too short, read in part, changed between "
        "the load and the save); without --wait, a save that another program holds is tried "
        "again for about a second");
    arguments.waitOptions.push_back(wait);
    onlyOnce(wait)->type_name("SECONDS")->check(CLI::Validator(
        [](std::string& text) {
            double seconds = 0;
            return parseWaitSeconds(text, &seconds) ? std::string()
                                                    : "\"" + text + "\" is not a number of seconds";
        },
        ""));
}

// import: FILE JSON_FILE, or FILE... with --from JSON_FILE. Reports the mistake when neither.
bool splitImportArguments(Arguments& arguments) {
    if (!arguments.import->get_option("--from")->empty()) return true;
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

void describeCommandLine(CLI::App& app, Arguments& arguments) {
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION);
    app.require_subcommand(1);
    app.footer(std::string(commandForms) + describeFields());
    // Given before or after the subcommand.
    app.fallthrough();
    char choosable[128];
    listChoosableCodePages(choosable, sizeof choosable);
    arguments.codePageOption =
        onlyOnce(app.add_option("--codepage", arguments.codePage,
                                std::string("the code page of the characters' names: ") +
                                    choosable + " (default " + std::to_string(fallbackCodePage) +
                                    ", or the " + codePageVariable + " environment variable)"))
            ->type_name("N");

    arguments.show =
        app.add_subcommand("show", "Print the character of each FILE as the form shows it");
    arguments.show->add_option("FILE", arguments.files, "saved games")->required();
    arguments.show->add_flag("--json", arguments.json, "one JSON document per file, a line each");
    addWaitOption(*arguments.show, arguments);

    arguments.set = app.add_subcommand("set", "Change fields of each FILE's character and save it");
    arguments.set
        ->add_option("FILE... NAME=VALUE", arguments.setArguments,
                     "saved games, then the fields to change; a save named like a field or "
                     "NAME=VALUE is given with its folder, as ./hp=1")
        ->type_name("")
        ->required();
    addWaitOption(*arguments.set, arguments);
    arguments.set->footer(describeFields());

    arguments.exportCommand = app.add_subcommand("export", "Print FILE's character as JSON");
    arguments.exportCommand->add_option("FILE", arguments.file, "saved game")->required();
    addWaitOption(*arguments.exportCommand, arguments);

    arguments.import = app.add_subcommand(
        "import",
        "Write the character of JSON_FILE (- for standard input) into FILE, or into each FILE "
        "with --from JSON_FILE");
    arguments.import
        ->add_option("FILE", arguments.importFiles,
                     "FILE JSON_FILE: a saved game and its document; with --from JSON_FILE: "
                     "saved games")
        ->type_name("")
        ->required();
    arguments.fromOption = onlyOnce(arguments.import->add_option("--from", arguments.jsonFile,
                                                                 "a document as export prints it"))
                               ->type_name("JSON_FILE");
    addWaitOption(*arguments.import, arguments);
    arguments.import->footer(describeFields());
}

const char* const commandNames[] = {"show", "set", "export", "import"};

// The first argument that is neither an option nor the code page's value, when it names no
// command; nullptr otherwise.
const char* unknownCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--codepage") {
            ++i;
            continue;
        }
        if (argument.empty() || argument[0] == '-') continue;
        for (const char* name : commandNames)
            if (argument == name) return nullptr;
        return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Utf8Console console;
    std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    std::vector<char*> utf8Pointers;
    for (std::string& argument : utf8) utf8Pointers.push_back(argument.data());
    utf8Pointers.push_back(nullptr);
    argc = static_cast<int>(utf8.size());
    argv = utf8Pointers.data();

    CLI::App app{"Shows and edits the character of a saved game (*.sav).", "orvandel-cli"};
    Arguments arguments;
    describeCommandLine(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // prints help or version
        const char* unknown = unknownCommand(argc, argv);
        reportError(unknown ? std::string("unknown command '") + unknown + "'" : error.what());
        std::cerr << "Run with --help for more information.\n";
        return ExitUsage;
    }
    std::vector<CLI::Option*> once = arguments.waitOptions;
    once.push_back(arguments.codePageOption);
    once.push_back(arguments.fromOption);
    if (const CLI::Option* twice = givenTwice(once)) {
        reportError(twice->get_name() + " is given more than once");
        std::cerr << "Run with --help for more information.\n";
        return ExitUsage;
    }
    char reason[256];
    const char* option = *arguments.codePageOption ? arguments.codePage.c_str() : nullptr;
    if (!chooseCodePage(option, std::getenv(codePageVariable), reason, sizeof reason)) {
        reportError(reason);
        return ExitUsage;
    }

    if (*arguments.import && !splitImportArguments(arguments)) return ExitUsage;

    const Arguments& a = arguments;
    WaitSeconds wait;
    for (CLI::Option* option : a.waitOptions)
        if (*option) wait = a.waitSeconds;
    BatchReport batch;
    int result = *a.show            ? runShow(a.files, a.json, wait)
                 : *a.set           ? runSetArguments(a.setArguments, wait, &batch)
                 : *a.exportCommand ? runExport(a.file, wait)
                                    : runImport(a.importFiles, a.jsonFile, wait, &batch);
    // Results that never reached standard output (a full disk, a closed pipe) are a failure; the
    // saves were made all the same, and standard error says how many.
    if (!(std::cout << std::flush)) {
        std::size_t tried = batch.saved + batch.failed + batch.notMade + batch.unknown;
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
