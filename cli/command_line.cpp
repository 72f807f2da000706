#include "cli/command_line.h"

#include <cstring>

#include "cli/command_line_faults.h"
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

// The program's help and version and its own options, which fall through to every command.
// Help, the version and the completion scripts come from the whole description only (`whole`): a
// line read against one command that asks for the version is refused and read again against it,
// and the list of code pages in --codepage's help is not made.
void describeProgram(CLI::App& app, Arguments& arguments, bool whole) {
    formatHelp(app);
    // CLI11 has made -h,--help already: it is reworded, not made again, which would cost as much
    // as another option.
    app.get_help_ptr()->description("print this help and exit");
    if (whole)
        app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION,
                             "print the version and exit");
    app.require_subcommand(1);
    // Footers are made only when help is printed: making them all would take an eighth of a
    // `show`.
    app.footer(topFooter);
    // Given before or after the subcommand.
    app.fallthrough();
    arguments.codePageOption =
        app.add_option("--codepage", arguments.codePage, whole ? codePageHelp() : "")
            ->type_name("N");

    app.add_flag("--no-history", arguments.noHistory,
                 "save without noting the character replaced in the history (it cannot be "
                 "taken back then)");
}

void describeShow(CLI::App& app, Arguments& arguments) {
    arguments.show = addCommand(app, showHelp);
    arguments.show->add_option("FILE", arguments.files, "saved games")->required();
    arguments.show->add_flag("--json", arguments.json, "one JSON document per file, a line each");
    addWaitOption(*arguments.show, arguments);
}

void describeSet(CLI::App& app, Arguments& arguments) {
    arguments.set = addCommand(app, setHelp);
    // Which of its arguments are saves and which are changes is told by runSetArguments, which
    // names what is missing.
    arguments.set->add_option("FILE... NAME=VALUE", arguments.setArguments,
                              "saved games, then the fields to change; a save named like a field "
                              "or NAME=VALUE is given with its folder, as ./hp=1");
    addWaitOption(*arguments.set, arguments);
}

void describeExport(CLI::App& app, Arguments& arguments) {
    arguments.exportCommand = addCommand(app, exportHelp);
    arguments.exportCommand->add_option("FILE", arguments.file, "saved game")->required();
    addWaitOption(*arguments.exportCommand, arguments);
}

void describeImport(CLI::App& app, Arguments& arguments) {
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
}

void describeHistory(CLI::App& app, Arguments& arguments) {
    arguments.history = addCommand(app, historyHelp);
    arguments.history->add_option("FILE", arguments.historyFiles, "saved games");
    arguments.history->add_flag("--json", arguments.historyJson,
                                "one JSON document per entry, a line each");
}

void describeRestore(CLI::App& app, Arguments& arguments) {
    arguments.restore = addCommand(app, restoreHelp);
    arguments.restore->add_option("FILE", arguments.restoreFile, "saved game")->required();
    arguments.restore->add_option(
        "@N", arguments.restoreEntry,
        "the entry, as history numbers them; default the newest save that was made");
    arguments.restore
        ->add_option(
            "--at", arguments.restoreTime,
            "the entry saved at TIME, as history prints it (2026-12-13T08:45:34.123+01:00, "
            "or in UTC 2026-12-13T07:45:34.123Z), in place of @N: it names the same "
            "entry however many saves follow")
        ->type_name("TIME");
    arguments.restore->add_flag("--force", arguments.force,
                                "restore even what another program has saved over since");
    addWaitOption(*arguments.restore, arguments);
}

void describeCompletion(CLI::App& app, Arguments& arguments) {
    arguments.completion = addCommand(app, completionHelp);
    arguments.completion->add_option("SHELL", arguments.shell, completionShellsHelp)->required();
}

// Each command, in the order of commandHelp, and how it is described.
struct Command {
    const CommandHelp* help;
    void (*describe)(CLI::App&, Arguments&);
};
constexpr Command commands[] = {{&showHelp, describeShow},
                                {&setHelp, describeSet},
                                {&exportHelp, describeExport},
                                {&importHelp, describeImport},
                                {&historyHelp, describeHistory},
                                {&restoreHelp, describeRestore},
                                {&completionHelp, describeCompletion}};

// The command that `argv` names, taken as its first word that is a command's name, or nullptr.
// The line is not parsed here: where that word is no command (--codepage show), the reading
// against that command alone refuses the line.
const Command* commandNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const Command& command : commands)
            if (std::strcmp(argv[i], command.help->name) == 0) return &command;
    return nullptr;
}

// Reads `argv` against `line`'s description: true when it holds no fault and no call for help.
// When it asks for help or the version, they are printed to `help`, unless it is nullptr.
bool read(CommandLine& line, int argc, char** argv, std::ostream* help) {
    // CLI11 reads only a command line that holds none of the faults it would put in its own
    // words; should it refuse one all the same, the fault is still told in ours.
    line.fault = commandLineFault(line.app, argc, argv);
    if (!line.fault.empty()) return false;
    try {
        line.app.parse(argc, argv);
        return true;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0)
            line.fault = "the command line is not one that orvandel-cli takes";
        else if (help)
            line.ended = line.app.exit(error, *help);  // prints help or the version
        return false;
    }
}

}  // namespace

void describeCommandLine(CLI::App& app, Arguments& arguments) {
    describeProgram(app, arguments, true);
    for (const Command& command : commands) command.describe(app, arguments);
}

std::unique_ptr<CommandLine> readCommandLine(int argc, char** argv, std::ostream& out, bool whole) {
    // Completion writes its scripts from every command.
    const Command* named = whole ? nullptr : commandNamed(argc, argv);
    if (named && named->help != &completionHelp) {
        auto line = std::make_unique<CommandLine>();
        describeProgram(line->app, line->arguments, false);
        named->describe(line->app, line->arguments);
        if (read(*line, argc, argv, nullptr)) return line;
    }
    auto line = std::make_unique<CommandLine>();
    line->whole = true;
    describeCommandLine(line->app, line->arguments);
    read(*line, argc, argv, &out);
    return line;
}
