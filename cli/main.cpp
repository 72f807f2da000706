// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/field_values.h"

int main(int argc, char** argv) {
    CLI::App app{"Shows and edits the character of a saved game (*.sav).", "orvandel-cli"};
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION);
    app.require_subcommand(1);
    app.footer(describeFields());

    std::vector<std::string> showFiles;
    bool showJson = false;
    CLI::App* show =
        app.add_subcommand("show", "Print the character of each FILE as the form shows it");
    show->add_option("FILE", showFiles, "saved games")->required();
    show->add_flag("--json", showJson, "one JSON document per file, a line each");

    std::string setFile;
    std::vector<std::string> assignments;
    CLI::App* set = app.add_subcommand("set", "Change fields of FILE's character and save it");
    set->add_option("FILE", setFile, "saved game")->required();
    set->add_option("NAME=VALUE", assignments, "fields to change")->required();
    set->footer(describeFields());

    std::string exportFile;
    CLI::App* exportCommand = app.add_subcommand("export", "Print FILE's character as JSON");
    exportCommand->add_option("FILE", exportFile, "saved game")->required();

    std::string importFile, jsonFile;
    CLI::App* import = app.add_subcommand(
        "import", "Write the character of JSON_FILE (- for standard input) into FILE");
    import->add_option("FILE", importFile, "saved game")->required();
    import->add_option("JSON_FILE", jsonFile, "a document as export prints it")->required();
    import->footer(describeFields());

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);  // prints help, the version, or the error
        return code == 0 ? ExitSuccess : ExitUsage;
    }

    int result = *show            ? runShow(showFiles, showJson)
                 : *set           ? runSet(setFile, assignments)
                 : *exportCommand ? runExport(exportFile)
                                  : runImport(importFile, jsonFile);
    // Results that never reached standard output (a full disk, a closed pipe) are a failure.
    if (!(std::cout << std::flush)) {
        std::cerr << "orvandel-cli: cannot write standard output\n";
        return ExitFileFailed;
    }
    return result;
}
