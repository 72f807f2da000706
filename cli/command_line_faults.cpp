#include "cli/command_line_faults.h"

#include <algorithm>
#include <vector>

#include "cli/help_text.h"
#include "values/quoted_excerpt.h"
#include "values/suggestion.h"

namespace {

// The options taken where `command` is the command given (nullptr: none yet): the program's,
// which fall through to every command, then the command's own. A name that both declare (--help)
// is listed once, so that a suggestion is never tied with itself.
std::vector<const CLI::Option*> optionsOf(const CLI::App& app, const CLI::App* command) {
    std::vector<const CLI::Option*> options;
    for (const CLI::App* owner : {command, &app})
        if (owner)
            for (const CLI::Option* option : owner->get_options())
                if (option->nonpositional()) options.push_back(option);
    return options;
}

// Every name of `options`, each once, as the command line spells it ("-h", "--help").
std::vector<std::string> namesOf(const std::vector<const CLI::Option*>& options) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const CLI::Option* option : options)
        for (const std::string& name : spellingsOf(*option)) add(name);
    return names;
}

// The option that `name` ("--wait", "-h") names among `options`, the command's own first.
const CLI::Option* optionNamed(const std::vector<const CLI::Option*>& options,
                               const std::string& name) {
    for (const CLI::Option* option : options) {
        const std::vector<std::string> spellings = spellingsOf(*option);
        if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) return option;
    }
    return nullptr;
}

// A word of the command line as a message quotes it: cut as values are (quotedExcerpt), so that
// a message stays a line, but in the single quotes of the messages about options and commands,
// with the "..." of a cut word inside them.
std::string quotedWord(const std::string& word) {
    std::string excerpt = quotedExcerpt(word);  // "word", or "wo"... when cut
    bool cut = excerpt.back() != '"';
    std::string inside = excerpt.substr(1, excerpt.size() - (cut ? 5 : 2));
    return "'" + inside + (cut ? "...'" : "'");
}

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands(nullptr))
        names.push_back(command->get_name());
    return names;
}

// How many arguments `command` takes at most, and needs at least.
int mostArguments(const CLI::App& command) {
    long long most = 0;
    for (const CLI::Option* option : command.get_options())
        if (option->get_positional()) most += option->get_items_expected_max();
    return static_cast<int>(std::min<long long>(most, 1 << 30));
}

// The first argument that `command` needs and was not given, or nullptr.
const CLI::Option* missingArgument(const CLI::App& command, int given) {
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        if (option->get_required() && given < option->get_items_expected_min()) return option;
        given -= std::min(given, option->get_items_expected_max());
    }
    return nullptr;
}

// The command's forms, as its usage line gives them.
std::string formsOf(const CLI::App& command) {
    for (const CommandHelp* help : commandHelp)
        if (command.get_name() == help->name) return std::string("orvandel-cli ") + help->forms;
    return "orvandel-cli " + command.get_name();
}

}  // namespace

std::string commandLineFault(const CLI::App& app, int argc, char** argv) {
    const CLI::App* command = nullptr;
    std::vector<std::string> given;  // the options given, by their names in messages
    int arguments = 0;               // the command's
    std::string tooMany;             // the first argument past what the command takes
    bool optionsEnded = false, helpAsked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string where = command ? command->get_name() + ": " : std::string();
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            const std::string name = word.substr(0, word.find('='));
            const bool valueAttached = name.size() != word.size();
            const std::vector<const CLI::Option*> options = optionsOf(app, command);
            const CLI::Option* option = optionNamed(options, name);
            if (!option)
                return where + "unknown option " + quotedWord(name) +
                       didYouMean(name, namesOf(options), "'");
            const std::string named = option->get_name();  // --help for -h too
            if (std::find(given.begin(), given.end(), named) != given.end())
                return named + " is given more than once";
            given.push_back(named);
            helpAsked |= named == "--help" || named == "--version";
            if (option->get_expected_max() == 0) {
                if (valueAttached)
                    return where + named + " takes no value (" + quotedWord(word) + ")";
            } else if (valueAttached ? word.size() == name.size() + 1 : i + 1 == argc) {
                return where + named + " needs a value (" + option->get_type_name() + ")";
            } else if (!valueAttached) {
                ++i;  // its value, whatever it looks like
            }
            continue;
        }
        if (!command && optionsEnded) return "a command is required: " + commandList(app);
        if (!command) {
            for (const CLI::App* known : app.get_subcommands(nullptr))
                if (word == known->get_name()) command = known;
            if (!command)
                return "unknown command " + quotedWord(word) +
                       didYouMean(word, commandNames(app), "'");
            continue;
        }
        if (++arguments > mostArguments(*command) && tooMany.empty())
            tooMany = command->get_name() + ": " + quotedWord(word) + " is more than " +
                      command->get_name() + " takes: " + formsOf(*command);
    }
    if (helpAsked) return "";
    if (!command) return "a command is required: " + commandList(app);
    if (!tooMany.empty()) return tooMany;
    if (const CLI::Option* missing = missingArgument(*command, arguments))
        return command->get_name() + ": " + missing->get_name() + " is required";
    return "";
}

std::vector<std::string> spellingsOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

std::string commandList(const CLI::App& app) {
    const std::vector<std::string> names = commandNames(app);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}
