// orvandel-cli: the character editor for scripts. Each subcommand runs the window's own Open and
// Save over a form held in memory, so a value means here what it means in the window.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/platform_edge.h"
#include "cli/retrying.h"
#include "orvandel_version.h"
#include "text/code_page.h"
#include "values/field_values.h"
#include "values/suggestion.h"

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

// The commands as --help shows them: each with its forms and what it does.
struct CommandHelp {
    const char* name;
    const char* forms;  // after "orvandel-cli "
    const char* summary;
};
constexpr CommandHelp commandHelp[] = {
    {"show", "show [--json] [--wait SECONDS] FILE...",
     "print the character of each FILE as the form shows it; --json: a JSON line per file"},
    {"set", "set [--wait SECONDS] FILE... NAME=VALUE...",
     "change the named fields of each FILE and save it"},
    {"export", "export [--wait SECONDS] FILE", "print FILE's character as a JSON document"},
    {"import", "import [--wait SECONDS] (FILE JSON_FILE | --from JSON_FILE FILE...)",
     "write an exported character into FILE, or into each FILE (JSON_FILE - reads standard "
     "input)"},
};

#ifdef _WIN32
// The window on Windows names characters in the system's code page, and so does this program.
constexpr const char* defaultCodePageText =
    "default: the system's ANSI code page, which must be one of these when names are converted";
#else
constexpr const char* defaultCodePageText = "default 1252, the game's Western releases";
#endif

std::string topFooter() {
    std::string text = "Commands (orvandel-cli COMMAND --help gives a command's options):\n";
    for (const CommandHelp& command : commandHelp)
        text += std::string("  ") + command.forms + "\n      " + command.summary + "\n";
    text += "\n" + describeFields() +
            "\n"
            "Examples:\n"
            "  orvandel-cli show hero.sav\n"
            "  orvandel-cli set hero.sav level=Hero Strength=18\n"
            "  orvandel-cli set --wait 5 ./*.sav hp=100\n"
            "  orvandel-cli export hero.sav > hero.json\n"
            "  orvandel-cli import --from hero.json other.sav third.sav\n"
            "  orvandel-cli --codepage 1251 show hero.sav\n"
            "\n"
            "Environment:\n"
            "  " +
            codePageVariable +
            "  the code page of names when no --codepage is given\n"
            "\n"
            "Exit codes:\n"
            "  0              success\n"
            "  1              a file could not be read or written, or standard output could not "
            "be written\n"
            "  2              a usage error: an unknown command, option or field, a wrong value, "
            "a bad JSON document\n"
            "  130, 143, 129  SIGINT, SIGTERM or SIGHUP ended a set or import part-way\n";
    return text;
}

// CLI11's help, without what the usage lines and the commands' list above already say and
// without its placeholders ("TEXT ... REQUIRED").
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        for (const CommandHelp& command : commandHelp)
            if (app->get_name() == command.name)
                return std::string("Usage: orvandel-cli ") + command.forms + "\n";
        return "Usage: orvandel-cli [--codepage N] COMMAND ARGUMENTS...\n"
               "       orvandel-cli --help | --version\n";
    }
    std::string make_subcommands(const CLI::App*, CLI::AppFormatMode) const override { return ""; }
    // Every footer is made by a function, after whose text CLI11 puts a line break of its own.
    std::string make_footer(const CLI::App* app) const override {
        std::string footer = app->get_footer();
        if (!footer.empty() && footer.back() == '\n') footer.pop_back();
        return footer.empty() ? footer : footer + "\n";
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_size() == 0) return "";
        return " " + option->get_type_name();
    }
};

// A command's footer: the fields by name only, so that its help stays short.
std::string commandFooter(const char* fieldsHeading) {
    std::string text;
    if (fieldsHeading) {
        text = fieldsHeading;
        for (int id = 0; id < FieldCount; ++id) text += std::string(" ") + recordField(id).cliName;
        text += "\norvandel-cli --help gives the values each takes.\n";
    }
    return text + "Also takes --codepage N, as orvandel-cli --help says.";
}

