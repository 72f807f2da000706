// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/field_values.h"
#include "orvandel_version.h"
#include "record/code_page.h"

namespace {

struct Arguments {
    std::vector<std::string> files;  // show
    bool json = false;               // show --json
    std::string file;                // set, export, import
    std::vector<std::string> assignments;
    std::string jsonFile;
    std::string codePage;  // --codepage
    CLI::Option* codePageOption;
    CLI::App *show, *set, *exportCommand, *import;
};

void describeCommandLine(CLI::App& app, Arguments& arguments) {
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION);
    app.require_subcommand(1);
    app.footer(describeFields());
    // Given before or after the subcommand.
    app.fallthrough();
    char choosable[128];
    listChoosableCodePages(choosable, sizeof choosable);
    arguments.codePageOption =
        app.add_option("--codepage", arguments.codePage,
                       std::string("the code page of the characters' names: ") + choosable +
                           " (default " + std::to_string(fallbackCodePage) + ", or the " +
                           codePageVariable + " environment variable)")
            ->type_name("N");

    arguments.show =
        app.add_subcommand("show", "Print the character of each FILE as the form shows it");
    arguments.show->add_option("FILE", arguments.files, "saved games")->required();
    arguments.show->add_flag("--json", arguments.json, "one JSON document per file, a line each");

    arguments.set = app.add_subcommand("set", "Change fields of FILE's character and save it");
    arguments.set->add_option("FILE", arguments.file, "saved game")->required();
    arguments.set->add_option("NAME=VALUE", arguments.assignments, "fields to change")->required();
    arguments.set->footer(describeFields());

    arguments.exportCommand = app.add_subcommand("export", "Print FILE's character as JSON");
    arguments.exportCommand->add_option("FILE", arguments.file, "saved game")->required();

    arguments.import = app.add_subcommand(
        "import", "Write the character of JSON_FILE (- for standard input) into FILE");
    arguments.import->add_option("FILE", arguments.file, "saved game")->required();
    arguments.import->add_option("JSON_FILE", arguments.jsonFile, "a document as export prints it")
        ->required();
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
    char reason[256];
    const char* option = *arguments.codePageOption ? arguments.codePage.c_str() : nullptr;
    if (!chooseCodePage(option, std::getenv(codePageVariable), reason, sizeof reason)) {
        reportError(reason);
        return ExitUsage;
    }

    const Arguments& a = arguments;
    int result = *a.show            ? runShow(a.files, a.json)
                 : *a.set           ? runSet(a.file, a.assignments)
                 : *a.exportCommand ? runExport(a.file)
                                    : runImport(a.file, a.jsonFile);
    // Results that never reached standard output (a full disk, a closed pipe) are a failure.
    if (!(std::cout << std::flush)) {
        std::cerr << "orvandel-cli: cannot write standard output\n";
        return ExitFileFailed;
    }
    return result;
}
