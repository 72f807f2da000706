// The completion scripts that `orvandel-cli completion SHELL` prints, run in their shells: bash's
// function driven as bash drives it (COMP_WORDS, COMP_CWORD), fish's through `complete -C`, and
// zsh's with the completion system's calls stood in for; and what they offer is taken by the
// program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
        for (const char* shell : {"bash", "zsh", "fish"}) {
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
    EXPECT_EQ(bash({cli, "completion", ""}), (Words{"bash", "zsh", "fish"}));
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
    EXPECT_EQ(fish("orvandel-cli completion "), (Words{"bash", "fish", "zsh"}));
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

}  // namespace
