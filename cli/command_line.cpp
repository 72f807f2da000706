#include "cli/command_line.h"

#include "cli/help_text.h"
#include "orvandel_version.h"

namespace {

void addWaitOption(CLI::App& command, Arguments& arguments) {
    CLI::Option* wait = command.add_option(
        "--wait", arguments.waitText,
        "try a save that another program holds or is rewriting again for up to SECONDS (such "
        "as 5 or 0.5; 0: once); without it, a held save is tried for about a second");
    arguments.waitOptions.push_back(wait);
    wait->type_name("SECONDS");
}

}  // namespace

void describeCommandLine(CLI::App& app, Arguments& arguments) {
    formatHelp(app);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION,
                         "print the version and exit");
    app.require_subcommand(1);
    // Footers are made only when help is printed: making them all would take an eighth of a
    // `show`.
    app.footer(topFooter);
    // Given before or after the subcommand.
    app.fallthrough();
    arguments.codePageOption =
        app.add_option("--codepage", arguments.codePage, codePageHelp())->type_name("N");

    app.add_flag("--no-history", arguments.noHistory,
                 "save without noting the character replaced in the history (it cannot be "
                 "taken back then)");

    arguments.show = addCommand(app, showHelp);
    arguments.show->add_option("FILE", arguments.files, "saved games")->required();
    arguments.show->add_flag("--json", arguments.json, "one JSON document per file, a line each");
    addWaitOption(*arguments.show, arguments);

    arguments.set = addCommand(app, setHelp);
    // Which of its arguments are saves and which are changes is told by runSetArguments, which
    // names what is missing.
    arguments.set->add_option("FILE... NAME=VALUE", arguments.setArguments,
                              "saved games, then the fields to change; a save named like a field "
                              "or NAME=VALUE is given with its folder, as ./hp=1");
    addWaitOption(*arguments.set, arguments);

    arguments.exportCommand = addCommand(app, exportHelp);
    arguments.exportCommand->add_option("FILE", arguments.file, "saved game")->required();
    addWaitOption(*arguments.exportCommand, arguments);

    arguments.import = addCommand(app, importHelp);
    arguments.import
        ->add_option("FILE", arguments.importFiles,
                     "FILE JSON_FILE: a saved game and its document; with --from JSON_FILE: "
                     "saved games")
        ->required();
    arguments.fromOption =
        arguments.import->add_option("--from", arguments.jsonFile, "a document as export prints it")
            ->type_name("JSON_FILE");
    addWaitOption(*arguments.import, arguments);

    arguments.history = addCommand(app, historyHelp);
    arguments.history->add_option("FILE", arguments.historyFiles, "saved games");
    arguments.history->add_flag("--json", arguments.historyJson,
                                "one JSON document per entry, a line each");

    arguments.restore = addCommand(app, restoreHelp);
    arguments.restore->add_option("FILE", arguments.restoreFile, "saved game")->required();
    arguments.restore->add_option(
        "@N", arguments.restoreEntry,
        "the entry, as history numbers them; default the newest save that was made");
    arguments.restore
        ->add_option("--at", arguments.restoreTime,
                     "the entry saved at TIME, as history prints it (2026-12-13T07:45:34.123Z), "
                     "in place of @N: it names the same entry however many saves follow")
        ->type_name("TIME");
    arguments.restore->add_flag("--force", arguments.force,
                                "restore even what another program has saved over since");
    addWaitOption(*arguments.restore, arguments);

    arguments.completion = addCommand(app, completionHelp);
    arguments.completion->add_option("SHELL", arguments.shell, completionShellsHelp)->required();
}
