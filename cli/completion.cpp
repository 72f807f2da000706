#include "cli/completion.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "cli/command_line_faults.h"
#include "cli/commands.h"
#include "cli/platform_edge.h"
#include "fields/record_fields.h"
#include "text/code_page.h"
#include "values/quoted_excerpt.h"

namespace {

// What the word in a place of the command line is, and so what is offered there. A script turns
// each into its shell's words, with the tables below.
enum class Offer {
    Nothing,    // a number of seconds, an entry of the history: nothing to offer
    Files,      // file names: saves
    Documents,  // file names: JSON documents
    Changes,    // set's arguments: file names, and NAME=VALUE once a save is given
    CodePages,  // the code pages that can be chosen
    Shells,     // the shells that completion writes for
};

const char* const shells[] = {"bash", "zsh", "fish", "powershell"};

// What the value `name` of an option or an argument stands for ("N", "JSON_FILE", "FILE...
// NAME=VALUE"), as the parser names it.
Offer offerFor(const std::string& name) {
    if (name.find("NAME=VALUE") != std::string::npos) return Offer::Changes;
    if (name.find("JSON_FILE") != std::string::npos) return Offer::Documents;
    if (name.find("FILE") != std::string::npos) return Offer::Files;
    if (name == "N") return Offer::CodePages;
    if (name == "SHELL") return Offer::Shells;
    return Offer::Nothing;
}

const char* offerWord(Offer offer) {
    switch (offer) {
        case Offer::Files:
        case Offer::Documents:
            return "files";
        case Offer::Changes:
            return "changes";
        case Offer::CodePages:
            return "codepages";
        case Offer::Shells:
            return "shells";
        case Offer::Nothing:
            break;
    }
    return "nothing";
}

struct OptionEntry {
    std::vector<std::string> names;  // "-h", "--help"
    std::string value;               // what its value stands for; empty for a flag
    std::string help;
};

// An argument of a command: what it takes, and how many of it (at most).
struct ArgumentEntry {
    Offer offer;
    long long most;
};

struct CommandEntry {
    std::string name, summary;
    std::vector<OptionEntry> options;  // its own, then the program's
    std::vector<ArgumentEntry> arguments;
};

struct ListEntry {
    std::vector<std::string> fields;  // the fields that take the list
    std::vector<std::string> values;  // its entries as set takes them alone: the level's titles
};

// Everything that a script offers, as the parser and the field table declare it.
struct Tables {
    std::vector<OptionEntry> programOptions;
    std::vector<CommandEntry> commands;
    std::vector<std::string> fields;
    std::vector<ListEntry> lists;
};

std::vector<OptionEntry> optionsOf(const CLI::App& app) {
    std::vector<OptionEntry> options;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional()) continue;
        OptionEntry entry;
        entry.names = spellingsOf(*option);
        if (option->get_expected_max() != 0) entry.value = option->get_type_name();
        entry.help = option->get_description();
        options.push_back(entry);
    }
    return options;
}

std::vector<std::string> listValues(const RecordField& field) {
    std::vector<std::string> values;
    StringList entry = field.entries;
    for (int i = 0; i < field.entryCount; ++i, entry = nextString(entry))
        values.push_back(field.list == ListKind::Level ? levelTitle(entry) : entry);
    return values;
}

Tables tablesOf(const CLI::App& app) {
    Tables tables;
    tables.programOptions = optionsOf(app);
    for (const CLI::App* command : app.get_subcommands(nullptr)) {
        CommandEntry entry{
            command->get_name(), command->get_description(), optionsOf(*command), {}};
        // The program's options fall through to every command; --help is the command's own.
        for (const OptionEntry& option : tables.programOptions)
            if (std::none_of(entry.options.begin(), entry.options.end(),
                             [&](const OptionEntry& own) { return own.names == option.names; }))
                entry.options.push_back(option);
        for (const CLI::Option* option : command->get_options())
            if (option->get_positional())
                entry.arguments.push_back(
                    {offerFor(option->get_name()), option->get_items_expected_max()});
        tables.commands.push_back(entry);
    }
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& field = recordField(id);
        tables.fields.push_back(field.cliName);
        if (field.kind != FieldKind::Choice) continue;
        std::vector<std::string> values = listValues(field);
        bool listed = false;
        for (ListEntry& list : tables.lists)
            if (list.values == values) {
                list.fields.push_back(field.cliName);
                listed = true;
            }
        if (!listed) tables.lists.push_back({{field.cliName}, values});
    }
    return tables;
}