// Whether the command converts a name between its code page and UTF-8: show and export print
// one, import takes a document that holds every field, set only when it is given one.
bool convertsName(const Arguments& arguments) {
    if (!*arguments.set) return true;
    for (const std::string& argument : arguments.setArguments) {
        std::size_t equals = argument.find('=');
        if (equals == std::string::npos) continue;
        const RecordField* field = findFieldNamed(argument.substr(0, equals));
        if (field && field->kind == FieldKind::Name) return true;
    }
    return false;
}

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
        "try a save that another program holds or is rewriting again for up to SECONDS (such "
        "as 5 or 0.5; 0: once); without it, a held save is tried for about a second");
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
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(22);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", std::string("orvandel-cli ") + ORVANDEL_VERSION,
                         "print the version and exit");
    app.require_subcommand(1);
    // Footers are made only when help is printed: making them all took an eighth of a `show`.
    app.footer(topFooter);
    // Given before or after the subcommand.
    app.fallthrough();
    char choosable[128];
    listChoosableCodePages(choosable, sizeof choosable);
    arguments.codePageOption =
        onlyOnce(app.add_option("--codepage", arguments.codePage,
                                std::string("the code page of the characters' names: ") +
                                    choosable + " (" + defaultCodePageText + ")"))
            ->type_name("N");

    arguments.show = app.add_subcommand("show", commandHelp[0].summary);
    arguments.show->add_option("FILE", arguments.files, "saved games")->required();
    arguments.show->add_flag("--json", arguments.json, "one JSON document per file, a line each");
    addWaitOption(*arguments.show, arguments);
    arguments.show->footer([] { return commandFooter(nullptr); });

    arguments.set = app.add_subcommand("set", commandHelp[1].summary);
    arguments.set
        ->add_option("FILE... NAME=VALUE", arguments.setArguments,
                     "saved games, then the fields to change; a save named like a field or "
                     "NAME=VALUE is given with its folder, as ./hp=1")
        ->required();
    addWaitOption(*arguments.set, arguments);
    arguments.set->footer([] { return commandFooter("Fields, in any case:"); });

    arguments.exportCommand = app.add_subcommand("export", commandHelp[2].summary);
    arguments.exportCommand->add_option("FILE", arguments.file, "saved game")->required();
    addWaitOption(*arguments.exportCommand, arguments);
    arguments.exportCommand->footer([] { return commandFooter(nullptr); });

    arguments.import = app.add_subcommand("import", commandHelp[3].summary);
    arguments.import
        ->add_option("FILE", arguments.importFiles,
                     "FILE JSON_FILE: a saved game and its document; with --from JSON_FILE: "
                     "saved games")
        ->required();
    arguments.fromOption = onlyOnce(arguments.import->add_option("--from", arguments.jsonFile,
                                                                 "a document as export prints it"))
                               ->type_name("JSON_FILE");
    addWaitOption(*arguments.import, arguments);
    arguments.import->footer(
        [] { return commandFooter("The document's keys, as export writes them:"); });
}

// The options that each place of the command line takes, for naming an unknown one.
struct OptionUse {
    const char* name;
    bool takesValue;
    const char* command;  // nullptr: before or after any command; "": after any command
};
constexpr OptionUse optionUses[] = {
    {"-h", false, nullptr},        {"--help", false, nullptr}, {"--version", false, nullptr},
    {"--codepage", true, nullptr}, {"--wait", true, ""},       {"--json", false, "show"},
    {"--from", true, "import"},
};

// The options taken where `command` (nullptr: none yet) is the command given.
std::vector<std::string> optionsOf(const char* command) {
    std::vector<std::string> names;
    for (const OptionUse& use : optionUses)
        if (!use.command ||
            (command && (use.command[0] == '\0' || std::strcmp(use.command, command) == 0)))
            names.push_back(use.name);
    return names;
}

bool takesValue(const std::string& option) {
    for (const OptionUse& use : optionUses)
        if (option == use.name) return use.takesValue;
    return false;
}

// A word of the command line as a message quotes it: cut, as values are, so that a message stays
// a line.
std::string quotedWord(const std::string& word) {
    return "'" + (word.size() > 40 ? word.substr(0, 40) + "..." : word) + "'";
}

// What CLI11 would only call unexpected: the first unknown option or command, named, with the
// one it most likely meant; empty when every word is known.
std::string firstUnknownWord(int argc, char** argv) {
    std::vector<std::string> commands;
    for (const CommandHelp& command : commandHelp) commands.push_back(command.name);
    const char* command = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") break;  // the rest are arguments, whatever they look like
        if (argument.size() > 1 && argument[0] == '-') {
            std::string name = argument.substr(0, argument.find('='));
            std::vector<std::string> known = optionsOf(command);
            if (std::find(known.begin(), known.end(), name) == known.end())
                return (command ? std::string(command) + ": " : std::string()) + "unknown option " +
                       quotedWord(name) + didYouMean(name, known, "'");
            if (takesValue(name) && name == argument) ++i;
            continue;
        }
        if (command) continue;
        for (const CommandHelp& known : commandHelp)
            if (argument == known.name) command = known.name;
        if (!command)
            return "unknown command " + quotedWord(argument) + didYouMean(argument, commands, "'");
    }
    return "";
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

    CLI::App app{"Shows and edits the character of a saved game (*.sav).", "orvandel-cli"};
    Arguments arguments;
    describeCommandLine(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // prints help or version
        std::string unknown = firstUnknownWord(argc, argv);
        if (unknown.empty() && app.get_subcommands().empty())
            unknown = "a command is required: show, set, export or import";
        reportError(unknown.empty() ? error.what() : unknown);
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
    const char* environment = std::getenv(codePageVariable);
    bool given = option || (environment && environment[0] != '\0');
    // With none given, a system code page that cannot be chosen matters only to a command that
    // converts a name; the others never use the code page.
    const CodePageChoice choice = chooseCodePage(option, environment, systemCodePage());
    const CodePage* codePage = choice.codePage;
    if (!codePage && (given || convertsName(arguments))) {
        describeCodePageChoice(choice, "--codepage", reason, sizeof reason);
        reportError(reason);
        return ExitUsage;
    }
    if (!codePage) codePage = &defaultCodePage();

    if (*arguments.import && !splitImportArguments(arguments)) return ExitUsage;

    const Arguments& a = arguments;
    WaitSeconds wait;
    for (CLI::Option* option : a.waitOptions)
        if (*option) wait = a.waitSeconds;
    BatchReport batch;
    const FileAccess& files = platformFileAccess;
    int result = *a.show  ? runShow(files, a.files, a.json, wait, *codePage)
                 : *a.set ? runSetArguments(files, a.setArguments, wait, *codePage, &batch)
                 : *a.exportCommand
                     ? runExport(files, a.file, wait, *codePage)
                     : runImport(files, a.importFiles, a.jsonFile, wait, *codePage, &batch);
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
