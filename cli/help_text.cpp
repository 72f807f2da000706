#include "cli/help_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "cli/platform_edge.h"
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
    "$XDG_STATE_HOME/orvandel/history (~/.local/state/orvandel/history)";
#endif

// The columns that help is wrapped to: COLUMNS where it is set to a number, else the width of the
// terminal that standard output is, else 80.
std::size_t helpWidth() {
    constexpr long narrowest = 30, widest = 1000;
    long width = 0;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        width = std::strtol(columns, &end, 10);
        if (end == columns || *end != '\0') width = 0;
    }
    if (width <= 0) width = terminalColumns();
    if (width <= 0) width = 80;
    return static_cast<std::size_t>(width < narrowest ? narrowest
                                    : width > widest  ? widest
                                                      : width);
}

// How many characters the UTF-8 `text` holds, as a terminal gives each a column.
std::size_t charactersIn(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Where a wrapped line of help goes on: under the text after the first gap of two spaces or more
// within its first 40 columns (the description beside an option, a field, an exit code), under
// the arguments of a usage line, or at the line's own indent.
std::size_t hangingIndent(const std::string& line, std::size_t width) {
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string usage = "Usage: orvandel-cli ";
    if (line.compare(0, usage.size(), usage) == 0) return usage.size();
    const std::size_t gap = line.find("  ", indent);
    const std::size_t text = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    if (gap <= 40 && text != std::string::npos && text + 20 <= width) return text;
    return indent + 20 <= width ? indent : 0;
}

// `line` broken at spaces into lines of at most `width` characters (a word longer than that on a
// line of its own), each after the first indented as hangingIndent says. Spaces inside brackets
// ("[--wait SECONDS]") and double quotes (a value quoted whole) do not break.
std::string wrapped(const std::string& line, std::size_t width) {
    if (charactersIn(line) <= width) return line;
    const std::string indent(hangingIndent(line, width), ' ');
    std::string text, current;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t wordStart = line.find_first_not_of(' ', at);
        if (wordStart == std::string::npos) break;
        std::size_t end = wordStart;
        int depth = 0;
        bool quoted = false;
        for (; end < line.size() && (line[end] != ' ' || depth > 0 || quoted); ++end) {
            if (line[end] == '[' && line.find(']', end) != std::string::npos) ++depth;
            if (line[end] == ']' && depth > 0) --depth;
            if (line[end] == '"') quoted = !quoted && line.find('"', end + 1) != std::string::npos;
        }
        const std::string gap = line.substr(at, wordStart - at);
        const std::string word = line.substr(wordStart, end - wordStart);
        if (current.empty() || current == indent) {
            current += text.empty() ? gap + word : word;
        } else if (charactersIn(current) + gap.size() + charactersIn(word) <= width) {
            current += gap + word;
        } else {
            text += current + "\n";
            current = indent + word;
        }
        at = end;
    }
    return text + current;
}

// CLI11's help, without what the usage lines and the commands' list already say and without its
// placeholders, wrapped to the terminal's width (helpWidth).
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        const std::string help = CLI::Formatter::make_help(app, name, mode);
        const std::size_t width = helpWidth();
        std::string text;
        std::size_t start = 0;
        for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
            text += wrapped(help.substr(start, end - start), width) + "\n";
        return text + wrapped(help.substr(start), width);
    }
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

// A line of the footer's Environment: the variable, and what it does beside the others'.
std::string environmentLine(const std::string& variable, const char* what) {
    const std::size_t widest =
        std::max(std::strlen(codePageVariable), std::strlen(historySwitchVariable));
    return "  " + variable + std::string(widest + 2 - variable.size(), ' ') + what + "\n";
}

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
    text +=
        "\n" + describeFields() +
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
        "  orvandel-cli restore --at 2026-12-13T08:45:34.123+01:00 hero.sav\n"
        "  source <(orvandel-cli completion bash)\n"
        "\n"
        "History:\n"
        // A paragraph a line, which the help wraps to the terminal's width.
        "  Every save first notes the character it replaces, and the one it writes, in a "
        "history of its own, " +
        historyPlaceText +
        "; history lists it, its times in local time, and restore takes a save back. "
        "--no-history, or " +
        std::string(historySwitchVariable) +
        "=off, saves without it: such a save cannot be taken back.\n"
        "\n"
        "Environment:\n" +
        environmentLine(codePageVariable, "the code page of names when no --codepage is given") +
        environmentLine(historySwitchVariable, "off: saves keep no history") +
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