std::string joined(const std::vector<std::string>& words, const char* between = " ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

std::vector<std::string> optionNames(const std::vector<OptionEntry>& options) {
    std::vector<std::string> names;
    for (const OptionEntry& option : options)
        names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

// Every option that takes a value, each name once, with what the value stands for.
std::vector<OptionEntry> valueOptions(const Tables& tables) {
    std::vector<OptionEntry> found;
    auto add = [&](const OptionEntry& option) {
        if (option.value.empty()) return;
        for (const OptionEntry& known : found)
            if (known.names == option.names) return;
        found.push_back(option);
    };
    for (const OptionEntry& option : tables.programOptions) add(option);
    for (const CommandEntry& command : tables.commands)
        for (const OptionEntry& option : command.options) add(option);
    return found;
}

std::vector<std::string> codePageNumbers() {
    std::vector<std::string> numbers;
    for (unsigned number : choosableCodePages) numbers.push_back(std::to_string(number));
    return numbers;
}

// `text` in single quotes for a POSIX shell or zsh.
std::string singleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `text` in single quotes for fish, whose quotes take \' and \\.
std::string fishQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// `text` with its spaces escaped, so that fish's -a takes it as one word.
std::string escapedSpaces(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == ' ' ? std::string("\\ ") : std::string(1, c);
    return escaped;
}

// The body of a shell function that tells, from the command ($1) and how many of its arguments
// come before the word completed ($2), what that word is: one line for each command, in the
// shell's own `case`. `sh` is "bash" or "zsh", whose `case` and arithmetic are alike, or "fish".
std::string argumentCases(const Tables& tables, const std::string& sh) {
    std::string text;
    for (const CommandEntry& command : tables.commands) {
        std::string body;
        long long before = 0;
        for (const ArgumentEntry& argument : command.arguments) {
            if (argument.offer == Offer::Nothing && argument.most >= (1LL << 29)) break;
            before += argument.most;
            bool unbounded = argument.most >= (1LL << 29);
            std::string test = sh == "fish" ? "test $argv[2] -lt " + std::to_string(before)
                                            : "(( $2 < " + std::to_string(before) + " ))";
            if (sh == "fish")
                body += std::string(body.empty() ? "if " : "else if ") +
                        (unbounded ? "true" : test) + "\n                echo " +
                        offerWord(argument.offer) + "\n            ";
            else
                body += std::string(body.empty() ? "if " : "elif ") + (unbounded ? "true" : test) +
                        "; then echo " + offerWord(argument.offer) + "; ";
            if (unbounded) break;
        }
        if (sh == "fish")
            text += "        case " + command.name + "\n" +
                    (body.empty() ? "" : "            " + body + "end\n");
        else
            text += "        " + command.name + ") " + (body.empty() ? "" : body + "fi ") + ";;\n";
    }
    return text;
}

// Shell functions shared by bash and zsh: what an option's value is, each command's options, what
// an argument is, and the fields' named values.
std::string posixTables(const Tables& tables) {
    std::string text = "_orvandel_cli_commands=" + singleQuoted(joined([&] {
                           std::vector<std::string> names;
                           for (const CommandEntry& command : tables.commands)
                               names.push_back(command.name);
                           return names;
                       }())) +
                       "\n";
    text += "_orvandel_cli_fields=" + singleQuoted(joined(tables.fields)) + "\n";
    text += "_orvandel_cli_codepages=" + singleQuoted(joined(codePageNumbers())) + "\n";
    text += "_orvandel_cli_shells=" +
            singleQuoted(joined(std::vector<std::string>(std::begin(shells), std::end(shells)))) +
            "\n\n";
    text +=
        "# What the value of option $1 is; nothing for an option that takes none.\n"
        "_orvandel_cli_value() {\n"
        "    case $1 in\n";
    for (const OptionEntry& option : valueOptions(tables))
        text += "        " + joined(option.names, "|") + ") echo " +
                offerWord(offerFor(option.value)) + " ;;\n";
    text +=
        "    esac\n"
        "}\n\n"
        "# The options of command $1 (none yet: the program's).\n"
        "_orvandel_cli_options() {\n"
        "    case $1 in\n"
        "        '') echo " +
        singleQuoted(joined(optionNames(tables.programOptions))) + " ;;\n";
    for (const CommandEntry& command : tables.commands)
        text += "        " + command.name + ") echo " +
                singleQuoted(joined(optionNames(command.options))) + " ;;\n";
    text +=
        "    esac\n"
        "}\n\n"
        "# What an argument of command $1 is after $2 others.\n"
        "_orvandel_cli_argument() {\n"
        "    case $1 in\n" +
        argumentCases(tables, "bash") +
        "    esac\n"
        "}\n\n"
        "# The named values of field $1, in any case.\n"
        "_orvandel_cli_list() {\n"
        "    case $1 in\n";
    for (const ListEntry& list : tables.lists) {
        std::string patterns;
        for (const std::string& field : list.fields) {
            // Any case, as set takes the name: [lL][eE][vV]...
            std::string pattern;
            for (char c : field)
                pattern += c >= 'a' && c <= 'z'
                               ? std::string("[") + c + static_cast<char>(c - 'a' + 'A') + "]"
                               : std::string(1, c);
            patterns += (patterns.empty() ? "" : "|") + pattern;
        }
        text += "        " + patterns + ") echo " + singleQuoted(joined(list.values)) + " ;;\n";
    }
    text +=
        "    esac\n"
        "}\n";
    return text;
}

const char* const header =
    "# orvandel-cli's completion for %s, as `orvandel-cli completion %s` prints it: made from the\n"
    "# program's own tables of commands, options, fields and values.\n";

std::string headerFor(const std::string& shell) {
    std::string text = header;
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, shell);
    return text;
}

// A function that reads the words before the one completed as the program reads them (the
// command, the options given, how many arguments) and tells what the word completed is. Shared by
// bash and zsh, whose syntax for this is the same: it reads `words`, whose `n`th is completed, and
// `cur`, that word; it sets, in its caller's variables, `kind`, `prefix` (what of `cur` comes
// before what is offered: "level=") and `candidates`, what may follow. `first` is the index of the
// first word after the program's name; `options`, the shell's options for the function.
std::string posixReading(const char* first, const char* options) {
    return std::string(
               "# What the word completed is, and what may be offered there.\n"
               "_orvandel_cli_read() {\n") +
           options +
           "    local word command= ended= arguments=0 i option\n"
           "    local -a given=()\n"
           "    for ((i = " +
           first +
           "; i < n; i++)); do\n"
           "        word=${words[i]}\n"
           "        if [[ -z $ended && $word == -- ]]; then\n"
           "            ended=1\n"
           "        elif [[ -z $ended && $word == -?* ]]; then\n"
           "            given+=(\"${word%%=*}\")\n"
           "            if [[ $word != *=* && -n $(_orvandel_cli_value \"$word\") ]]; then\n"
           "                ((i++))\n"
           "            fi\n"
           "        elif [[ -z $command ]]; then\n"
           "            command=$word\n"
           "        else\n"
           "            ((arguments++))\n"
           "        fi\n"
           "    done\n"
           "    if ((i > n)); then\n"
           "        kind=$(_orvandel_cli_value \"${words[n - 1]}\")\n"
           "    elif [[ -z $ended && $cur == -?*=* ]]; then\n"
           "        kind=$(_orvandel_cli_value \"${cur%%=*}\")\n"
           "        prefix=${cur%%=*}=\n"
           "        cur=${cur#*=}\n"
           "    elif [[ -z $ended && $cur == -* ]]; then\n"
           "        kind=options\n"
           "    elif [[ -z $command ]]; then\n"
           "        kind=commands\n"
           "    else\n"
           "        kind=$(_orvandel_cli_argument \"$command\" \"$arguments\")\n"
           "    fi\n"
           "    if [[ $kind == changes && $cur == *=* ]]; then\n"
           "        prefix=${cur%%=*}=\n"
           "        cur=${cur#*=}\n"
           "        kind=values\n"
           "    fi\n"
           "    case $kind in\n"
           "        commands) candidates=($_orvandel_cli_commands) ;;\n"
           "        codepages) candidates=($_orvandel_cli_codepages) ;;\n"
           "        shells) candidates=($_orvandel_cli_shells) ;;\n"
           "        values) candidates=($(_orvandel_cli_list \"${prefix%=}\")) ;;\n"
           "        options)\n"
           "            # Each option is taken once: those given are not offered again.\n"
           "            for option in $(_orvandel_cli_options \"$command\"); do\n"
           "                [[ \" ${given[*]} \" == *\" $option \"* ]] || "
           "candidates+=(\"$option\")\n"
           "            done\n"
           "            ;;\n"
           "        changes)\n"
           "            # A change follows a save.\n"
           "            if ((arguments > 0)); then\n"
           "                for word in $_orvandel_cli_fields; do candidates+=(\"$word=\"); done\n"
           "            fi\n"
           "            ;;\n"
           "    esac\n"
           "}\n";
}

std::string bashScript(const Tables& tables) {
    return headerFor("bash") + "\n" + posixTables(tables) + "\n" + posixReading("1", "") +
           "\n"
           "_orvandel_cli() {\n"
           "    # Bash splits a word at \"=\" (COMP_WORDBREAKS): level=Hero comes as level, =, "
           "Hero.\n"
           "    # The program's words are put back together, the last one being completed.\n"
           "    local -a words=()\n"
           "    local n=-1 glued= j\n"
           "    for ((j = 0; j <= COMP_CWORD; j++)); do\n"
           "        if [[ ${COMP_WORDS[j]} == = ]] && ((n >= 1)); then\n"
           "            words[n]+==\n"
           "            glued=1\n"
           "        elif [[ -n $glued ]]; then\n"
           "            words[n]+=${COMP_WORDS[j]}\n"
           "            glued=\n"
           "        else\n"
           "            words[++n]=${COMP_WORDS[j]}\n"
           "        fi\n"
           "    done\n"
           "    local cur=${words[n]} whole=${words[n]} kind= prefix=\n"
           "    local -a candidates=()\n"
           "    _orvandel_cli_read\n"
           "    COMPREPLY=()\n"
           "    local candidate\n"
           "    for candidate in \"${candidates[@]}\"; do\n"
           "        [[ $candidate == \"$cur\"* ]] && COMPREPLY+=(\"$prefix$candidate\")\n"
           "    done\n"
           "    if [[ $kind == files || $kind == changes ]]; then\n"
           "        local file\n"
           "        while IFS= read -r file; do COMPREPLY+=(\"$prefix$file\"); done < <(compgen -f "
           "-- "
           "\"$cur\")\n"
           "        compopt -o filenames 2>/dev/null\n"
           "    fi\n"
           "    # Readline replaces only what follows the last \"=\" (a word break) of the word.\n"
           "    local typed=${COMP_WORDS[COMP_CWORD]}\n"
           "    [[ $typed == = ]] && typed=\n"
           "    local kept=$((${#whole} - ${#typed})) k\n"
           "    for k in \"${!COMPREPLY[@]}\"; do\n"
           "        [[ ${COMPREPLY[k]} == *= ]] && compopt -o nospace 2>/dev/null\n"
           "        COMPREPLY[k]=${COMPREPLY[k]:kept}\n"
           "    done\n"
           "}\n"
           "complete -F _orvandel_cli orvandel-cli\n";
}

std::string zshScript(const Tables& tables) {
    std::string commands;
    for (const CommandEntry& command : tables.commands) {
        std::string summary;
        for (char c : command.summary) summary += c == ':' ? std::string("\\:") : std::string(1, c);
        commands += "        " + singleQuoted(command.name + ":" + summary) + "\n";
    }
    // The reading splits the lists' words as bash does; the completion system's own functions
    // run with zsh's options.
    return "#compdef orvandel-cli\n" + headerFor("zsh") + "\n" + posixTables(tables) + "\n" +
           posixReading("2", "    setopt localoptions shwordsplit\n") +
           "\n"
           "_orvandel_cli() {\n"
           "    local n=$CURRENT cur=${words[CURRENT]} kind= prefix=\n"
           "    local -a candidates=()\n"
           "    _orvandel_cli_read\n"
           "    case $kind in\n"
           "        commands)\n"
           "            local -a described=(\n" +
           commands +
           "            )\n"
           "            _describe -t commands command described\n"
           "            ;;\n"
           "        files) _files ;;\n"
           "        changes)\n"
           "            compadd -S '' -- \"${candidates[@]}\"\n"
           "            _files\n"
           "            ;;\n"
           "        *)\n"
           "            [[ -n $prefix ]] && compset -P '*='\n"
           "            compadd -- \"${candidates[@]}\"\n"
           "            ;;\n"
           "    esac\n"
           "}\n"
           "\n"
           "if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then\n"
           "    _orvandel_cli \"$@\"\n"
           "else\n"
           "    compdef _orvandel_cli orvandel-cli\n"
           "fi\n";
}

std::string fishScript(const Tables& tables) {
    std::string valueOptionNames;
    for (const OptionEntry& option : valueOptions(tables))
        for (const std::string& name : option.names) valueOptionNames += " " + name;
    std::string text =
        headerFor("fish") +
        "\n"
        "# The command given, and how many of its arguments come before the word completed.\n"
        "function __orvandel_cli_reading\n"
        "    set -l words (commandline -opc)\n"
        "    set -l command\n"
        "    set -l arguments 0\n"
        "    set -l ended\n"
        "    set -l skip\n"
        "    for word in $words[2..-1]\n"
        "        if set -q skip[1]\n"
        "            set -e skip\n"
        "        else if test -z \"$ended\" -a \"$word\" = --\n"
        "            set ended 1\n"
        "        else if test -z \"$ended\"; and string match -qr -- '^-.' $word\n"
        "            contains -- $word" +
        valueOptionNames +
        "; and set skip 1\n"
        "        else if test -z \"$command\"\n"
        "            set command $word\n"
        "        else\n"
        "            set arguments (math $arguments + 1)\n"
        "        end\n"
        "    end\n"
        "    echo $command\n"
        "    echo $arguments\n"
        "end\n"
        "\n"
        "# What an argument of command $argv[1] is after $argv[2] others.\n"
        "function __orvandel_cli_argument\n"
        "    switch $argv[1]\n" +
        argumentCases(tables, "fish") +
        "    end\n"
        "end\n"
        "\n"
        "# Whether the word completed is an argument of the kind $argv[1] (none: a command).\n"
        "function __orvandel_cli_at\n"
        "    set -l reading (__orvandel_cli_reading)\n"
        "    if test -z \"$reading[1]\"\n"
        "        test (count $argv) -eq 0\n"
        "    else\n"
        "        set -l kind (__orvandel_cli_argument $reading)\n"
        "        test (count $argv) -eq 1; and test \"$kind\" = \"$argv[1]\"\n"
        "    end\n"
        "end\n"
        "\n"
        "# Whether the command given is one of $argv.\n"
        "function __orvandel_cli_in\n"
        "    contains -- (__orvandel_cli_reading)[1] $argv\n"
        "end\n"
        "\n"
        "# The named values of field $argv[1], in any case.\n"
        "function __orvandel_cli_list\n"
        "    switch (string lower -- $argv[1])\n";
    for (const ListEntry& list : tables.lists)
        text += "        case " + joined(list.fields) + "\n            printf '%s\\n' " +
                joined(list.values) + "\n";
    text +=
        "    end\n"
        "end\n"
        "\n"
        "# set's changes: NAME= once a save is given, and a field's named values after its "
        "=.\n"
        "function __orvandel_cli_changes\n"
        "    set -l word (commandline -ct)\n"
        "    if string match -q -- '*=*' $word\n"
        "        set -l name (string split -m1 = -- $word)[1]\n"
        "        for value in (__orvandel_cli_list $name)\n"
        "            echo $name=$value\n"
        "        end\n"
        "    else if test (__orvandel_cli_reading)[2] -gt 0\n"
        "        printf '%s=\\n' " +
        joined(tables.fields) +
        "\n"
        "    end\n"
        "end\n"
        "\n"
        "complete -c orvandel-cli -f\n";
    for (const CommandEntry& command : tables.commands)
        text += "complete -c orvandel-cli -n __orvandel_cli_at -a " + command.name + " -d " +
                fishQuoted(command.summary) + "\n";
    auto optionLine = [&](const OptionEntry& option, const std::string& condition) {
        std::string line = "complete -c orvandel-cli";
        if (!condition.empty()) line += " -n " + fishQuoted(condition);
        for (const std::string& name : option.names)
            line += (name.size() == 2 ? " -s " + name.substr(1) : " -l " + name.substr(2));
        switch (offerFor(option.value)) {
            case Offer::CodePages: {
                std::string pages;
                for (std::size_t i = 0; i < codePageCount; ++i)
                    pages += (i ? " " : "") + std::to_string(choosableCodePages[i]) + "\\t" +
                             escapedSpaces(choosableCodePageScripts[i]);
                line += " -x -a " + fishQuoted(pages);
                break;
            }
            case Offer::Files:
            case Offer::Documents:
                line += " -r -F";
                break;
            default:
                if (!option.value.empty()) line += " -x";
        }
        return line + " -d " + fishQuoted(option.help) + "\n";
    };
    for (const OptionEntry& option : tables.programOptions) text += optionLine(option, "");
    // A command's own options, each with the commands that take it.
    std::vector<std::string> done;
    for (const CommandEntry& command : tables.commands)
        for (const OptionEntry& option : command.options) {
            const std::string name = joined(option.names);
            if (std::find(done.begin(), done.end(), name) != done.end()) continue;
            bool program = false;
            for (const OptionEntry& own : tables.programOptions)
                program |= own.names == option.names;
            if (program) continue;
            done.push_back(name);
            std::string takers;
            for (const CommandEntry& other : tables.commands)
                for (const OptionEntry& its : other.options)
                    if (its.names == option.names && its.help == option.help)
                        takers += " " + other.name;
            text += optionLine(option, "__orvandel_cli_in" + takers);
        }
    text +=
        "complete -c orvandel-cli -n '__orvandel_cli_at files' -F\n"
        "complete -c orvandel-cli -n '__orvandel_cli_at changes' -a '(__orvandel_cli_changes)'\n"
        // After NAME= only the field's values: fish would offer files after "=" too.
        "complete -c orvandel-cli -n '__orvandel_cli_at changes; and not string match -q -- "
        "\"*=*\" (commandline -ct)' -F\n"
        "complete -c orvandel-cli -n '__orvandel_cli_at shells' -a " +
        fishQuoted(joined(std::vector<std::string>(std::begin(shells), std::end(shells)))) + "\n";
    return text;
}

// `text` in single quotes for PowerShell, which takes a quote doubled. Its typographic single
// quotes (U+2018 to U+201B) end a string too, and are doubled alike.
std::string powershellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool typographic = text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
                           static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
                           static_cast<unsigned char>(text[i + 2]) <= 0x9B;
        if (typographic) {
            quoted += text.substr(i, 3) + text.substr(i, 3);
            i += 2;
        } else {
            quoted += text[i];
            if (text[i] == '\'') quoted += '\'';
        }
    }
    return quoted + "'";
}

