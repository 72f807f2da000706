#include "cli/unknown_words.h"

#include <algorithm>
#include <vector>

#include "values/quoted_excerpt.h"
#include "values/suggestion.h"

namespace {

// The options taken where `command` is the command given (nullptr: none yet): the program's,
// which fall through to every command, then the command's own. A name that both declare (--help)
// is listed once, so that a suggestion is never tied with itself.
std::vector<const CLI::Option*> optionsOf(const CLI::App& app, const CLI::App* command) {
    std::vector<const CLI::Option*> options;
    for (const CLI::App* owner : {&app, command})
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
    for (const CLI::Option* option : options) {
        for (const std::string& name : option->get_snames()) add("-" + name);
        for (const std::string& name : option->get_lnames()) add("--" + name);
    }
    return names;
}

bool takesValue(const std::vector<const CLI::Option*>& options, const std::string& name) {
    for (const CLI::Option* option : options)
        if (option->check_name(name)) return option->get_type_size() != 0;
    return false;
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

}  // namespace

std::string firstUnknownWord(const CLI::App& app, int argc, char** argv) {
    const CLI::App* command = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") break;  // the rest are arguments, whatever they look like
        if (argument.size() > 1 && argument[0] == '-') {
            std::string name = argument.substr(0, argument.find('='));
            std::vector<const CLI::Option*> options = optionsOf(app, command);
            std::vector<std::string> known = namesOf(options);
            if (std::find(known.begin(), known.end(), name) == known.end())
                return (command ? command->get_name() + ": " : std::string()) + "unknown option " +
                       quotedWord(name) + didYouMean(name, known, "'");
            if (takesValue(options, name) && name == argument) ++i;
            continue;
        }
        if (command) continue;
        for (const CLI::App* known : app.get_subcommands(nullptr))
            if (argument == known->get_name()) command = known;
        if (!command)
            return "unknown command " + quotedWord(argument) +
                   didYouMean(argument, commandNames(app), "'");
    }
    return "";
}

std::string commandList(const CLI::App& app) {
    const std::vector<std::string> names = commandNames(app);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}
