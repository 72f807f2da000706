#include "cli/help_text.h"

#include <memory>
#include <sstream>

#include "history/save_history.h"
#include "text/code_page.h"
#include "values/field_values.h"

namespace {

#ifdef _WIN32
// The window on Windows names characters in the system's code page, and so does this program.
constexpr const char* defaultCodePageText =
    "default: the system's ANSI code page, which must be one of these when names are converted";
#else
constexpr const char* defaultCodePageText = "default 1252, the game's Western releases";
#endif

#ifdef _WIN32
// /? asks for the help, as of every Windows command-line program.
constexpr const char* helpForms = "--help | /? | --version";
#else
constexpr const char* helpForms = "--help | --version";
#endif

#ifdef _WIN32
constexpr const char* historyPlaceText = "%LOCALAPPDATA%\\Orvandel\\history";
#else
constexpr const char* historyPlaceText =
    "$XDG_STATE_HOME/orvandel/history\n  (~/.local/state/orvandel/history)";
#endif

// CLI11's help, without what the usage lines and the commands' list already say and without its
// placeholders.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        for (const CommandHelp* command : commandHelp)
            if (app->get_name() == command->name)
                return std::string("Usage: orvandel-cli ") + command->forms + "\n";
        return "Usage: orvandel-cli [--codepage N] COMMAND ARGUMENTS...\n"
               "       orvandel-cli " +
               std::string(helpForms) + "\n";
    }
    std::string make_subcommands(const CLI::App*, CLI::AppFormatMode) const override { return ""; }
    // Every footer is made by a function, after whose text CLI11 puts a line break of its own.
    std::string make_footer(const CLI::App* app) const override {
        std::string footer = app->get_footer();
        if (!footer.empty() && footer.back() == '\n') footer.pop_back();
        return footer.empty() ? footer : footer + "\n";
    }
    // "--" is no option of CLI11's, but ends them: told at the end of the options.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        std::string text = CLI::Formatter::make_group(group, positional, options);
        if (positional) return text;
        std::ostringstream line;
        CLI::detail::format_help(line, "--",
                                 "ends the options: every argument after it is taken as one, "
                                 "even one that begins with a hyphen",
                                 column_width_);
        return text + line.str();
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_size() == 0) return "";
        return " " + option->get_type_name();
    }
};

// A command's footer: under its fieldsHeading, the fields by name only; then where the rest is.
std::string commandFooter(const CommandHelp& command) {
    std::string text;
    if (command.fieldsHeading) {
        text = command.fieldsHeading;
        for (int id = 0; id < FieldCount; ++id) text += std::string(" ") + recordField(id).cliName;
        text += "\norvandel-cli --help gives the values each takes.\n";
    }
    return command.readsSaves ? text + "Also takes --codepage N, as orvandel-cli --help says."
                              : text;
}

}  // namespace

std::string codePageHelp() {
    char choosable[128];
    listChoosableCodePages(choosable, sizeof choosable);
    return std::string("the code page of the characters' names: ") + choosable + " (" +
           defaultCodePageText + ")";
}

std::string topFooter() {
    std::string text = "Commands (orvandel-cli COMMAND --help gives a command's options):\n";
    for (const CommandHelp* command : commandHelp)
        text += std::string("  ") + command->forms + "\n      " + command->summary + "\n";
    text += "\n" + describeFields() +
            "\n"
            "Examples:\n"
            "  orvandel-cli show hero.sav\n"
            "  orvandel-cli set hero.sav level=Hero Strength=18\n"
            "  orvandel-cli set --wait 5 ./*.sav hp=100\n"
            "  orvandel-cli export hero.sav > hero.json\n"
            "  orvandel-cli import --from hero.json other.sav third.sav\n"
            "  orvandel-cli --codepage 1251 show hero.sav\n"
            "  orvandel-cli history hero.sav\n"
            "  orvandel-cli restore hero.sav @1\n"
            "  orvandel-cli restore --at 2026-12-13T07:45:34.123Z hero.sav\n"
            "  source <(orvandel-cli completion bash)\n"
            "\n"
            "History:\n"
            "  Every save first notes the character it replaces, and the one it writes, in a\n"
            "  history of its own, " +
            historyPlaceText +
            ";\n"
            "  history lists it and restore takes a save back. --no-history, or " +
            std::string(historySwitchVariable) +
            "=off,\n"
            "  saves without it: such a save cannot be taken back.\n"
            "\n"
            "Environment:\n"
            "  " +
            codePageVariable +
            "  the code page of names when no --codepage is given\n"
            "  " +
            historySwitchVariable +
            "  off: saves keep no history\n"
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

void formatHelp(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(22);
}

CLI::App* addCommand(CLI::App& app, const CommandHelp& command) {
    CLI::App* added = app.add_subcommand(command.name, command.summary);
    added->footer([&command] { return commandFooter(command); });
    return added;
}