std::string powershellList(const std::vector<std::string>& words) {
    std::vector<std::string> quoted;
    for (const std::string& word : words) quoted.push_back(powershellQuoted(word));
    return "@(" + joined(quoted, ", ") + ")";
}

// The lines of a PowerShell hash literal, `indent` before each: a key that is there already, in
// any case, is left out, since PowerShell refuses a literal that holds one twice.
class PowershellHash {
  public:
    explicit PowershellHash(std::string indent) : indent_(std::move(indent)) {}
    void add(const std::string& key, const std::string& value) {
        std::string folded = lowered(key);
        if (std::find(keys_.begin(), keys_.end(), folded) != keys_.end()) return;
        keys_.push_back(folded);
        text_ += indent_ + powershellQuoted(key) + " = " + value + "\n";
    }
    const std::string& text() const { return text_; }

  private:
    static std::string lowered(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    std::string indent_, text_;
    std::vector<std::string> keys_;
};

// What PowerShell's script calls a kind of word: as the other shells' scripts do, but for saves
// and documents, which it tells apart by their extensions.
const char* powershellKind(Offer offer) {
    if (offer == Offer::Files) return "saves";
    if (offer == Offer::Documents) return "documents";
    return offerWord(offer);
}

// The cases of a `switch` on the command, each telling what its argument after $count others
// is; $given holds the options given. A command that takes a document by an option (import
// --from JSON_FILE) takes it as its second argument when that option is not given.
std::string powershellArgumentCases(const Tables& tables) {
    std::string text;
    for (const CommandEntry& command : tables.commands) {
        std::vector<std::string> documentOption;
        for (const OptionEntry& option : command.options)
            if (offerFor(option.value) == Offer::Documents) documentOption = option.names;
        std::vector<std::pair<std::string, std::string>> branches;  // condition ("": else), kind
        long long before = 0;
        for (const ArgumentEntry& argument : command.arguments) {
            bool unbounded = argument.most >= (1LL << 29);
            if (argument.offer == Offer::Nothing && unbounded) break;
            const std::string kind = powershellKind(argument.offer);
            if (argument.offer == Offer::Files && !documentOption.empty() &&
                (unbounded || argument.most > 1)) {
                branches.push_back({"$count -lt " + std::to_string(before + 1), kind});
                std::string given;
                for (const std::string& name : documentOption)
                    given += (given.empty() ? "" : " -or ") + std::string("$given -contains ") +
                             powershellQuoted(name);
                branches.push_back({given, kind});
                branches.push_back(
                    {unbounded ? "" : "$count -lt " + std::to_string(before + argument.most),
                     "documents"});
            } else {
                branches.push_back(
                    {unbounded ? "" : "$count -lt " + std::to_string(before + argument.most),
                     kind});
            }
            if (unbounded) break;
            before += argument.most;
        }
        std::string body;
        for (const auto& branch : branches) {
            if (branch.first.empty() && body.empty()) {
                body = powershellQuoted(branch.second);  // whatever $count is
                break;
            }
            body += branch.first.empty()
                        ? " else"
                        : std::string(body.empty() ? "if" : " elseif") + " (" + branch.first + ")";
            body += " { " + powershellQuoted(branch.second) + " }";
            if (branch.first.empty()) break;
        }
        text += "            " + powershellQuoted(command.name) + " { " + body +
                (body.empty() ? "}" : " }") + "\n";
    }
    return text;
}

std::string powershellScript(const Tables& tables) {
    PowershellHash commands("        "), options("        "), optionHelp("        "),
        values("        "), lists("        "), codePages("        ");
    for (const CommandEntry& command : tables.commands)
        commands.add(command.name, powershellQuoted(command.summary));
    options.add("", powershellList(optionNames(tables.programOptions)));
    for (const CommandEntry& command : tables.commands) {
        options.add(command.name, powershellList(optionNames(command.options)));
        for (const OptionEntry& option : command.options)
            for (const std::string& name : option.names)
                optionHelp.add(name, powershellQuoted(option.help));
    }
    for (const OptionEntry& option : tables.programOptions)
        for (const std::string& name : option.names)
            optionHelp.add(name, powershellQuoted(option.help));
    for (const OptionEntry& option : valueOptions(tables))
        for (const std::string& name : option.names)
            values.add(name, powershellQuoted(powershellKind(offerFor(option.value))));
    for (const ListEntry& list : tables.lists)
        for (const std::string& field : list.fields) lists.add(field, powershellList(list.values));
    for (std::size_t i = 0; i < codePageCount; ++i)
        codePages.add(std::to_string(choosableCodePages[i]),
                      powershellQuoted(choosableCodePageScripts[i]));
    return headerFor("powershell") +
           "# In $PROFILE, this line loads it in every session:\n"
           "#   orvandel-cli completion powershell | Out-String | Invoke-Expression\n"
           "\n"
           "Register-ArgumentCompleter -Native -CommandName 'orvandel-cli', 'orvandel-cli.exe' "
           "-ScriptBlock {\n"
           "    param($wordToComplete, $commandAst, $cursorPosition)\n"
           "\n"
           "    # The commands, with what each does.\n"
           "    $commands = [ordered]@{\n" +
           commands.text() +
           "    }\n"
           "    # The options of each command; '': the program's, before a command.\n"
           "    $options = @{\n" +
           options.text() +
           "    }\n"
           "    $optionHelp = @{\n" +
           optionHelp.text() +
           "    }\n"
           "    # What the value of each option that takes one is.\n"
           "    $values = @{\n" +
           values.text() +
           "    }\n"
           "    $fields = " +
           powershellList(tables.fields) +
           "\n"
           "    # The named values of the fields that take a list, a field's name in any case.\n"
           "    $lists = @{\n" +
           lists.text() +
           "    }\n"
           "    $codePages = [ordered]@{\n" +
           codePages.text() +
           "    }\n"
           "    $shells = " +
           powershellList(std::vector<std::string>(std::begin(shells), std::end(shells))) +
           "\n"
           "    # The names of each kind of file. Folders are offered too, and every file where "
           "no\n"
           "    # file has such a name.\n"
           "    $patterns = @{ 'saves' = @('*.sav'); 'documents' = @('*.json') }\n"
           "\n"
           "    # What an argument of $command is after $count others, with the options $given.\n"
           "    $argumentKind = {\n"
           "        param($command, $count, $given)\n"
           "        switch -CaseSensitive ($command) {\n" +
           powershellArgumentCases(tables) +
           "        }\n"
           "    }\n"
           "\n"
           "    # The words before the one completed, read as the program reads them.\n"
           "    $words = @($commandAst.CommandElements |\n"
           "        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |\n"
           "        ForEach-Object { $_.Extent.Text })\n"
           "    $command = ''\n"
           "    $count = 0\n"
           "    $ended = $false\n"
           "    $pending = ''\n"
           "    $given = @()\n"
           "    for ($i = 1; $i -lt $words.Count; $i++) {\n"
           "        $word = $words[$i]\n"
           "        if (-not $ended -and $word -eq '--') {\n"
           "            $ended = $true\n"
           "        } elseif (-not $ended -and $word -match '^-.') {\n"
           "            $given += ($word -split '=', 2)[0]\n"
           "            if ($word -notmatch '=' -and $values.ContainsKey($word)) {\n"
           "                # Its value follows; the word completed when none does.\n"
           "                if ($i + 1 -lt $words.Count) { $i++ } else { $pending = $word }\n"
           "            }\n"
           "        } elseif ($command -eq '') {\n"
           "            $command = $word\n"
           "        } else {\n"
           "            $count++\n"
           "        }\n"
           "    }\n"
           "\n"
           "    # What the word completed is, and what of it comes before what is offered.\n"
           "    $cur = [string]$wordToComplete\n"
           "    $prefix = ''\n"
           "    if ($pending -ne '') {\n"
           "        $kind = $values[$pending]\n"
           "    } elseif (-not $ended -and $cur -match '^(-[^=]+)=(.*)$') {\n"
           "        $kind = $values[$Matches[1]]\n"
           "        $prefix = $Matches[1] + '='\n"
           "        $cur = $Matches[2]\n"
           "    } elseif (-not $ended -and $cur.StartsWith('-')) {\n"
           "        $kind = 'options'\n"
           "    } elseif ($command -eq '') {\n"
           "        $kind = 'commands'\n"
           "    } else {\n"
           "        $kind = & $argumentKind $command $count $given\n"
           "    }\n"
           "    if ($kind -eq 'changes' -and $cur -match '^([^=]*)=(.*)$') {\n"
           "        $prefix = $Matches[1] + '='\n"
           "        $cur = $Matches[2]\n"
           "        $kind = 'values'\n"
           "    }\n"
           "\n"
           "    # The candidates that begin with the word, in any case; $help: what each is.\n"
           "    $offer = {\n"
           "        param($candidates, $type, $help)\n"
           "        foreach ($candidate in $candidates) {\n"
           "            if (([string]$candidate).StartsWith($cur, "
           "[StringComparison]::OrdinalIgnoreCase)) {\n"
           "                $tip = [string]$candidate\n"
           "                if ($help -and $help[$candidate]) { $tip = $help[$candidate] }\n"
           "                New-Object System.Management.Automation.CompletionResult -ArgumentList "
           "($prefix + $candidate), $candidate, $type, $tip\n"
           "            }\n"
           "        }\n"
           "    }\n"
           "    # The files and folders that begin with the word, as PowerShell completes them.\n"
           "    $files = {\n"
           "        param($kind)\n"
           "        $found = @([System.Management.Automation.CompletionCompleters]::"
           "CompleteFilename($cur))\n"
           "        $wanted = @($found | Where-Object {\n"
           "            $item = $_\n"
           "            $item.ResultType -eq 'ProviderContainer' -or\n"
           "                @($patterns[$kind] | Where-Object { $item.ListItemText -like $_ "
           "}).Count "
           "-gt 0\n"
           "        })\n"
           "        if (@($wanted | Where-Object { $_.ResultType -ne 'ProviderContainer' }).Count "
           "-eq 0) {\n"
           "            $wanted = $found\n"
           "        }\n"
           "        foreach ($item in $wanted) {\n"
           "            New-Object System.Management.Automation.CompletionResult -ArgumentList "
           "($prefix + $item.CompletionText), $item.ListItemText, $item.ResultType, "
           "$item.ToolTip\n"
           "        }\n"
           "    }\n"
           "\n"
           "    switch ($kind) {\n"
           "        'commands' { & $offer $commands.Keys 'ParameterValue' $commands }\n"
           "        'options' {\n"
           "            # Each option is taken once: those given are not offered again.\n"
           "            $left = @($options[$command] | Where-Object { $given -notcontains $_ })\n"
           "            & $offer $left 'ParameterName' $optionHelp\n"
           "        }\n"
           "        'codepages' { & $offer $codePages.Keys 'ParameterValue' $codePages }\n"
           "        'shells' { & $offer $shells 'ParameterValue' $null }\n"
           "        'values' { & $offer $lists[$prefix.TrimEnd('=')] 'ParameterValue' $null }\n"
           "        'saves' { & $files 'saves' }\n"
           "        'documents' { & $files 'documents' }\n"
           "        'changes' {\n"
           "            # A change follows a save.\n"
           "            if ($count -gt 0) {\n"
           "                & $offer @($fields | ForEach-Object { $_ + '=' }) 'ParameterValue' "
           "$null\n"
           "            }\n"
           "            & $files 'saves'\n"
           "        }\n"
           "    }\n"
           "}\n";
}

}  // namespace

std::string completionScript(const CLI::App& app, const std::string& shell) {
    const Tables tables = tablesOf(app);
    if (shell == "bash") return bashScript(tables);
    if (shell == "zsh") return zshScript(tables);
    if (shell == "fish") return fishScript(tables);
    if (shell == "powershell") return powershellScript(tables);
    return "";
}

int runCompletion(const CLI::App& app, const std::string& shell) {
    const std::string script = completionScript(app, shell);
    if (script.empty()) {
        reportError("completion: " + quotedExcerpt(shell) +
                    " is not a shell that orvandel-cli completes in; give bash, zsh, fish or "
                    "powershell");
        return ExitUsage;
    }
    // A script for bash on Windows (Git Bash) fails on a CR at a line's end.
    standardOutputInBinary();
    std::cout << script;
    return ExitSuccess;
}
