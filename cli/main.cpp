// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/field_values.h"
#include "orvandel_version.h"

namespace {

struct Arguments {
    std::vector<std::string> files;  // show
    bool json = false;               // show --json
    std::string file;                // set, export, import
    std::vector<std::string> assignments;
    std::string jsonFile;
    CLI::App *show, *set, *exportCommand, *import;
};

void describeCommandLine(CLI::App& app, Arguments& arguments) {
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION);
    app.require_subcommand(1);
    app.footer(describeFields());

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows and edits the character of a saved game (*.sav).", "orvandel-cli"};
    Arguments arguments;
    describeCommandLine(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? ExitSuccess : ExitUsage;  // prints help, version or error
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
