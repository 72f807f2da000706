// The completion scripts that `orvandel-cli completion SHELL` prints, run in their shells: bash's
// function driven as bash drives it (COMP_WORDS, COMP_CWORD), fish's through `complete -C`, and
// zsh's with the completion system's calls stood in for; and what they offer is taken by the
// program. PowerShell is not to be had here: its script's tables are read and held against what
// bash offers, and its brackets and quotes checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/cli_runner.h"
#include "tests/fixtures/save_fixture.h"
#include "values/field_values.h"

namespace {

using Words = std::vector<std::string>;

Words linesOf(const std::string& text) {
    Words lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool offers(const Words& offered, const std::string& word) {
    return std::find(offered.begin(), offered.end(), word) != offered.end();
}

std::string shown(const Words& words) {
    std::string text;
    for (const std::string& word : words) text += "[" + word + "]";
    return text;
}

const Words commands = {"show", "set", "export", "import", "history", "restore", "completion"};
const Words levelTitles = {"Wayfarer", "Freebooter", "Campaigner", "Partisan",
                           "Keeper",   "Sentinel",   "Gallant",    "Cavalier",
                           "Warder",   "Hero",       "Champion",   "Vanquisher"};
const Words magicRanks = {"Initiate",     "Neophyte", "Novice", "Average", "Skilled",
                          "Accomplished", "Adept",    "Sage",   "Maren",   "Master"};
const Words codePages = {"874",  "1250", "1251", "1252", "1253",
                         "1254", "1255", "1256", "1257", "1258"};

// Where `shell` is on PATH; empty when it is not installed.
std::string shellPath(const char* shell) {
    CliRun run = runCli("/bin/sh", {"-c", std::string("command -v ") + shell});
    return run.exitCode == 0 ? run.out.substr(0, run.out.find('\n')) : "";
}

// A folder holding two saves and a folder, where the shells complete, and the scripts.
class CliCompletion : public testing::Test {
  protected:
    void SetUp() override {
        saves.put("hero.sav", makeSave(demoRecord(), demoSaveLength));
        saves.put("other.sav", makeSave(demoRecord(), demoSaveLength));
        ASSERT_EQ(mkdir(saves.file("old").c_str(), 0755), 0);
        for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
            CliRun run = runCli(ORVANDEL_CLI, {"completion", shell});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            ASSERT_EQ(run.err, "");
            scripts.put(shell, Bytes(run.out.begin(), run.out.end()));
        }
    }

    // Runs `program` with `arguments` in the folder of saves.
    CliRun inSaves(const char* program, const Words& arguments) {
        return runCli(program, arguments, "", "", [this] {
            if (chdir(saves.path.c_str()) != 0) _exit(99);
        });
    }

    // What bash's function puts in COMPREPLY for the words, the last one being completed, as
    // bash splits them (with "=" a word break unless `breaks` says otherwise).
    Words bash(const Words& words, const std::string& breaks = "") {
        std::string script = "source " + scripts.file("bash") + "\n";
        if (!breaks.empty()) script += "COMP_WORDBREAKS='" + breaks + "'\n";
        script += "COMP_WORDS=(";
        for (const std::string& word : words) script += " '" + word + "'";
        script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                  "\n_orvandel_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        CliRun run = inSaves("/bin/bash", {"--norc", "--noprofile", "-c", script});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Words offered = linesOf(run.out);
        offered.erase(std::remove(offered.begin(), offered.end(), ""), offered.end());
        return offered;
    }

    // What fish offers for the command line `line`, without the descriptions.
    Words fish(const std::string& line) {
        CliRun run = inSaves(shellPath("fish").c_str(),
                             {"--no-config", "-c",
                              "source " + scripts.file("fish") + "; complete -C '" + line + "'"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Words offered;
        for (const std::string& candidate : linesOf(run.out))
            offered.push_back(candidate.substr(0, candidate.find('\t')));
        return offered;
    }

    // What zsh's function hands the completion system for `words` (the last one completed): a
    // line for each call, "compadd WORDS", "compset -P *=", "files" or "describe COMMANDS".
    Words zsh(const Words& words) {
        std::string script =
            "compadd() { while [[ $1 == -* && $1 != -- ]]; do [[ $1 == -[SP] ]] && shift; shift; "
            "done; [[ $1 == -- ]] && shift; print -r -- \"compadd $*\"; }\n"
            "_files() { print files; }\n"
            "_describe() { local -a d; d=(\"${(@P)4}\"); print -r -- \"describe "
            "${(j: :)${d[@]%%:*}}\"; }\n"
            "compset() { print -r -- \"compset $*\"; }\n"
            "compdef() { }\n"
            "source " +
            scripts.file("zsh") + "\nwords=(";
        for (const std::string& word : words) script += " '" + word + "'";
        script += ")\nCURRENT=" + std::to_string(words.size()) + "\n_orvandel_cli\n";
        CliRun run = inSaves(shellPath("zsh").c_str(), {"-f", "-c", script});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return linesOf(run.out);
    }

    TempDirectory saves, scripts;
};

TEST_F(CliCompletion, BashRegistersItsFunctionForTheProgram) {
    CliRun run =
        runCli("/bin/bash", {"--norc", "--noprofile", "-c",
                             "source " + scripts.file("bash") + "; complete -p orvandel-cli"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "complete -F _orvandel_cli orvandel-cli\n");
}

TEST_F(CliCompletion, BashOffersCommandsFirstThenOptionsFieldsAndTheirValues) {
    const std::string cli = "orvandel-cli";
    EXPECT_EQ(bash({cli, ""}), commands);
    EXPECT_EQ(bash({cli, "--codepage", "1251", "s"}), (Words{"show", "set"}));
    EXPECT_EQ(bash({cli, "--codepage", ""}), codePages);
    EXPECT_EQ(bash({cli, "--codepage", "=", "125"}), Words(codePages.begin() + 1, codePages.end()));
    EXPECT_EQ(bash({cli, "completion", ""}), (Words{"bash", "zsh", "fish", "powershell"}));
    // restore --at takes an entry's time, which no file names; the save follows it.
    EXPECT_EQ(bash({cli, "restore", "--at", ""}), Words{});
    EXPECT_TRUE(offers(bash({cli, "restore", "--at", "2026-12-13T07:45:34.123Z", ""}), "hero.sav"));
    // Each option once: one given is not offered again.
    EXPECT_EQ(bash({cli, "show", "--json", "-"}),
              (Words{"-h", "--help", "--wait", "--version", "--codepage", "--no-history"}));

    // set: saves first, then the fields as set takes them, beside more saves.
    Words first = bash({cli, "set", ""});
    EXPECT_FALSE(offers(first, "hp=")) << shown(first);
    EXPECT_TRUE(offers(first, "hero.sav") && offers(first, "old")) << shown(first);
    Words afterSave = bash({cli, "set", "hero.sav", ""});
    for (const char* word : {"hp=", "strength=", "level=", "long-edged=", "other.sav"})
        EXPECT_TRUE(offers(afterSave, word)) << word << " in " << shown(afterSave);
    EXPECT_EQ(bash({cli, "set", "hero.sav", "st"}), Words{"strength="});
    EXPECT_EQ(bash({cli, "set", "--wait", "5", "hero.sav", "hp=1", "s"}),
              (Words{"sp=", "sp-max=", "strength=", "sorcery="}));

    // After "=", a list's values; bash splits "level=He" into three words, readline replacing
    // only what follows the "=".
    EXPECT_EQ(bash({cli, "set", "hero.sav", "level", "="}), levelTitles);
    EXPECT_EQ(bash({cli, "set", "hero.sav", "level", "=", "He"}), Words{"Hero"});
    EXPECT_EQ(bash({cli, "set", "hero.sav", "WIZARDRY", "=", ""}), magicRanks);
    EXPECT_EQ(bash({cli, "set", "hero.sav", "hp", "=", ""}), Words{});
    // Where "=" is no word break, the whole word is completed.
    EXPECT_EQ(bash({cli, "set", "hero.sav", "Level=He"}, " \t\n"), Words{"Level=Hero"});
    EXPECT_EQ(bash({cli, "--codepage=1258"}, " \t\n"), Words{"--codepage=1258"});
}

// Every field and value that the script offers is one that set takes: a save changed with each.
TEST_F(CliCompletion, SetTakesEveryFieldAndValueOffered) {
    Words fields;
    for (const std::string& word : bash({"orvandel-cli", "set", "hero.sav", ""}))
        if (word.back() == '=') fields.push_back(word.substr(0, word.size() - 1));
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(FieldCount)) << shown(fields);
    // The values of each field, taken a row at a time: the first of every list, then the second...
    std::vector<Words> values;
    std::size_t rows = 0, listed = 0;
    for (const std::string& field : fields) {
        ASSERT_NE(findFieldNamed(field), nullptr) << field;
        values.push_back(bash({"orvandel-cli", "set", "hero.sav", field, "=", ""}));
        rows = std::max(rows, values.back().size());
        listed += values.back().size();
    }
    for (std::size_t row = 0; row < rows; ++row) {
        Words arguments = {"--no-history", "set", "hero.sav"};
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (row < values[i].size()) arguments.push_back(fields[i] + "=" + values[i][row]);
        CliRun run = inSaves(ORVANDEL_CLI, arguments);
        EXPECT_EQ(run.exitCode, 0) << shown(arguments) << ": " << run.err;
    }
    EXPECT_EQ(listed, 12u + 8 * 10);  // the level's titles, the eight ranks' entries
}

TEST_F(CliCompletion, FishOffersTheSame) {
    if (shellPath("fish").empty()) GTEST_SKIP() << "fish is not installed";
    EXPECT_EQ(runCli(shellPath("fish").c_str(), {"-n", scripts.file("fish")}).exitCode, 0);
    Words first = fish("orvandel-cli ");
    for (const std::string& command : commands) EXPECT_TRUE(offers(first, command)) << command;
    EXPECT_FALSE(offers(first, "hero.sav"));
    EXPECT_EQ(fish("orvandel-cli --codepage 1252 se"), Words{"set"});
    EXPECT_EQ(fish("orvandel-cli --codepage "), codePages);
    EXPECT_FALSE(offers(fish("orvandel-cli set "), "hp="));
    Words afterSave = fish("orvandel-cli set hero.sav ");
    for (const char* word : {"hp=", "strength=", "hero.sav", "other.sav"})
        EXPECT_TRUE(offers(afterSave, word)) << word << " in " << shown(afterSave);
    EXPECT_EQ(fish("orvandel-cli set hero.sav LEVEL=He"), Words{"LEVEL=Hero"});
    EXPECT_EQ(fish("orvandel-cli set hero.sav healing=Mar"), Words{"healing=Maren"});
    EXPECT_EQ(fish("orvandel-cli completion "), (Words{"bash", "fish", "powershell", "zsh"}));
    Words showOptions = fish("orvandel-cli show --");
    EXPECT_TRUE(offers(showOptions, "--json") && offers(showOptions, "--wait"))
        << shown(showOptions);
    EXPECT_FALSE(offers(showOptions, "--force")) << shown(showOptions);
}

TEST_F(CliCompletion, ZshOffersTheSame) {
    if (shellPath("zsh").empty()) GTEST_SKIP() << "zsh is not installed";
    EXPECT_EQ(runCli(shellPath("zsh").c_str(), {"-n", scripts.file("zsh")}).exitCode, 0);
    const std::string cli = "orvandel-cli";
    std::string all;
    for (const std::string& command : commands) all += " " + command;
    EXPECT_EQ(zsh({cli, ""}), Words{"describe" + all});
    EXPECT_EQ(zsh({cli, "--codepage", ""}),
              Words{"compadd 874 1250 1251 1252 1253 1254 1255 1256 1257 1258"});
    EXPECT_EQ(zsh({cli, "set", ""}), (Words{"compadd ", "files"}));
    Words afterSave = zsh({cli, "set", "hero.sav", ""});
    ASSERT_EQ(afterSave.size(), 2u) << shown(afterSave);
    EXPECT_NE(afterSave[0].find(" hp= hp-max= "), std::string::npos) << afterSave[0];
    EXPECT_NE(afterSave[0].find(" strength= "), std::string::npos) << afterSave[0];
    EXPECT_EQ(afterSave[1], "files");
    EXPECT_EQ(zsh({cli, "set", "hero.sav", "level=He"}),
              (Words{"compset -P *=",
                     "compadd Wayfarer Freebooter Campaigner Partisan Keeper "
                     "Sentinel Gallant Cavalier Warder Hero Champion Vanquisher"}));
    EXPECT_EQ(zsh({cli, "restore", "--force", "-"}),
              (Words{"compadd -h --help --at --wait --version --codepage --no-history"}));
}

// The strings of PowerShell's single quotes in `text`, in order, a doubled quote read as one.
Words quotedIn(const std::string& text) {
    Words words;
    for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at)) {
        std::string word;
        for (++at; at < text.size(); ++at) {
            if (text[at] != '\'') {
                word += text[at];
            } else if (at + 1 < text.size() && text[at + 1] == '\'') {
                word += '\'';
                ++at;
            } else {
                break;
            }
        }
        ++at;
        words.push_back(word);
    }
    return words;
}

// The entries of the script's hash literal `$name = @{` or `[ordered]@{`, a line each until its
// `}`: each key with the quoted words of its value, and the keys in order.
std::map<std::string, Words> hashIn(const std::string& script, const std::string& name,
                                    Words* order = nullptr) {
    std::map<std::string, Words> hash;
    bool inside = false;
    for (const std::string& line : linesOf(script)) {
        if (!inside) {
            inside = line == "    $" + name + " = @{" || line == "    $" + name + " = [ordered]@{";
            continue;
        }
        if (line == "    }") return hash;
        Words words = quotedIn(line);
        EXPECT_FALSE(words.empty()) << line;
        if (words.empty()) continue;
        if (order) order->push_back(words[0]);
        EXPECT_EQ(hash.count(words[0]), 0u) << "a key twice: " << line;
        hash[words[0]] = Words(words.begin() + 1, words.end());
    }
    ADD_FAILURE() << "no $" << name << " = @{ ... } in the script";
    return hash;
}

// What is wrong with the nesting of PowerShell's brackets, braces and quotes in `script`; empty
// when nothing is. Strings in single quotes ('' a quote) and double quotes (` escapes) and
// comments are passed over.
std::string nestingFault(const std::string& script) {
    std::string open;  // the brackets open, innermost last
    int line = 1;
    for (std::size_t at = 0; at < script.size(); ++at) {
        char c = script[at];
        const std::string where = "line " + std::to_string(line) + ": ";
        if (c == '\n') {
            ++line;
        } else if (c == '#' && (at == 0 || script[at - 1] == ' ' || script[at - 1] == '\n')) {
            at = script.find('\n', at) - 1;
        } else if (c == '\'' || c == '"') {
            std::size_t end = at + 1;
            for (; end < script.size(); ++end) {
                if (c == '"' && script[end] == '`')
                    ++end;
                else if (script[end] == c && end + 1 < script.size() && script[end + 1] == c)
                    ++end;
                else if (script[end] == c)
                    break;
                else if (script[end] == '\n')
                    return where + "a string runs past the line's end";
            }
            if (end >= script.size()) return where + "a string is not closed";
            at = end;
        } else if (c == '(' || c == '{' || c == '[') {
            open += c;
        } else if (c == ')' || c == '}' || c == ']') {
            const char opening = c == ')' ? '(' : c == '}' ? '{' : '[';
            if (open.empty() || open.back() != opening)
                return where + "'" + c + "' closes " +
                       (open.empty() ? "nothing" : open.substr(open.size() - 1));
            open.pop_back();
        }
    }
    return open.empty() ? "" : "not closed at the end: " + open;
}

TEST_F(CliCompletion, PowershellNestingIsCheckedByTheTest) {
    EXPECT_EQ(nestingFault("$a = @{ 'x' = @('y', 'it''s') } # ({[\n\"`\"}\"\n"), "");
    EXPECT_NE(nestingFault("if ($a { 1 }\n"), "");
    EXPECT_NE(nestingFault("$a = @('x', 'y'\n"), "");
    EXPECT_NE(nestingFault("$a = 'it's'\n"), "");
    EXPECT_NE(nestingFault("{ ]\n"), "");
}

// The script registers a native completer for both names of the program, whose tables offer what
// bash's offers: the same commands, options, fields, values, code pages and shells.
TEST_F(CliCompletion, PowershellOffersWhatBashOffers) {
    const std::string script = text(readBytes(scripts.file("powershell")));
    EXPECT_EQ(nestingFault(script), "");
    EXPECT_EQ(script.find('\r'), std::string::npos) << "CR in the script";
    // Windows PowerShell reads a program's output in the console's code page: ASCII reads alike
    // in every one.
    EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(script.find("\nRegister-ArgumentCompleter -Native -CommandName 'orvandel-cli', "
                          "'orvandel-cli.exe' -ScriptBlock {\n"),
              std::string::npos)
        << script;

    const std::string cli = "orvandel-cli";
    Words order;
    std::map<std::string, Words> described = hashIn(script, "commands", &order);
    EXPECT_EQ(order, commands);
    EXPECT_EQ(described["export"], Words{"print FILE's character as a JSON document"});

    std::map<std::string, Words> options = hashIn(script, "options");
    EXPECT_EQ(options[""], bash({cli, "-"}));
    for (const std::string& command : commands)
        EXPECT_EQ(options[command], bash({cli, command, "-"})) << command;
    std::map<std::string, Words> optionHelp = hashIn(script, "optionHelp");
    for (const auto& command : options)
        for (const std::string& option : command.second)
            EXPECT_EQ(optionHelp[option].size(), 1u) << option << " has no help";

    std::map<std::string, Words> values = hashIn(script, "values");
    EXPECT_EQ(values, (std::map<std::string, Words>{{"--codepage", {"codepages"}},
                                                    {"--wait", {"nothing"}},
                                                    {"--from", {"documents"}},
                                                    {"--at", {"nothing"}}}));
    order.clear();
    hashIn(script, "codePages", &order);
    EXPECT_EQ(order, codePages);

    // Each field as set takes it, and the values of each that takes a list, by its name.
    Words fields;
    std::size_t at = script.find("\n    $fields = @(");
    ASSERT_NE(at, std::string::npos);
    for (const std::string& field : quotedIn(script.substr(at, script.find('\n', at + 1) - at)))
        fields.push_back(field + "=");
    Words bashFields;
    for (const std::string& word : bash({cli, "set", "hero.sav", ""}))
        if (word.back() == '=') bashFields.push_back(word);
    EXPECT_EQ(fields, bashFields);
    std::map<std::string, Words> lists = hashIn(script, "lists");
    for (const std::string& field : fields) {
        const std::string name = field.substr(0, field.size() - 1);
        Words offered = bash({cli, "set", "hero.sav", name, "=", ""});
        if (offered.empty())
            EXPECT_EQ(lists.count(name), 0u) << name;
        else
            EXPECT_EQ(lists[name], offered) << name;
    }
    at = script.find("\n    $shells = @(");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(quotedIn(script.substr(at, script.find('\n', at + 1) - at)),
              (Words{"bash", "zsh", "fish", "powershell"}));

    // What each command's arguments are: saves, set's changes, import's document second unless
    // --from gives it, restore's entry and completion's shell, where nothing else is taken.
    const Words arguments = {
        "            'show' { 'saves' }",
        "            'set' { 'changes' }",
        "            'export' { if ($count -lt 1) { 'saves' } }",
        "            'import' { if ($count -lt 1) { 'saves' } elseif ($given -contains '--from') "
        "{ 'saves' } else { 'documents' } }",
        "            'history' { 'saves' }",
        "            'restore' { if ($count -lt 1) { 'saves' } elseif ($count -lt 2) { 'nothing' } "
        "}",
        "            'completion' { if ($count -lt 1) { 'shells' } }"};
    for (const std::string& line : arguments)
        EXPECT_NE(script.find("\n" + line + "\n"), std::string::npos) << line;
}

}  // namespace
