// orvandel-cli as a user runs it: the program as a separate process over generated saves, its
// standard output, standard error and exit code, and the bytes of the save afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/save_workers.h"
#include "history/save_history.h"
#include "record/file_access.h"
#include "tests/fixtures/cli_runner.h"
#include "tests/fixtures/faulty_file_access.h"
#include "tests/fixtures/lock_holder.h"
#include "tests/fixtures/save_fixture.h"
#include "tests/fixtures/system_call_faults.h"
#include "values/field_values.h"
#include "values/suggestion.h"

namespace {

using namespace layout;
using nlohmann::json;

// The program under test.
CliRun runCli(
    const std::vector<std::string>& arguments, const std::string& input = "",
    const std::string& outputPath = "", const std::function<void()>& setUp = [] {}) {
    // Passes the built program's path to the shared runner, so each test gives only the arguments,
    // the text for standard input, an optional path for standard output and a setup step. The
    // tests use the setup step to change directory or the environment of the started program, and
    // call `_exit` when it fails.
    return ::runCli(ORVANDEL_CLI, arguments, input, outputPath, setUp);
}

// Unlike `runCli`, this returns the child's process id without waiting for it. The caller must
// `waitpid` it itself, and reads its streams from the three paths afterwards. The batch tests rely
// on this to signal a run part-way.
pid_t startCli(
    const std::vector<std::string>& arguments, const std::string& inPath,
    const std::string& outPath, const std::string& errPath,
    const std::function<void()>& setUp = [] {}) {
    // Forwards to the shared starter with the program's path. Standard input, output and error are
    // given as file paths, not captured in memory.
    return ::startCli(ORVANDEL_CLI, arguments, inPath, outPath, errPath, setUp);
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// A record whose two attribute copies differ, so that a save visibly makes them equal.
CharacterRecord differingCopies() {
    // The first attribute copy holds 1 where the attribute bytes hold 50. Any successful `set`
    // copies the attributes over it, so a save that skipped that copy would differ from the
    // expected bytes.
    return RecordBuilder(41)
        .name("Mira")
        .byte(levelOffset, 3)
        .byte(wizardryOffset, 5)
        .byte(longEdgedOffset, 2)
        .byte(attributesFirstCopyOffset, 1)
        .byte(attributesOffset, 50)
        .record;
}

// A record that the lists cannot show in full: ranks of 0 and 13, a level byte of 12, a name of
// 30 bytes without a NUL, one of them above 127.
CharacterRecord unlisted() {
    // Hit points of 0 check that a zero value is printed as a number and not left out.
    return RecordBuilder(42)
        .name("Zoe\xE9 of the Thirty-Byte Names!")
        .byte(wizardryOffset, 0)
        .byte(hackingOffset, 13)
        .byte(levelOffset, 12)
        .number(hitPointsOffset, 2, 0)
        .record;
}

TEST(CliShow, PrintsTheCharacterAsTheFormShowsIt) {
    // `demoSaveLength` and `demoCharacterShown` come as a pair: the printed form is compared
    // whole, byte for byte.
    TempFile save(makeSave(demoRecord(), demoSaveLength));
    CliRun run = runCli({"show", save.path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Output is the path on its own line, then the form. An extra header or a trailing line would
    // fail this equality.
    EXPECT_EQ(run.out, save.path + "\n" + demoCharacterShown);
}

TEST(CliShow, MarksValuesWithoutAnEntryInBothFormats) {
    TempFile save(makeSave(unlisted(), 12000));
    CliRun plain = runCli({"show", save.path});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("Character's Name:  Zoe\u00E9 of the Thirty-Byte Names!\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("Hit Points:        0 / "), std::string::npos);
    EXPECT_NE(plain.out.find("Exp. Level:        12 (stored value, no entry)\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("Hacking:           13 (stored value, no entry)\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("Wizardry:          0 (stored value, no entry)\n"), std::string::npos);

    CliRun asJson = runCli({"show", "--json", save.path});
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    json document = json::parse(asJson.out);
    EXPECT_EQ(document["file"], save.path);
    const json& character = document["character"];
    EXPECT_EQ(character["name"], "Zoe\u00E9 of the Thirty-Byte Names!");
    EXPECT_EQ(character["hp"], 0);
    // A value with no entry in its list is written as an object holding only the stored byte. A
    // listed value would be a plain string, so a reader can tell the two forms apart.
    EXPECT_EQ(character["level"], json({{"stored", 12}}));
    EXPECT_EQ(character["hacking"], json({{"stored", 13}}));
    EXPECT_EQ(character["wizardry"], json({{"stored", 0}}));
    // The character object has exactly one key per field, so the "stored" form replaces a field's
    // value and never adds a key beside it.
    EXPECT_EQ(character.size(), static_cast<std::size_t>(FieldCount));
}

TEST(CliShow, ReportsEachOfSeveralFilesAndFailsWhenAnyFails) {
    TempFile first(makeSave(demoRecord(), 11000));
    // One byte shorter than the distance of the record from the end of the file, the largest
    // length that still cannot hold the record.
    TempFile tooShort(Bytes(recordDistanceFromEnd - 1, 0));
    TempFile third(makeSave(differingCopies(), 11000));
    CliRun run = runCli({"show", "--json", first.path, tooShort.path, third.path});
    // A single file that cannot be opened makes the whole run exit 1, even though the other two
    // files were shown.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Cannot open " + tooShort.path + ": the file is shorter than " +
                           std::to_string(recordDistanceFromEnd)),
              std::string::npos)
        << run.err;
    // One document per line, for each file that could be read, in order.
    std::size_t newline = run.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // Each document sits on its own line. A document printed over several lines would make the
    // first parse fail here.
    EXPECT_EQ(json::parse(run.out.substr(0, newline))["character"]["name"], "Aldric Thornvale");
    // The too-short file writes nothing to standard output, so the second line belongs to the
    // third file.
    EXPECT_EQ(json::parse(run.out.substr(newline + 1))["character"]["name"], "Mira");
}

struct SetCase {
    std::vector<std::string> assignments;
    // Applied to a builder holding `differingCopies()`, this gives the record `set` should leave
    // before the attributes are copied into their first copy.
    std::function<void(RecordBuilder&)> expected;  // the same changes, made on the record
};

TEST(CliSet, ChangesOnlyTheNamedFieldsAndTheFirstAttributeCopy) {
    // The cases cover the range ends: an empty name, exactly 30 bytes, and 30 two-byte UTF-8
    // characters. `65535` and `4294967295` are the largest values of two- and four-byte fields.
    // Leading zeros are accepted (`0070` is 70). Level numbers are one above the stored byte
    // (`level=12` stores 11, "Level 1:  Wayfarer" stores 0).
    const SetCase cases[] = {
        {{"name=Bob"}, [](RecordBuilder& r) { r.name("Bob"); }},
        {{"name=ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
         [](RecordBuilder& r) { r.name("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"); }},
        {{"name="}, [](RecordBuilder& r) { r.name(""); }},
        // Names are UTF-8 on the command line and Windows-1252 in the record, 30 characters.
        {{"name=Zo\u00EB M\u00FCller"}, [](RecordBuilder& r) { r.name("Zo\xEB M\xFCller"); }},
        {{"name=\u20AC\u0152\u2018\u2019\u2014\u2122"},
         [](RecordBuilder& r) { r.name("\x80\x8C\x91\x92\x97\x99"); }},
        {{"name=" + repeated("\u00E9", 30)},
         [](RecordBuilder& r) { r.name(std::string(30, '\xE9')); }},
        {{"hp=0", "hp-max=65535"},
         [](RecordBuilder& r) {
             r.number(hitPointsOffset, 2, 0).number(hitPointsMaxOffset, 2, 65535);
         }},
        {{"sp=7", "sp-max=0070", "ac=99"},
         [](RecordBuilder& r) {
             r.number(spellPointsOffset, 2, 7)
                 .number(spellPointsMaxOffset, 2, 70)
                 .number(acPointsOffset, 2, 99);
         }},
        {{"exp=4294967295"}, [](RecordBuilder& r) { r.number(expPointsOffset, 4, 4294967295u); }},
        // Field names in any case, as values are.
        {{"HP=5", "Strength=3", "Long-EDGED=expert"},
         [](RecordBuilder& r) {
             r.number(hitPointsOffset, 2, 5).byte(attributesOffset, 3).byte(longEdgedOffset, 9);
         }},
        {{"level=Hero"}, [](RecordBuilder& r) { r.byte(levelOffset, 9); }},
        {{"level=Level 1:  Wayfarer"}, [](RecordBuilder& r) { r.byte(levelOffset, 0); }},
        {{"level=12"}, [](RecordBuilder& r) { r.byte(levelOffset, 11); }},
        {{"strength=255", "power=0"},
         [](RecordBuilder& r) { r.byte(attributesOffset, 255).byte(attributesOffset + 5, 0); }},
        {{"long-edged=Expert", "hacking=1", "pole-arms=savant", "projectile=10"},
         [](RecordBuilder& r) {
             r.byte(longEdgedOffset, 9)
                 .byte(hackingOffset, 1)
                 .byte(poleArmsOffset, 8)
                 .byte(projectileOffset, 10);
         }},
        {{"wizardry=MASTER", "sorcery=Maren", "enchantry=Initiate", "healing=6"},
         [](RecordBuilder& r) {
             r.byte(wizardryOffset, 10)
                 .byte(sorceryOffset, 9)
                 .byte(enchantryOffset, 1)
                 .byte(healingOffset, 6);
         }},
    };
    // Each case starts from a fresh save of the same record, so one case's write cannot leak into
    // the next.
    for (const SetCase& c : cases) {
        // Labels failures with the case's first assignment, which tells the cases apart.
        SCOPED_TRACE(c.assignments[0]);
        const Bytes original = makeSave(differingCopies(), 20000, 5);
        TempFile save(original);
        std::vector<std::string> arguments{"set", save.path};
        // The assignments follow the single save path, in the order the case lists them.
        arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
        CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Output is exactly one line per save. An extra message on success would fail here.
        EXPECT_EQ(run.out, save.path + ": File has been saved\n");

        RecordBuilder expectedRecord;
        expectedRecord.record = differingCopies();
        c.expected(expectedRecord);
        CharacterRecord& record = expectedRecord.record;
        // Mirrors the copy `set` makes: after a save the first attribute copy equals the attribute
        // bytes. With `differingCopies()` this turns the 1 into 50, or into whatever value the
        // case set.
        std::memcpy(record.bytes + attributesFirstCopyOffset, record.bytes + attributesOffset,
                    attributeCount);
        // The whole file is compared, so any byte changed outside the named fields, in the record
        // or around it, fails the case.
        EXPECT_EQ(save.bytes(), makeSave(record, 20000, 5));
    }
}

struct FailureCase {
    const char* what;
    // The placeholders are swapped for real paths in the loop below. `FILE` given twice names the
    // same save twice, which is how the several-saves cases are made.
    std::vector<std::string> arguments;  // FILE stands for the save, JSON for the JSON file
    // Written into a `.json` file for every case, even when empty, so `JSON` always names an
    // existing file.
    std::string json;                    // the JSON file's text
    // The exit code the case expects: 2 for faults of the command line or the document, 1 where a
    // save or a document file cannot be found or opened.
    int exitCode;
    // Only has to appear somewhere in standard error, so most cases give just the distinctive part
    // of the message.
    std::string message;
};

TEST(CliErrors, EveryBadInputHasItsMessageAndExitCodeAndLeavesTheFileAlone) {
    // All cases share this one original, and each checks that its own copy is still identical to
    // it afterwards.
    const Bytes original = makeSave(demoRecord(), 12000, 9);
    // A valid document produced by `export` itself. Each JSON case below breaks it in one place,
    // so a single fault is what gets refused. The temporary save only has to last until this
    // statement ends, after the run has finished.
    json exported = json::parse(runCli({"export", TempFile(original).path}).out);
    // Copies the exported document and sets or adds one key, then returns the text.
    // `withField("luck", 3)`, for example, adds an unknown key beside the valid ones.
    auto withField = [&](const char* key, const json& value) {
        json document = exported;
        document[key] = value;
        return document.dump();
    };
    // Leaves out the name key only, to check that a missing field is reported.
    json withoutName = exported;
    withoutName.erase("name");
    json withCapitalKey = exported;
    // Moves the value from `hp` to `HP`, so the key's case is the only fault in the document.
    withCapitalKey["HP"] = withCapitalKey["hp"];
    withCapitalKey.erase("hp");
    // A JSON object built in memory cannot hold a key twice. The duplicate `stored` is therefore
    // spliced into the dumped text. The 12 is the length of `{"stored":1}`, the part that is
    // replaced.
    std::string withStoredTwice = withField("level", json{{"stored", 1}});
    withStoredTwice.replace(withStoredTwice.find("{\"stored\":1}"), 12,
                            "{\"stored\":1,\"stored\":2}");

    // Each case names its fault first. The cases cover field names, number ranges, rank lists,
    // name lengths counted in characters, code pages, escaping of control characters, options,
    // commands, batches and the JSON documents `import` reads.
    const FailureCase cases[] = {
        {"unknown field", {"set", "FILE", "hp=5", "luck=3"}, "", 2, "unknown field \"luck\""},
        {"not NAME=VALUE", {"set", "FILE", "hp"}, "", 2, "\"hp\" is not NAME=VALUE"},
        {"negative number",
         {"set", "FILE", "hp=-5"},
         "",
         2,
         "hp: \"-5\" is not a whole number from 0 to 65535"},
        {"attribute over 255",
         {"set", "FILE", "strength=300"},
         "",
         2,
         "strength: \"300\" is not a whole number from 0 to 255"},
        {"exp past 32 bits", {"set", "FILE", "exp=4294967296"}, "", 2, "from 0 to 4294967295"},
        {"empty number", {"set", "FILE", "ac="}, "", 2, "ac: \"\" is not a whole number"},
        {"letters in a number", {"set", "FILE", "ac=1a"}, "", 2, "ac: \"1a\" is not"},
        {"rank of the other list",
         {"set", "FILE", "wizardry=Expert"},
         "",
         2,
         "wizardry: \"Expert\" is not a magic rank; give 1-10 or one of Initiate"},
        {"rank 0", {"set", "FILE", "long-edged=0"}, "", 2, "is not a weapon rank"},
        {"rank 11", {"set", "FILE", "long-edged=11"}, "", 2, "is not a weapon rank"},
        {"level 13", {"set", "FILE", "level=13"}, "", 2, "level: \"13\" is not a level"},
        {"name of 31",
         {"set", "FILE", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
         "",
         2,
         "is longer than 30 characters"},
        {"name of 31 characters of two bytes",
         {"set", "FILE", "name=" + repeated("\u00E9", 31)},
         "",
         2,
         "is longer than 30 characters"},
        {"name outside the code page",
         {"set", "FILE", "name=Zo\u03A9"},
         "",
         2,
         "name: \"Zo\u03A9\": \"\u03A9\" (U+03A9) is not a character of code page 1252\n"},
        {"name outside the chosen code page",
         {"--codepage", "1251", "set", "FILE", "name=Zo\u00EB"},
         "",
         2,
         "\"\u00EB\" (U+00EB) is not a character of code page 1251"},
        {"name that is not UTF-8",
         {"set", "FILE", "name=Zo\xEB"},
         "",
         2,
         "name: \"Zo\\xeb\": the byte 0xEB is not part of UTF-8 text"},
        {"control characters in a value",
         {"set", "FILE", "strength=1\x1B[2J\n"},
         "",
         2,
         "strength: \"1\\x1b[2J\\x0a\" is not a whole number"},
        {"control characters in a path",
         {"show", "/nonexistent/a\x1B]0;t\x07.sav"},
         "",
         1,
         "Cannot open /nonexistent/a\\x1b]0;t\\x07.sav: the file does not exist."},
        {"directory", {"set", "/tmp", "hp=1"}, "", 1, "Cannot open /tmp: it is a directory."},
        {"unknown code page",
         {"--codepage", "437", "show", "FILE"},
         "",
         2,
         "--codepage: \"437\" is not a code page that can be chosen; choose one of 874, 1250"},
        {"unknown command",
         {"frobnicate", "FILE"},
         "",
         2,
         "orvandel-cli: unknown command 'frobnicate'\n"},
        {"misspelt command",
         {"shwo", "FILE"},
         "",
         2,
         "orvandel-cli: unknown command 'shwo'; did you mean 'show'?\n"},
        {"unknown option", {"--bogus"}, "", 2, "orvandel-cli: unknown option '--bogus'\n"},
        {"unknown option with a value",
         {"--bogus=3", "show", "FILE"},
         "",
         2,
         "orvandel-cli: unknown option '--bogus'\n"},
        {"long unknown option",
         {"--" + repeated("x", 1000)},
         "",
         2,
         "orvandel-cli: unknown option '--" + repeated("x", 38) + "...'\n"},
        {"a command's unknown option",
         {"show", "--bogus", "FILE"},
         "",
         2,
         "orvandel-cli: show: unknown option '--bogus'\n"},
        {"another command's option",
         {"export", "--json", "FILE"},
         "",
         2,
         "orvandel-cli: export: unknown option '--json'\n"},
        {"misspelt option",
         {"set", "--wiat", "1", "FILE", "hp=1"},
         "",
         2,
         "orvandel-cli: set: unknown option '--wiat'; did you mean '--wait'?\n"},
        {"field twice in two cases",
         {"set", "FILE", "hp=1", "HP=2"},
         "",
         2,
         "hp is given more than once"},
        {"field twice", {"set", "FILE", "hp=1", "hp=2"}, "", 2, "hp is given more than once"},
        {"no assignments", {"set", "FILE"}, "", 2, "NAME=VALUE is required"},
        {"misspelt field among saves",
         {"set", "FILE", "FILE", "strenght=5", "hp=1"},
         "",
         2,
         "unknown field \"strenght\"; did you mean \"strength\"?"},
        {"one bad value of several saves",
         {"set", "FILE", "FILE", "strength=300"},
         "",
         2,
         "nothing was written to any of the 2 saves"},
        {"no save", {"set", "hp=1"}, "", 2, "FILE is required"},
        {"wait not a number", {"set", "--wait", "soon", "FILE", "hp=1"}, "", 2, "\"soon\" is not"},
        {"wait negative", {"set", "--wait", "-1", "FILE", "hp=1"}, "", 2, "--wait"},
        {"wait twice",
         {"set", "--wait", "1", "--wait", "2", "FILE", "hp=1"},
         "",
         2,
         "orvandel-cli: --wait is given more than once\n"},
        {"code page twice",
         {"--codepage", "1252", "show", "--codepage", "1251", "FILE"},
         "",
         2,
         "orvandel-cli: --codepage is given more than once\n"},
        {"no document", {"import", "FILE"}, "", 2, "JSON_FILE is required"},
        {"several saves, document unnamed",
         {"import", "FILE", "FILE", "JSON"},
         "{}",
         2,
         "several saves take their document with --from JSON_FILE"},
        {"bad document for several saves",
         {"import", "--from", "JSON", "FILE", "FILE"},
         "[1, 2]",
         2,
         "JSON: expected a JSON object with one key per field; nothing was written to any of "
         "the 2 saves"},
        {"no command",
         {},
         "",
         2,
         "a command is required: show, set, export, import, history, restore or completion"},
        {"no command, an option", {"--codepage", "1252"}, "", 2, "a command is required"},
        {"missing save",
         {"set", "/nonexistent/x.sav", "hp=1"},
         "",
         1,
         "Cannot open /nonexistent/x.sav: the file does not exist."},
        {"malformed JSON", {"import", "FILE", "JSON"}, "{\"name\": ", 2, "JSON: parse error"},
        {"JSON unknown key",
         {"import", "FILE", "JSON"},
         withField("luck", 3),
         2,
         "unknown field \"luck\"; see --help for the field names"},
        {"JSON misspelt key",
         {"import", "FILE", "JSON"},
         withField("strenght", 3),
         2,
         "unknown field \"strenght\"; did you mean \"strength\"?"},
        // Keys are as export writes them, so that a document has one spelling of each.
        {"JSON key in capitals",
         {"import", "FILE", "JSON"},
         withCapitalKey.dump(),
         2,
         "unknown field \"HP\"; did you mean \"hp\"?"},
        {"JSON missing key",
         {"import", "FILE", "JSON"},
         withoutName.dump(),
         2,
         "missing field \"name\""},
        {"JSON text for a number",
         {"import", "FILE", "JSON"},
         withField("hp", "12"),
         2,
         "hp: expected a whole number, found text \"12\""},
        {"JSON fraction",
         {"import", "FILE", "JSON"},
         withField("ac", 1.5),
         2,
         "ac: expected a whole number"},
        {"JSON negative",
         {"import", "FILE", "JSON"},
         withField("power", -1),
         2,
         "power: \"-1\" is not a whole number from 0 to 255"},
        {"JSON unknown rank",
         {"import", "FILE", "JSON"},
         withField("healing", "Expert"),
         2,
         "healing: \"Expert\" is not a magic rank"},
        {"JSON stored past a byte",
         {"import", "FILE", "JSON"},
         withField("level", json{{"stored", 256}}),
         2,
         "level: a stored value must be a byte"},
        {"JSON name outside the code page",
         {"import", "FILE", "JSON"},
         withField("name", "Zo\u0153\u03A9"),
         2,
         "name: \"Zo\u0153\u03A9\": \"\u03A9\" (U+03A9) is not a character of code page 1252"},
        {"JSON not an object", {"import", "FILE", "JSON"}, "[1, 2]", 2, "expected a JSON object"},
        {"JSON number beyond a double",
         {"import", "FILE", "JSON"},
         "{\"hp\": 1e999}",
         2,
         "JSON: number overflow parsing \"1e999\""},
        {"JSON key twice",
         {"import", "FILE", "JSON"},
         exported.dump().substr(0, exported.dump().size() - 1) + ",\"hp\":3}",
         2,
         "key \"hp\" is given more than once"},
        {"JSON stored twice",
         {"import", "FILE", "JSON"},
         withStoredTwice,
         2,
         "key \"stored\" is given more than once"},
        {"JSON nested three deep",
         {"import", "FILE", "JSON"},
         withField("level", json{{"stored", json{{"stored", 1}}}}),
         2,
         "the document nests deeper than a character's (2 levels)"},
        {"JSON from a directory",
         {"import", "FILE", "/"},
         "",
         2,
         "Cannot read /: it is a directory"},
        {"JSON from /dev/zero",
         {"import", "FILE", "/dev/zero"},
         "",
         2,
         "/dev/zero: more than 65536 bytes, which no character document holds"},
        {"missing JSON file",
         {"import", "FILE", "/nonexistent/c.json"},
         "",
         1,
         "Cannot read /nonexistent/c.json: No such file or directory."},
    };
    // Each case gets its own copy of the save and its own JSON file, so cases run independently.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile save(original);
        TempFile jsonFile(Bytes(c.json.begin(), c.json.end()), ".json");
        std::vector<std::string> arguments;
        // Swaps the placeholders for the case's paths. Every other argument is passed as written.
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument == "FILE"   ? save.path
                                : argument == "JSON" ? jsonFile.path
                                                     : argument);
        std::string message = c.message;
        // Messages that begin with "JSON: " are expected to begin with the document's path
        // instead. For example, "JSON: parse error" becomes "/tmp/….json: parse error", keeping ":
        // parse error" from the fourth character on.
        if (message.rfind("JSON: ", 0) == 0) message = jsonFile.path + message.substr(4);
        CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // A refused run prints nothing to standard output, not even for the files it could have
        // read.
        EXPECT_EQ(run.out, "");
        // No refusal may touch the save, including the cases where several saves were named and
        // only one value was wrong.
        EXPECT_EQ(save.bytes(), original);
        // Every byte of standard error must be a newline or at least 0x20 and not DEL. Bytes of
        // 0x80 and above pass, so UTF-8 text such as a quoted U+03A9 is allowed, while the escape
        // and bell bytes from the path case must have been escaped.
        for (char byte : run.err)
            EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F))
                << "a control character on the terminal: " << run.err;
    }
}

// Every fault of a command line is told in the program's own words, naming the word at fault,
// with exit code 2 and nothing read: none of the parser's own messages ("The following argument
// was not expected", "Could not convert") reaches a user. Every option may be given once, before
// or after the command's name.
TEST(CliUsage, EachFaultOfTheCommandLineIsToldInTheProgramsWords) {
    // The hint ends most usage messages. Cases whose fault is in a value, not in the shape of the
    // command line, expect the message without it.
    const std::string again = "Run with --help for more information.\n";
    // `err` is compared exactly, after the program's prefix, so each message and its hint must be
    // the whole of standard error.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        // Given twice.
        {{"show", "--json", "--json", "a.sav"}, "--json is given more than once\n" + again},
        {{"history", "--json", "--json"}, "--json is given more than once\n" + again},
        {{"show", "--wait", "1", "--wait=2", "a.sav"}, "--wait is given more than once\n" + again},
        {{"set", "a.sav", "--wait", "1", "hp=1", "--wait", "1"},
         "--wait is given more than once\n" + again},
        {{"--codepage", "1252", "show", "--codepage=1252", "a.sav"},
         "--codepage is given more than once\n" + again},
        {{"--no-history", "set", "--no-history", "a.sav", "hp=1"},
         "--no-history is given more than once\n" + again},
        {{"restore", "--force", "a.sav", "--force"}, "--force is given more than once\n" + again},
        {{"import", "--from", "a.json", "--from", "b.json", "a.sav"},
         "--from is given more than once\n" + again},
        {{"--help", "--help"}, "--help is given more than once\n" + again},
        {{"show", "-h", "--help"}, "--help is given more than once\n" + again},
        {{"--version", "--version"}, "--version is given more than once\n" + again},
        // A value for an option that takes none.
        {{"show", "--json=bogus", "a.sav"},
         "show: --json takes no value ('--json=bogus')\n" + again},
        {{"show", "--json=false", "a.sav"},
         "show: --json takes no value ('--json=false')\n" + again},
        {{"--no-history=yes", "set", "a.sav", "hp=1"},
         "--no-history takes no value ('--no-history=yes')\n" + again},
        {{"restore", "--force=1", "a.sav"},
         "restore: --force takes no value ('--force=1')\n" + again},
        {{"--help=x"}, "--help takes no value ('--help=x')\n" + again},
        {{"--version=1"}, "--version takes no value ('--version=1')\n" + again},
        // No value for an option that takes one.
        {{"show", "a.sav", "--wait"}, "show: --wait needs a value (SECONDS)\n" + again},
        {{"show", "--wait=", "a.sav"}, "show: --wait needs a value (SECONDS)\n" + again},
        {{"--codepage"}, "--codepage needs a value (N)\n" + again},
        {{"import", "a.sav", "--from"}, "import: --from needs a value (JSON_FILE)\n" + again},
        {{"show", "--wait", "soon", "a.sav"}, "--wait: \"soon\" is not a number of seconds\n"},
        // More arguments than the command takes, or fewer than it needs.
        {{"export", "a.sav", "other.sav"},
         "export: 'other.sav' is more than export takes: orvandel-cli export [--wait SECONDS] "
         "FILE\n" +
             again},
        {{"restore", "a.sav", "@0", "x"},
         "restore: 'x' is more than restore takes: orvandel-cli restore [--force] [--wait "
         "SECONDS] [--at TIME] FILE [@N]\n" +
             again},
        {{"completion", "bash", "zsh"},
         "completion: 'zsh' is more than completion takes: orvandel-cli completion "
         "bash|zsh|fish|powershell\n" +
             again},
        {{"show"}, "show: FILE is required\n" + again},
        {{"export", "--wait", "1"}, "export: FILE is required\n" + again},
        {{"import"}, "import: FILE is required\n" + again},
        {{"restore"}, "restore: FILE is required\n" + again},
        {{"completion"}, "completion: SHELL is required\n" + again},
        {{"set"}, "set: FILE is required\n"},
        {{"completion", "tcsh"},
         "completion: \"tcsh\" is not a shell that orvandel-cli completes in; give bash, zsh, fish "
         "or powershell\n"},
        // Words that are no option or command, and arguments that are neither file nor change.
        {{"-hx"}, "unknown option '-hx'; did you mean '-h'?\n" + again},
        {{"show", "--jsno", "a.sav"},
         "show: unknown option '--jsno'; did you mean '--json'?\n" + again},
        {{"--", "show", "a.sav"},
         "a command is required: show, set, export, import, history, restore or completion\n" +
             again},
        {{"set", "a.sav", "hp5"},
         "set: \"hp5\" is neither a file nor NAME=VALUE; did you mean \"hp=5\"?\n"},
        {{"set", "a.sav", "Strength18"},
         "set: \"Strength18\" is neither a file nor NAME=VALUE; did you mean \"Strength=18\"?\n"},
        {{"set", "a.sav", "strenght"},
         "set: \"strenght\" is neither a file nor NAME=VALUE; did you mean \"strength\"?\n"},
        {{"set", "a.sav", "b.sav"}, "set: \"b.sav\" is neither a file nor NAME=VALUE\n"},
        {{"set", "a.sav"}, "set: NAME=VALUE is required\n"},
    };
    // The cases name `a.sav` without a folder, so each run starts in this folder. The file exists,
    // which makes any write to it visible.
    TempDirectory folder;
    const Bytes original = makeSave(demoRecord(), demoSaveLength);
    const std::string save = folder.put("a.sav", original);
    for (const auto& c : cases) {
        std::string words;
        for (const std::string& argument : c.arguments) words += " " + argument;
        SCOPED_TRACE(words);
        CliRun run = runCli(c.arguments, "", "", [&] {
            // Runs in the child before the program starts. A failed change of directory ends it
            // with 99, which the exit-code check then reports.
            if (chdir(folder.path.c_str()) != 0) _exit(99);
        });
        EXPECT_EQ(run.exitCode, 2);
        // Equality, not a search: the generic parser's own wording, or any second line, would make
        // this fail.
        EXPECT_EQ(run.err, "orvandel-cli: " + c.err);
        EXPECT_EQ(run.out, "");
        // A usage fault must leave the save as it was, even when the save was named correctly on
        // the line.
        EXPECT_EQ(readBytes(save), original);
    }
    // "--" ends the options, as every help says: a save named like an option is given after it.
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, {"show", "--help"}, {"set", "--help"}}) {
        // Each of the three helps must document `--`, so a user can find how to name a file that
        // starts with dashes.
        CliRun run = runCli(help);
        EXPECT_NE(run.out.find("\n  --                  ends the options"), std::string::npos)
            << run.out;
    }
    // A save literally named `--json`, placed in the same folder.
    const std::string named = folder.put("--json", original);
    // After `--`, the word `--json` is a file name, not the option. Its line of output therefore
    // begins with that name as the path.
    CliRun run = runCli({"show", "--", "--json"}, "", "", [&] {
        if (chdir(folder.path.c_str()) != 0) _exit(99);
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("--json\n") + demoCharacterShown);
}

// *.sav is SPSS's extension too: a file that says at its start that it is an SPSS data file is
// refused for reading and for writing, with the reason, and left as it was.
TEST(CliErrors, AnSpssDataFileIsRefusedWithTheReason) {
    // Two header variants of the same kind of data file. Each is tested with a read command and a
    // write command.
    for (const std::string head : {"$FL2@(#) SPSS DATA FILE", "$FL3@(#) SPSS DATA FILE"}) {
        Bytes original = makeSave(demoRecord(), 20000, 4);
        // Only the first bytes of an otherwise valid save are overwritten. The record itself can
        // still be read, so the header alone must cause the refusal.
        std::copy(head.begin(), head.end(), original.begin());
        TempFile data(original);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show", data.path}, {"set", data.path, "hp=1"}}) {
            SCOPED_TRACE(head + " " + command[0]);
            CliRun run = runCli(command);
            EXPECT_EQ(run.exitCode, 1);
            // The whole of standard error is compared, so the reason must replace the usual open
            // error, not follow it.
            EXPECT_EQ(run.err, "orvandel-cli: Cannot open " + data.path +
                                   ": it is an SPSS data file, not a saved game.\n");
            EXPECT_EQ(run.out, "");
            // Neither command may write to the file, `set` included.
            EXPECT_EQ(data.bytes(), original);
        }
    }
}

// Documents and values that an attacker would feed: each is refused with exit 2 and a reason of a
// few lines that quotes at most a short, escaped part of what was given; nothing is written.
TEST(CliErrors, HostileInputIsRefusedWithAShortReason) {
    const Bytes original = makeSave(demoRecord(), 12000, 9);
    // A valid exported document that each case alters in one place.
    const std::string exported = runCli({"export", TempFile(original).path}).out;
    // Replaces the first occurrence of `what` in a copy of the export. The exported text is never
    // changed.
    auto replaced = [&](const std::string& what, const std::string& value) {
        std::string document = exported;
        return document.replace(document.find(what), what.size(), value);
    };
    auto withName = [&](const std::string& value) {
        // Swaps the quoted demo name, value included, for the given JSON text. The text may be any
        // value, not only a string.
        return replaced("\"Aldric Thornvale\"", value);
    };
    // Builds `levels` open brackets followed by as many closing ones. For example, 75000 levels
    // are 150000 bytes, past the 65536-byte limit, while 30000 levels are 60000 bytes, under it.
    // In the second case the depth check must refuse the document instead of the size check.
    auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    const std::string control = "\x01\x1b[2J\r";  // would clear a terminal if printed as it is
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // FILE: the save; JSON: a file holding `input`
        std::string input;                   // also standard input
        std::string message;
    };
    // Every input is far larger than anything the error message may quote. The checks in the loop
    // hold each refusal to under 600 bytes, with only an escaped prefix of the input.
    const Case cases[] = {
        {"75000 levels inside the name, 150 KB",
         {"import", "FILE", "JSON"},
         withName(nested(75000)),
         "more than 65536 bytes"},
        {"30000 levels inside the name, under the limit",
         {"import", "FILE", "JSON"},
         withName(nested(30000)),
         "nests deeper than a character's"},
        {"5000 levels of objects inside a rank",
         {"import", "FILE", "-"},
         replaced("\"Stalwart\"",
                  [] {
                      // Wraps the rank value 1 in 5000 objects whose only key is `stored`. The
                      // `"stored"` key is what the importer accepts for an unlisted value, so only
                      // the depth is wrong.
                      std::string deep;
                      for (int i = 0; i < 5000; ++i) deep += "{\"stored\":";
                      return deep + "1" + std::string(5000, '}');
                  }()),
         "nests deeper than a character's"},
        {"a name of 60000 characters",
         {"import", "FILE", "JSON"},
         withName("\"" + std::string(60000, 'x') + "\""),
         "name: \"" + std::string(40, 'x') + "\"... is longer than 30 characters"},
        {"a name of control characters",
         {"import", "FILE", "JSON"},
         withName("\"\\u0001\\u001b[2J\\r" + std::string(40, 'y') + "\""),
         "name: \"\\x01\\x1b[2J\\x0d"},
        {"an unknown key of 60000 bytes",
         {"import", "FILE", "JSON"},
         "{\"" + std::string(60000, 'k') + "\": 1}",
         "unknown field \"kkkk"},
        {"an invalid token of 60000 bytes",
         {"import", "FILE", "JSON"},
         "{\"hp\": 1" + std::string(60000, '7') + "e999}",
         "number overflow parsing \"1777"},
        {"an endless standard input, 1 MB of it",
         {"import", "FILE", "-"},
         std::string(1 << 20, ' '),
         "standard input: more than 65536 bytes"},
        {"set with a name of 60000 characters and control characters",
         {"set", "FILE", "name=" + control + std::string(60000, 'z')},
         "",
         "name: \"\\x01\\x1b[2J\\x0dzzz"},
        {"set with a number of 60000 digits",
         {"set", "FILE", "hp=" + std::string(60000, '9')},
         "",
         "hp: \"9999"},
        {"set with a field name of 60000 bytes",
         {"set", "FILE", std::string(60000, 'q') + "=1"},
         "",
         "\"qqqq"},
    };
    // Each case gets a fresh save and a file holding its input. The same input also goes to
    // standard input, for the cases that read `-`.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile save(original);
        TempFile jsonFile(Bytes(c.input.begin(), c.input.end()), ".json");
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument == "FILE"   ? save.path
                                : argument == "JSON" ? jsonFile.path
                                                     : argument);
        CliRun run = runCli(arguments, c.input);
        // Only the first 300 bytes of standard error are printed on failure, so a runaway message
        // cannot flood the test log.
        EXPECT_EQ(run.exitCode, 2) << run.err.substr(0, 300);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 300);
        // Caps the whole message. For example, a 60000-byte name is quoted as 40 characters and
        // "...", so the message stays a few lines long.
        EXPECT_LT(run.err.size(), 600u) << run.err.substr(0, 300);
        for (char byte : run.err)
            ASSERT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << run.err;
        EXPECT_EQ(run.out, "");
        // Every refusal here happens before anything is written.
        EXPECT_EQ(save.bytes(), original);
    }
}

// A pipe that never ends, as `import` sees a FIFO that a program keeps writing into.
TEST(CliErrors, ImportStopsReadingAnEndlessPipe) {
    const Bytes original = makeSave(demoRecord(), 12000, 9);
    TempFile save(original);
    TempDirectory directory;
    const std::string fifo = directory.file("endless.json");
    // A named pipe, so `import` meets a path that never reaches end of file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    // The child writes to the pipe until a write fails, standing in for a program that keeps
    // writing.
    if (writer == 0) {
        // Opening for writing blocks until a reader opens the pipe.
        int descriptor = open(fifo.c_str(), O_WRONLY);
        // Each chunk opens a string that never closes. The stream never becomes a complete
        // document, so only the size limit can stop the reader.
        const std::string chunk = "{\"name\": \"" + std::string(4096, 'x');
        while (descriptor >= 0 && write(descriptor, chunk.data(), chunk.size()) > 0) {
        }
        _exit(0);  // the reader has gone: the write fails or SIGPIPE ends this process
    }
    CliRun run = runCli({"import", save.path, fifo});
    // If the program never opened the pipe, the writer would still be blocked in `open`. Killing
    // it and reaping it keeps the test from leaving the child behind.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(run.exitCode, 2);
    // The message must name the pipe's path and the limit. The reader must stop by itself after
    // 65536 bytes instead of reading forever.
    EXPECT_NE(run.err.find(fifo + ": more than 65536 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(save.bytes(), original);
}

TEST(CliErrors, SavesThatCannotBeReadOrWrittenAreNamedWithTheReason) {
    const Bytes original = makeSave(demoRecord(), 12000, 9);
    struct Case {
        const char* what;
        // The bytes of the save for this case. The short case uses a length too small to hold the
        // record.
        Bytes bytes;
        // `readOnly` removes the save's write permission; `locked` holds a write lock on it from
        // the test process while the commands run.
        bool readOnly, locked;
        std::string reason;
    };
    // Showing and exporting only read the file; a read-only save can be shown, not written.
    const Case cases[] = {
        {"short file", Bytes(10805, 7), false, false,
         recordFileErrorReason(RecordFileError::TooShort)},
        {"read-only file", original, true, false, recordFileErrorReason(RecordFileError::ReadOnly)},
        {"locked file", original, false, true, recordFileErrorReason(RecordFileError::InUse)},
    };
    // Each case runs all four commands, so every command must report the same reason for the same
    // state of the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile save(c.bytes);
        // The document comes from a separate valid save, so `import` has a good document and only
        // the target's state can make it fail.
        CliRun exported = runCli({"export", TempFile(original).path});
        TempFile jsonFile(Bytes(exported.out.begin(), exported.out.end()), ".json");
        if (c.readOnly) chmod(save.path.c_str(), 0444);
        {
            // The inner block ends the lock before permissions are restored and before the bytes
            // are compared.
            std::unique_ptr<LockHolder> lock(c.locked ? new LockHolder(save.path, F_WRLCK)
                                                      : nullptr);
            if (lock) {
                // If the lock could not be taken, this reports why; the commands would otherwise
                // not meet a locked file.
                EXPECT_TRUE(lock->locked) << std::strerror(lock->lockError);
            }
            const std::vector<std::vector<std::string>> commands = {
                {"show", save.path},
                {"export", save.path},
                {"set", save.path, "hp=1"},
                {"import", save.path, jsonFile.path},
            };
            for (const auto& command : commands) {
                SCOPED_TRACE(command[0]);
                CliRun run = runCli(command);
                // A read-only save can still be shown and exported. Only the two commands that
                // write must refuse it.
                if (c.readOnly && (command[0] == "show" || command[0] == "export")) {
                    EXPECT_EQ(run.exitCode, 0) << run.err;
                    EXPECT_EQ(run.err, "");
                    EXPECT_NE(run.out.find("Aldric Thornvale"), std::string::npos) << run.out;
                    continue;
                }
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_EQ(run.err,
                          "orvandel-cli: Cannot open " + save.path + ": " + c.reason + ".\n");
                EXPECT_EQ(run.out, "");
            }
        }
        // Restores write permission after all four commands have run.
        chmod(save.path.c_str(), 0644);
        // None of the four commands may have changed the file, whichever of them failed.
        EXPECT_EQ(save.bytes(), c.bytes);
    }
}

// The game writes the save while the command runs: between the load and the save. That can be
// only where no lease keeps the game out; otherwise the load holds the file until the save.
std::string gameWritesTo;
// Set true by the first open for a load, so the simulated write happens only on a save's open that
// follows it.
bool loadOpened;
// Opens the file as the platform does. On the save's open, after a load, it first rewrites the
// file with the hit points' low byte inverted, so the file on disk no longer matches what was
// loaded. Only the path held in `gameWritesTo` is changed.
RecordFileError openAfterTheGameWrote(const char* path, FileUse use, FileSlot* slot,
                                      PlatformFile** file) {
    if (use == FileUse::Load) loadOpened = true;
    if (use == FileUse::Save && loadOpened && path == gameWritesTo) {
        Bytes bytes = readBytes(path);
        // Inverting every bit always changes the byte, whatever its value was.
        bytes[recordOffsetIn(bytes) + hitPointsOffset] ^= 0xFF;
        writeBytes(path, bytes);
    }
    return platformFileAccess.open(path, use, slot, file);
}

TEST(CliErrors, RefusesToWriteOverASaveThatChangedSinceItWasRead) {
    TempFile save(makeSave(demoRecord(), 12000));
    // Starts from the platform's file access and replaces only the hooks this test needs.
    FileAccess racing = platformFileAccess;
    racing.open = openAfterTheGameWrote;
    // Reports that no lease keeps other writers out, so the load and the save open the file
    // separately and the simulated write can land between them.
    racing.writersKeptOut = [](PlatformFile*) { return false; };
    // Without a lease a file is taken only at rest: a clock a second ahead makes it so.
    racing.wallClockNanoseconds = [] {
        return platformFileAccess.wallClockNanoseconds() + 1000000000;
    };
    // The hook reads these globals, so they are set before the run and reset for it.
    gameWritesTo = save.path;
    loadOpened = false;
    // The command runs in this process, so its standard error is captured here and not in a child.
    testing::internal::CaptureStderr();
    BatchReport batch;
    // Calls `set` directly with the altered file access and no history. `std::nullopt` gives no
    // wait, so a change found at save time cannot be retried.
    int exitCode = runSetArguments(racing, nullptr, {save.path, "hp=1"}, std::nullopt,
                                   defaultCodePage(), &batch);
    std::string err = testing::internal::GetCapturedStderr();

    // `ExitFileFailed` is the outcome, not a usage fault: the command line was valid.
    EXPECT_EQ(exitCode, ExitFileFailed);
    EXPECT_NE(err.find(save.path + " has changed on disk since it was opened"), std::string::npos)
        << err;
    Bytes expected = makeSave(demoRecord(), 12000);
    expected[recordOffsetIn(expected) + hitPointsOffset] ^= 0xFF;  // the game's write stands
    EXPECT_EQ(save.bytes(), expected);
}

// The bytes that `set` leaves: the record with the changes made, and the attributes copied into
// their first copy, as the save walk does.
Bytes savedAsSetSavesIt(RecordBuilder changed, std::size_t length, std::uint32_t seed) {
    // The builder is taken by value, so the caller's record is not altered by the copy into the
    // first attribute copy.
    CharacterRecord& record = changed.record;
    std::memcpy(record.bytes + attributesFirstCopyOffset, record.bytes + attributesOffset,
                attributeCount);
    return makeSave(record, length, seed);
}

TEST(CliSet, ChangesEachOfSeveralSavesAndReportsEachOnALine) {
    // Three different records, so a save written with another save's record would be caught.
    const CharacterRecord records[] = {demoRecord(), differingCopies(), unlisted()};
    TempFile first(makeSave(records[0], 11000, 1));
    TempFile second(makeSave(records[1], 12000, 2));
    // Its name ends like NAME=VALUE; given with its folder, it is a save all the same.
    TempFile third(makeSave(records[2], 13000, 3), "-hp=7");
    // A missing path in the middle of the list, to show that a failure does not stop the saves
    // after it.
    const std::string missing = "/nonexistent/x.sav";
    CliRun run =
        runCli({"set", first.path, missing, second.path, third.path, "strength=33", "level=Hero"});

    // Three saves were made, yet the one missing path makes the run exit 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, first.path + ": File has been saved\n" + second.path +
                           ": File has been saved\n" + third.path + ": File has been saved\n");
    // The missing save's line goes to standard error, apart from the three success lines on
    // standard output.
    EXPECT_EQ(run.err, "orvandel-cli: Cannot open " + missing + ": the file does not exist.\n");
    const TempFile* saves[] = {&first, &second, &third};
    // The lengths `11000 + 1000 * i` and third arguments `i + 1` match how each save was made
    // above, so everything outside the record must be unchanged.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(saves[i]->path);
        RecordBuilder changed;
        changed.record = records[i];
        // Strength 33 is the first attribute byte, and "Hero" stores 9 in the level byte.
        changed.byte(attributesOffset, 33).byte(levelOffset, 9);
        EXPECT_EQ(saves[i]->bytes(), savedAsSetSavesIt(changed, 11000 + 1000 * i, i + 1));
    }
}

// Enough saves for the run to share them among worker threads: their lines still come in the
// list's order, and every save is tried.
TEST(CliSet, ManySavesAreReportedInTheListsOrder) {
    // 70 saves, enough that the run shares them among worker threads.
    std::vector<std::unique_ptr<TempFile>> saves;
    std::vector<std::string> arguments{"set"};
    std::string expectedOut, expectedErr;
    for (int i = 0; i < 70; ++i) {
        // Each save has its own length and third argument, so a save written into the wrong file
        // shows in the comparison.
        saves.emplace_back(new TempFile(makeSave(demoRecord(), 11000 + i, i)));
        const std::string& path = saves.back()->path;
        arguments.push_back(path);
        // Saves 5, 28 and 51 are made read-only. The failures are spread through the list, so a
        // reordered line would be caught.
        if (i % 23 == 5) {
            chmod(path.c_str(), 0444);
            expectedErr += "orvandel-cli: Cannot open " + path + ": the file is read-only.\n";
        } else {
            expectedOut += path + ": File has been saved\n";
        }
    }
    arguments.push_back("hp=321");
    CliRun run = runCli(arguments);
    // Any failed save makes the run exit 1, even when most were made.
    EXPECT_EQ(run.exitCode, 1);
    // Exact equality: each stream must keep the list's order, whichever worker handled which save.
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(run.err, expectedErr);
    for (int i = 0; i < 70; ++i) {
        RecordBuilder changed;
        changed.record = demoRecord();
        // The read-only saves must keep their original hit points.
        if (i % 23 != 5) changed.number(hitPointsOffset, 2, 321);
        EXPECT_EQ(saves[i]->bytes(), makeSave(changed.record, 11000 + i, i)) << i;
    }
}

// Given alone, an argument that reads as NAME=VALUE leaves set without a save; one that reads as a
// save leaves it without a change.
TEST(CliSet, TellsSavesFromAssignments) {
    // Each argument is given alone. `true` means it reads as NAME=VALUE, so `set` lacks a save;
    // `false` means it reads as a save, so `set` lacks a change. A slash (`./hp=1`, `dir/a=b`)
    // makes a save of any word. A bare word with neither `=` nor a dot (`hp`, `Level`) counts as a
    // change, while the empty string counts as a save.
    const std::pair<const char*, bool> cases[] = {
        {"hp=1", true},    {"name=a b=c", true}, {"luck=3", true},        {"HP=1", true},
        {"=1", true},      {"hp", true},         {"Level", true},         {"a.sav", false},
        {"./hp=1", false}, {"dir/a=b", false},   {"save 1=2.sav", false}, {"hp.sav", false},
        {"", false},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        BatchReport batch;
        // Uses the platform's real file access; none of these paths needs to exist, because the
        // usage check comes first.
        int exitCode = runSetArguments(platformFileAccess, nullptr, {c.first}, std::nullopt,
                                       defaultCodePage(), &batch);
        std::string err = testing::internal::GetCapturedStderr();
        // All of these are usage faults, whichever way the argument is read.
        EXPECT_EQ(exitCode, ExitUsage) << c.first;
        // With no change given, a save that is no file was likely meant as one.
        EXPECT_EQ(err, std::string("orvandel-cli: set: ") +
                           (c.second ? "FILE is required"
                                     : "\"" + std::string(c.first) +
                                           "\" is neither a file nor NAME=VALUE") +
                           "\n")
            << c.first;
    }
}

TEST(CliExportImport, WritesOneCharacterIntoSeveralSaves) {
    // The source is the record with unlisted values, so the stored-value form also has to survive
    // the import.
    TempFile from(makeSave(unlisted(), 11000, 3));
    CliRun exported = runCli({"export", from.path});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    TempFile jsonFile(Bytes(exported.out.begin(), exported.out.end()), ".json");
    // The same document is read once from its file and once from standard input, named `-`.
    for (const std::string& input : {jsonFile.path, std::string("-")}) {
        SCOPED_TRACE(input);
        TempFile first(makeSave(demoRecord(), 12000, 4));
        TempFile second(makeSave(differingCopies(), 13000, 5));
        CliRun imported =
            runCli({"import", "--from", input, first.path, second.path}, exported.out);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(imported.out,
                  first.path + ": File has been saved\n" + second.path + ": File has been saved\n");
        // Each target is exported again, and its document must equal the source's. Every
        // interpreted field has therefore arrived.
        for (const TempFile* save : {&first, &second})
            EXPECT_EQ(json::parse(runCli({"export", save->path}).out), json::parse(exported.out))
                << save->path;
    }
}

// Another program holds the save: it refuses the first `refusals` opens for `refusedUse` (for
// any use, when `refusesEveryUse`). A set's load opens the file as a save would, then, refused,
// as a load.
FileUse refusedUse;
// When set, every open counts toward the refusals, whatever its use.
bool refusesEveryUse;
// `opens` counts only opens of the refused kind. The `&&` short-circuits, so any other open leaves
// it unchanged. The one that finally succeeds is counted too.
int refusals, opens;
// Refuses the first `refusals` opens of the chosen kind as in use, then opens the file as the
// platform does.
RecordFileError openWhileHeld(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    if ((refusesEveryUse || use == refusedUse) && ++opens <= refusals)
        return RecordFileError::InUse;
    return platformFileAccess.open(path, use, slot, file);
}

TEST(CliWait, TriesAHeldSaveAgainUntilTheWaitRunsOut) {
    struct Case {
        const char* what;
        bool refusesEveryUse;
        FileUse refusedUse;
        int refusals;
        double waitSeconds;
        bool saved;
    };
    // 4 refusals of every use are two tries, since one try of the load opens twice. Refusing the
    // save twice means two retries. `1 << 30` refusals with a 0.05-second wait can never succeed.
    // A wait of 0 allows a single try.
    const Case cases[] = {
        {"held for two tries of the load", true, FileUse::Load, 4, 60, true},
        {"save refused twice", false, FileUse::Save, 2, 60, true},
        {"refused past the wait", false, FileUse::Save, 1 << 30, 0.05, false},
        {"no wait", true, FileUse::Load, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes original = makeSave(demoRecord(), 12000);
        TempFile save(original);
        FileAccess held = platformFileAccess;
        held.open = openWhileHeld;
        refusedUse = c.refusedUse;
        refusesEveryUse = c.refusesEveryUse;
        refusals = c.refusals;
        // The counter is reset for each case; the hook reads these globals.
        opens = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        BatchReport batch;
        int exitCode = runSetArguments(held, nullptr, {save.path, "hp=5"}, c.waitSeconds,
                                       defaultCodePage(), &batch);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();

        if (c.saved) {
            EXPECT_EQ(exitCode, ExitSuccess) << err;
            EXPECT_EQ(out, save.path + ": File has been saved\n");
            EXPECT_EQ(err, "");
            // Every refused open plus the one that succeeded, with no extra open.
            EXPECT_EQ(opens, c.refusals + 1);
            RecordBuilder changed;
            changed.record = demoRecord();
            changed.number(hitPointsOffset, 2, 5);
            EXPECT_EQ(save.bytes(), savedAsSetSavesIt(changed, 12000, 7));
        } else {
            EXPECT_EQ(exitCode, ExitFileFailed);
            EXPECT_EQ(out, "");
            // A failure after the wait gives the in-use reason, whichever open was refused.
            EXPECT_NE(err.find(recordFileErrorReason(RecordFileError::InUse)), std::string::npos)
                << err;
            // One try refuses two opens: the load's, as a save and then as a load, or the load's
            // as a save and the save's.
            EXPECT_EQ(c.waitSeconds > 0, opens > 2) << opens << " opens";
            // A refused run leaves the file as it was.
            EXPECT_EQ(save.bytes(), original);
        }
    }
}

// The uses that a set's opens asked for, in order; the leases that it is told it has.
std::string usesOpened;
// What the altered `writersKeptOut` answers. It is read by a captureless lambda, so it lives in a
// global.
bool leasesGranted;
// Appends one letter per open, then opens as the platform does: `L` for a load, `S` for a save,
// `R` for any other use.
RecordFileError openNoted(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    usesOpened += use == FileUse::Load ? 'L' : use == FileUse::Save ? 'S' : 'R';
    return platformFileAccess.open(path, use, slot, file);
}

// A set, an import or a restore whose load is granted a lease that keeps every other program out
// holds the file to its save: one open serves both. Where none is granted, the load opens the file
// as a load and the save opens it anew, each asking about the file afresh.
TEST(CliHeldSave, OneOpenServesTheLoadAndTheSaveOnlyUnderALease) {
    struct Case {
        bool leased;
        const char* uses;
    };
    // With a lease, one open as a save serves both the load and the save. Without one, the load's
    // open as a save is followed by an open as a load and then a fresh open for the save.
    const Case cases[] = {{true, "S"}, {false, "SLS"}};
    enum class Command { Set, Import, Restore };
    const std::pair<Command, const char*> commands[] = {
        {Command::Set, "set"}, {Command::Import, "import"}, {Command::Restore, "restore"}};
    for (const auto& command : commands)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command.second) + (c.leased ? ", leased" : ", no lease"));
            const Bytes original = makeSave(demoRecord(), 12000);
            TempFile save(original);
            // Tries a write lease on the test file. Where the system refuses leases, the leased
            // case is skipped rather than failed.
            int probe = open(save.path.c_str(), O_RDWR);
            bool leasesWork = probe >= 0 && fcntl(probe, F_SETLEASE, F_WRLCK) == 0;
            if (probe >= 0) close(probe);
            if (c.leased && !leasesWork) continue;
            // The record of hp=5, as import's document and as the save that restore takes back.
            RecordBuilder changed;
            changed.record = demoRecord();
            changed.number(hitPointsOffset, 2, 5);
            // The expected bytes after hit points of 5, built with the first attribute copy filled
            // in as a save does.
            const Bytes hp5 = savedAsSetSavesIt(changed, 12000, 7);
            TempFile document(Bytes{}, ".json");
            TempFile historyFile(Bytes{}, ".history");
            // A history kept for the command-line program in a file of its own, so `restore` has
            // an entry to go back to.
            SaveHistory history{};
            history.program = HistoryProgram::CommandLine;
            history.limit = defaultHistoryLimit;
            // Copies the path into the struct's fixed buffer; `snprintf` cuts it to fit and ends
            // it with a NUL.
            std::snprintf(history.file, sizeof history.file, "%s", historyFile.path.c_str());
            if (command.first == Command::Import) {
                TempFile source(hp5);
                CliRun exported = runCli({"export", source.path});
                ASSERT_EQ(exported.exitCode, 0) << exported.err;
                // `import`'s document is the export of a save that already holds hit points of 5,
                // so importing it must give `hp5`.
                writeBytes(document.path, Bytes(exported.out.begin(), exported.out.end()));
            } else if (command.first == Command::Restore) {
                BatchReport batch;
                testing::internal::CaptureStdout();
                // A real `set` with history and no altered hooks records the save as it was before
                // hit points became 5. The `restore` below must bring that back.
                int exitCode = runSetArguments(platformFileAccess, &history, {save.path, "hp=5"}, 0,
                                               defaultCodePage(), &batch);
                testing::internal::GetCapturedStdout();
                ASSERT_EQ(exitCode, ExitSuccess);
                // Closes the history before `restore` uses the same struct.
                closeSaveHistory(history);
            }
            FileAccess noted = platformFileAccess;
            noted.open = openNoted;
            leasesGranted = c.leased;
            // Reports a lease only in the leased case, and then only when the platform reports one
            // too.
            noted.writersKeptOut = [](PlatformFile* file) {
                return leasesGranted && platformFileAccess.writersKeptOut(file);
            };
            // Without a lease a file is taken only at rest: a clock a second ahead makes it so.
            noted.wallClockNanoseconds = [] {
                return platformFileAccess.wallClockNanoseconds() + 1000000000;
            };
            // Cleared just before the command, so the `set` run for the history does not count.
            usesOpened.clear();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            BatchReport batch;
            int exitCode = command.first == Command::Set
                               ? runSetArguments(noted, nullptr, {save.path, "hp=5"}, 0,
                                                 defaultCodePage(), &batch)
                           : command.first == Command::Import
                               ? runImport(noted, nullptr, {save.path}, document.path, 0,
                                           defaultCodePage(), &batch)
                               : runRestore(noted, history, nullptr, save.path, "", "", false, 0,
                                            defaultCodePage());
            std::string out = testing::internal::GetCapturedStdout();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(exitCode, ExitSuccess) << err;
            // The exact sequence of opens, so one open too many or too few fails the case.
            EXPECT_EQ(usesOpened, c.uses);
            // `restore` takes the save back to the original bytes, while `set` and `import` leave
            // hit points of 5.
            EXPECT_EQ(save.bytes(), command.first == Command::Restore ? original : hp5);
        }
}

// The game writes the save once, between the command's load and its save: it sets Exp. Points.
std::string gameWritesOnceTo;
// Like the earlier hook, but it writes only once: clearing the path ends the write after the first
// save's open, so a retry finds the file as it was left.
RecordFileError openAfterTheGameWroteOnce(const char* path, FileUse use, FileSlot* slot,
                                          PlatformFile** file) {
    if (use == FileUse::Save && path == gameWritesOnceTo) {
        gameWritesOnceTo.clear();
        Bytes bytes = readBytes(path);
        // Changes a byte of Exp. Points that the set does not touch, so both writes can be seen
        // together in the result.
        bytes[recordOffsetIn(bytes) + expPointsOffset] = 0x39;
        writeBytes(path, bytes);
    }
    return platformFileAccess.open(path, use, slot, file);
}

TEST(CliWait, MakesTheChangesAgainOverWhatAnotherProgramWrote) {
    TempFile save(makeSave(demoRecord(), 12000));
    FileAccess racing = platformFileAccess;
    racing.open = openAfterTheGameWroteOnce;
    gameWritesOnceTo = save.path;
    testing::internal::CaptureStderr();
    BatchReport batch;
    // A 60-second wait lets the set, finding the file changed at save time, load it again and make
    // its change over the new contents.
    int exitCode =
        runSetArguments(racing, nullptr, {save.path, "hp=1"}, 60, defaultCodePage(), &batch);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(exitCode, ExitSuccess) << err;
    // The hook clears the path only when it has written, so an empty path shows the race really
    // happened.
    EXPECT_TRUE(gameWritesOnceTo.empty()) << "the game never wrote";
    Bytes expected = makeSave(demoRecord(), 12000);
    expected[recordOffsetIn(expected) + expPointsOffset] = 0x39;  // the game's write stands
    expected[recordOffsetIn(expected) + hitPointsOffset] = 1;     // and so does ours
    // Hit points are two bytes with the low byte first, so 1 is stored as 1 then 0.
    expected[recordOffsetIn(expected) + hitPointsOffset + 1] = 0;
    EXPECT_EQ(save.bytes(), expected);
}

// Starts orvandel-cli with `arguments`, its standard error going to `errPath`, once every
// writer of the pipe `gate` has closed it: so that several start at the same moment.
pid_t startAtGate(const std::vector<std::string>& arguments, const int gate[2],
                  const std::string& errPath) {
    // The pointers refer to the caller's strings. The child gets its own copy of memory at `fork`,
    // so they remain usable until `execv`.
    std::vector<char*> argv{const_cast<char*>(ORVANDEL_CLI)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // Each child closes its own write end at once. The read below ends only when the parent,
        // the last holder, closes its end, and every child then starts together.
        close(gate[1]);
        char byte;
        // A read on an empty pipe returns 0 once every write end is closed. A read interrupted by
        // a signal is retried.
        while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // Standard output is thrown away and standard error goes to the file, truncated first.
        int null = open("/dev/null", O_WRONLY);
        int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        // Exit 126 marks a failed redirect and 127 a failed `execv`, both outside the program's
        // own codes.
        if (null < 0 || err < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

TEST(CliWait, ConcurrentSetsOfOneSaveAllSucceedAndLoseNoEdit) {
    // Two pairs of edits to the same field: only one edit of each pair can stand, but that one
    // must be whole.
    const std::vector<std::string> sameField[] = {{"hp=1000", "hp=2000"},
                                                  {"name=Alpha", "name=Omega"}};
    const unsigned char attributes[attributeCount] = {31, 32, 33, 34, 35, 36};
    // Five rounds, each a fresh save of its own, to give the race more chances.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempFile save(makeSave(demoRecord(), 12000, round));
        std::vector<std::string> edits;
        for (std::size_t i = 0; i < attributeCount; ++i)
            edits.push_back(std::string(recordField(StrengthField + static_cast<int>(i)).cliName) +
                            "=" + std::to_string(attributes[i]));
        for (const auto& values : sameField)
            edits.insert(edits.end(), values.begin(), values.end());

        // The gate that holds every child until all ten have been started.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<std::unique_ptr<TempFile>> errors;
        std::vector<pid_t> children;
        for (const std::string& edit : edits) {
            errors.emplace_back(new TempFile(Bytes{}, ".err"));
            children.push_back(
                startAtGate({"set", "--wait", "60", save.path, edit}, gate, errors.back()->path));
        }
        // The parent's read end is closed too, so only the children hold the pipe open for
        // reading.
        close(gate[0]);
        close(gate[1]);  // every child starts now
        for (std::size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
            // Every concurrent `set` must succeed; with a 60-second wait none may give up as in
            // use.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << edits[i] << ": " << text(errors[i]->bytes());
        }

        // Every attribute edit is there; of two edits of one field, one stands whole.
        Bytes after = save.bytes();
        const unsigned char* record = after.data() + recordOffsetIn(after);
        // Reads the two-byte hit points, low byte first, to learn which of the two edits stood.
        unsigned hp = record[hitPointsOffset] | record[hitPointsOffset + 1] << 8;
        EXPECT_TRUE(hp == 1000 || hp == 2000) << hp;
        // Both names are five bytes, so the first five name bytes tell which edit stood. A mix of
        // the two would match neither.
        std::string name(reinterpret_cast<const char*>(record + nameOffset), 5);
        EXPECT_TRUE(name == "Alpha" || name == "Omega") << name;
        RecordBuilder expected;
        expected.record = demoRecord();
        // The expected save combines every attribute edit with the winners found. The whole file
        // is compared, so a lost attribute edit or a torn name fails.
        expected.attributes(attributes).number(hitPointsOffset, 2, hp).name(name);
        EXPECT_EQ(after, makeSave(expected.record, 12000, round));
    }
}

// A program that opens the save, reads it for half a millisecond and closes it again every 2 ms
// (an indexer, a sync client) never makes a set fail: each waits the moment until it is free.
TEST(CliRetries, ASetBesideAProgramThatGlancesAtTheSaveEvery2MsSucceeds) {
    TempFile save(makeSave(demoRecord(), 12000));
    int failed = 0;
    std::string firstError;
    {
        // Opens the save read-only, reads it to the end, holds it half a millisecond, closes it,
        // then rests 2 ms, over and over beside the sets.
        Neighbour indexer([&] {
            int descriptor = open(save.path.c_str(), O_RDONLY);
            char buffer[4096];
            while (descriptor >= 0 && read(descriptor, buffer, sizeof buffer) > 0) {
            }
            usleep(500);  // reading it, as an indexer or a backup does
            if (descriptor >= 0) close(descriptor);
            usleep(2000);
        });
        // Each set writes its own run number, so the last one's value, `runsOf(500)`, is what must
        // be left in the file.
        for (int i = 1; i <= runsOf(500); ++i) {
            CliRun run = runCli({"set", save.path, "hp=" + std::to_string(i)});
            // Counts every failure but keeps only the first message, for the failure report.
            if (run.exitCode != 0 && failed++ == 0) firstError = run.err;
        }
        // Prints how often the neighbour opened the file, to show the two really overlapped.
        std::cout << "  " << runsOf(500) << " sets while another program opened the save "
                  << indexer.rounds() << " times: " << failed << " failed\n";
    }
    EXPECT_EQ(failed, 0) << firstError;
    RecordBuilder expected;
    expected.record = demoRecord();
    expected.number(hitPointsOffset, 2, static_cast<std::uint32_t>(runsOf(500)));
    EXPECT_EQ(save.bytes(), makeSave(expected.record, 12000));
}

TEST(CliExportImport, CarriesEveryInterpretedFieldIntoAnotherSave) {
    // The target receives three kinds of record: the demo, one with unlisted values and one with
    // differing attribute copies.
    for (const CharacterRecord& source : {demoRecord(), unlisted(), differingCopies()}) {
        TempFile from(makeSave(source, 11000, 3));
        CliRun exported = runCli({"export", from.path});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;

        // The target's own values differ, unlisted ones included, so nothing passes by chance.
        CharacterRecord targetRecord = RecordBuilder(77)
                                           .name("Someone Else")
                                           .byte(wizardryOffset, 200)
                                           .byte(hackingOffset, 4)
                                           .byte(levelOffset, 40)
                                           .record;
        const Bytes targetBefore = makeSave(targetRecord, 15000, 4);
        TempFile to(targetBefore);
        TempFile jsonFile(Bytes(exported.out.begin(), exported.out.end()), ".json");
        // Imports once from the file and once from standard input, resetting the target before
        // each.
        for (const std::string& input : {std::string("file"), std::string("-")}) {
            SCOPED_TRACE(input);
            writeBytes(to.path, targetBefore);
            CliRun imported = input == "-" ? runCli({"import", to.path, "-"}, exported.out)
                                           : runCli({"import", to.path, jsonFile.path});
            ASSERT_EQ(imported.exitCode, 0) << imported.err;
            EXPECT_EQ(imported.out, to.path + ": File has been saved\n");

            CliRun again = runCli({"export", to.path});
            // Re-exporting the target must give the source's document, so every interpreted field
            // arrived.
            EXPECT_EQ(json::parse(again.out), json::parse(exported.out));

            // The bytes the editor does not interpret stay the target's own.
            Bytes after = to.bytes();
            ASSERT_EQ(after.size(), targetBefore.size());
            // The record's position in this save. The interpreted bytes are counted from it.
            std::size_t at = recordOffsetIn(after);
            for (std::size_t i = 0; i < after.size(); ++i) {
                // A byte counts as interpreted when it lies in the record before `interpretedEnd`,
                // outside the two unknown spans. The first unknown span runs from its offset up to
                // Exp. Points, the second up to Hit Points. Every other byte of the file must
                // still be the target's own.
                bool interpreted = i >= at && i < at + interpretedEnd &&
                                   !(i >= at + unknown1Offset && i < at + expPointsOffset) &&
                                   !(i >= at + unknown2Offset && i < at + hitPointsOffset);
                if (!interpreted) {
                    ASSERT_EQ(after[i], targetBefore[i]) << "byte " << i;
                }
            }
        }
    }
}

// The text that `show` printed for an escape: \xNN a byte below 0x80, \u00NN a C1 control.
std::string unescaped(const std::string& shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 2, "\\x") == 0) {
            text += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            // The escape is four characters; `i += 3` with the loop's `++i` moves past all four.
            i += 3;
        } else if (shown.compare(i, 4, "\\u00") == 0) {
            unsigned codePoint = std::stoul(shown.substr(i + 4, 2), nullptr, 16);
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
            // The escape is six characters; `i += 5` with the loop's `++i` moves past them.
            i += 5;
        } else {
            text += shown[i];
        }
    }
    return text;
}

std::string nameBytes(const Bytes& save) {
    // All `nameSize` bytes of the name field, padding included, so a short name's trailing NULs
    // are compared too.
    std::size_t at = recordOffsetIn(save) + nameOffset;
    return std::string(save.begin() + at, save.begin() + at + nameSize);
}

// Every byte 0x01-0xFF of a name, in the default code page and in one chosen by option and by
// the environment, comes back from `show` (read back into `set`) and from export and import;
// what `show` prints holds no control character, and what export writes is UTF-8.
TEST(CliCodePage, EveryNameByteSurvivesShowAndExportInTwoCodePages) {
    struct Way {
        unsigned codePage;
        bool byEnvironment;
    };
    // The default code page, another chosen by option, and the same one chosen through the
    // environment.
    for (Way way : {Way{1252, false}, Way{1251, false}, Way{1251, true}}) {
        SCOPED_TRACE(std::to_string(way.codePage) + (way.byEnvironment ? " by environment" : ""));
        std::vector<std::string> option;
        if (way.byEnvironment)
            setenv("ORVANDEL_CODEPAGE", std::to_string(way.codePage).c_str(), 1);
        else if (way.codePage != 1252)
            option = {"--codepage", std::to_string(way.codePage)};
        auto withOption = [&](std::vector<std::string> arguments, const std::string& input = "") {
            arguments.insert(arguments.begin(), option.begin(), option.end());
            return runCli(arguments, input);
        };
        // 30 bytes to a name, filling the field without a NUL.
        for (unsigned first = 1; first < 256; first += nameSize) {
            SCOPED_TRACE("bytes from " + std::to_string(first));
            std::string name;
            for (unsigned byte = first; byte < first + nameSize; ++byte)
                name += static_cast<char>(byte <= 255 ? byte : 'x');
            // Each name fills the field with no NUL, so the program must stop at the field's end.
            TempFile save(makeSave(RecordBuilder(first).name(name).record, 11000));

            CliRun shown = withOption({"show", save.path});
            ASSERT_EQ(shown.exitCode, 0) << shown.err;
            for (std::size_t i = 0; i < shown.out.size(); ++i) {
                auto byte = static_cast<unsigned char>(shown.out[i]);
                // No C0 control, apart from the newline, and no DEL may reach the terminal.
                ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "at " << i;
                // No C1 control either: in UTF-8, 0xC2 followed by a byte below 0xA0 encodes
                // U+0080 to U+009F.
                ASSERT_FALSE(byte == 0xC2 && i + 1 < shown.out.size() &&
                             static_cast<unsigned char>(shown.out[i + 1]) < 0xA0)
                    << "a C1 control at " << i;
            }
            const std::string label = "  Character's Name:  ";
            // The printed name is everything after the label up to the end of its line.
            std::size_t from = shown.out.find(label) + label.size();
            std::string printed = shown.out.substr(from, shown.out.find('\n', from) - from);
            TempFile target(makeSave(RecordBuilder(99).name("Someone").record, 11000));
            // The unescaped text is given to `set` on a second save. Identical bytes in the field
            // prove that `show` printed something `set` can read back.
            CliRun set = withOption({"set", target.path, "name=" + unescaped(printed)});
            ASSERT_EQ(set.exitCode, 0) << set.err;
            EXPECT_EQ(nameBytes(target.bytes()), name) << "show, then set";

            CliRun exported = withOption({"export", save.path});
            ASSERT_EQ(exported.exitCode, 0) << exported.err;
            EXPECT_NO_THROW(json::parse(exported.out));  // the parser refuses text not UTF-8
            TempFile other(makeSave(RecordBuilder(98).name("Someone").record, 11000));
            CliRun imported = withOption({"import", other.path, "-"}, exported.out);
            ASSERT_EQ(imported.exitCode, 0) << imported.err;
            // Export and import must carry all 30 name bytes in the chosen code page as well.
            EXPECT_EQ(nameBytes(other.bytes()), name) << "export, then import";
        }
        // Removed after each way, so later ways and later tests use the default again.
        unsetenv("ORVANDEL_CODEPAGE");
    }
}

// The code page decides what a name's bytes mean on the way in and out.
TEST(CliCodePage, NamesAreReadAndWrittenInTheChosenCodePage) {
    TempFile save(makeSave(RecordBuilder(5).name("\xC8\xE2\xE0\xED").record, 11000));  // Иван
    // The same four stored bytes are read in code page 1251 here and in the default below. Each
    // gives different text.
    CliRun shown = runCli({"show", "--codepage", "1251", "--json", save.path});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(json::parse(shown.out)["character"]["name"], "\u0418\u0432\u0430\u043D");
    CliRun western = runCli({"show", "--json", save.path});
    EXPECT_EQ(json::parse(western.out)["character"]["name"], "\u00C8\u00E2\u00E0\u00ED");

    CliRun set = runCli({"--codepage", "1251", "set", save.path, "name=\u0419\u043E"});  // Йо
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The first three bytes include the NUL after the two-character name, so a longer write would
    // show.
    EXPECT_EQ(nameBytes(save.bytes()).substr(0, 3), std::string("\xC9\xEE\0", 3));
}

TEST(CliErrors, OutputThatCannotBeWrittenIsAFailure) {
    TempFile save(makeSave(demoRecord(), 12000));
    // Standard output goes to a device whose writes always fail for lack of space.
    CliRun run = runCli({"show", save.path}, "", "/dev/full");
    // Output that was lost is a failure, even though the save was read.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
}

TEST(CliHelp, ListsEveryFieldAndTheVersion) {
    CliRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each field's command-line name must begin a line indented by two spaces and be followed by a
    // space.
    for (int id = 0; id < FieldCount; ++id) {
        const char* name = recordField(id).cliName;
        EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    }
    CliRun version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // `rfind(…, 0)` tests only for a prefix: the version line must start with the program's name.
    EXPECT_EQ(version.out.rfind("orvandel-cli ", 0), 0u) << version.out;
}

// Lines of `text` that begin with `start`.
int linesStartingWith(const std::string& text, const std::string& start) {
    // Counts the lines of `text` that begin with `start`. For example, "a\nab\n" with "a" gives 2.
    int count = 0;
    // Moves to just after the next newline. The break below stops the loop before `npos + 1`,
    // which would wrap round to 0, can restart it.
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        // The last line has no newline after it, so its check above was the final one.
        if (text.find('\n', at) == std::string::npos) break;
    }
    return count;
}

TEST(CliHelp, NamesEachCommandOnceWithExamplesAndExitCodes) {
    CliRun help = runCli({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Exactly one usage line, so a help printed twice would fail.
    EXPECT_EQ(linesStartingWith(help.out, "Usage: orvandel-cli "), 1) << help.out;
    for (const char* command : {"show", "set", "export", "import"}) {
        EXPECT_EQ(linesStartingWith(help.out, std::string("  ") + command + " "), 1) << command;
        EXPECT_GE(linesStartingWith(help.out, std::string("  orvandel-cli ") + command + " "), 1)
            << "no example of " << command;
    }
    // Each exit code is described on a line of its own, exactly once.
    for (const char* exitCode : {"  0 ", "  1 ", "  2 ", "  130, 143, 129 "})
        EXPECT_EQ(linesStartingWith(help.out, exitCode), 1) << exitCode;
    EXPECT_NE(help.out.find("\nExit codes:\n"), std::string::npos);
    EXPECT_NE(help.out.find("\nExamples:\n"), std::string::npos);
    EXPECT_NE(help.out.find("ORVANDEL_CODEPAGE"), std::string::npos);
    EXPECT_NE(help.out.find("(default 1252"), std::string::npos);

    // Each command's help is its own usage and options, not the whole list again.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"show", "--help"},
                                                      {"set", "--help"},
                                                      {"export", "--help"},
                                                      {"import", "--help"}}) {
        CliRun run = runCli(arguments);
        SCOPED_TRACE(arguments[0]);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        // Words a generic parser would print of its own accord must never appear in the program's
        // help.
        for (const char* placeholder :
             {"REQUIRED", "TEXT", "SUBCOMMAND", "Subcommands", "[OPTIONS]"})
            EXPECT_EQ(run.out.find(placeholder), std::string::npos) << placeholder << run.out;
        // Only the command helps are held to their own usage line and a short length.
        if (arguments.size() == 1) continue;
        EXPECT_EQ(linesStartingWith(run.out, "Usage: orvandel-cli " + arguments[0] + " "), 1)
            << run.out;
        // Wrapped to 80 columns; the whole list would be some 90 lines.
        EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 30) << run.out;
    }
}

// Help is wrapped at spaces to 80 columns where the width is unknown (no terminal, no COLUMNS),
// to COLUMNS where it is set, each wrapped line under the text it goes on; no word is lost.
TEST(CliHelp, IsWrappedToTheWidthKeepingEveryWord) {
    auto helpAt = [](const std::vector<std::string>& arguments, const char* columns) {
        // `COLUMNS` is set or removed in the started program only, so this process's environment
        // is left alone.
        CliRun run = runCli(arguments, "", "", [columns] {
            if (columns)
                setenv("COLUMNS", columns, 1);
            else
                unsetenv("COLUMNS");
        });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    // The widest line, in characters (UTF-8), and the words in order.
    auto widest = [](const std::string& text) {
        // Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx, so
        // an accented letter counts once.
        std::size_t most = 0, width = 0;
        for (char c : text) {
            if (c == '\n')
                width = 0;
            else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                most = std::max(most, ++width);
        }
        return most;
    };
    auto words = [](const std::string& text) {
        // Splits on any whitespace. Wrapping only moves spaces and newlines, so the word lists of
        // differently wrapped helps must be identical.
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string word; in >> word;) found.push_back(word);
        return found;
    };
    // The empty string stands for the general help; the others are each command's help.
    for (const char* command :
         {"", "show", "set", "export", "import", "history", "restore", "completion"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments = {"--help"};
        if (*command) arguments.insert(arguments.begin(), command);
        // Three widths: unknown, which must give 80, and 100 and 1000 columns.
        const std::string unknown = helpAt(arguments, nullptr), wide = helpAt(arguments, "100"),
                          whole = helpAt(arguments, "1000");
        EXPECT_LE(widest(unknown), 80u) << unknown;
        EXPECT_LE(widest(wide), 100u) << wide;
        // Lines use the width given: every help has a line longer than 100 unwrapped.
        EXPECT_GT(widest(whole), 100u);
        EXPECT_GT(widest(wide), 90u) << wide;
        EXPECT_EQ(words(unknown), words(whole));
        EXPECT_EQ(words(wide), words(whole));
    }
    const std::string help = helpAt({"--help"}, nullptr);
    // The exact break, with the continuation indented under the option's description (22 spaces),
    // fixes how wrapped lines are placed.
    EXPECT_NE(help.find("\n  --codepage N        the code page of the characters' names: 874, "
                        "1250, 1251,\n                      1252, "),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\n  2              a usage error: an unknown command, option or field, "
                        "a wrong\n                 value, a bad JSON document\n"),
              std::string::npos)
        << help;
}

TEST(CliSuggestions, NameTheOneClearlyClosestWordOrNone) {
    // A list like the field names, holding pairs such as `hp`/`sp` and `hp`/`hp-max`, so near ties
    // are tested.
    const std::vector<std::string> fields{"hp",       "hp-max", "sp",        "sp-max", "ac",
                                          "strength", "power",  "pole-arms", "level"};
    const std::pair<const char*, const char*> cases[] = {
        {"strenght", "strength"},  // neighbours swapped
        {"STRENGTH", "strength"},  // case alone
        {"strngth", "strength"},
        {"poleams", "pole-arms"},
        {"hp-mx", "hp-max"},
        {"lvel", "level"},
        {"hpmax", "hp-max"},
        {"stren", ""},  // three edits
        {"hq", ""},     // as near hp as sp would be, and half the word
        {"luck", ""},
        {"", ""},
        {"pwr", ""},  // two edits of three letters
    };
    // Each case expects one suggestion or none, written as an empty string.
    for (const auto& c : cases) EXPECT_EQ(closestName(c.first, fields), c.second) << c.first;
    // Two names as close: neither is suggested.
    EXPECT_EQ(closestName("sp-mx", {"sp-max", "sp-mix"}), "");
}

// The checks that a fuzz target will drive: which spellings a value may take.
TEST(CliValues, AcceptsTheSpellingsOfEachKindOfField) {
    struct Case {
        const char* argument;
        FieldId field;
        ChangeKind kind;
        std::uint32_t value;
    };
    // `level=1` stores 0 and both spellings of level 12 store 11. Names and values are matched in
    // any case, and runs of spaces inside an entry are accepted. The value of a name may itself
    // contain `=`.
    const Case cases[] = {
        {"hp=007", HitPointsField, ChangeKind::Number, 7},
        {"exp=0", ExpPointsField, ChangeKind::Number, 0},
        {"level=hero", ExpLevelField, ChangeKind::Entry, 9},
        {"level=LEVEL 12:  VANQUISHER", ExpLevelField, ChangeKind::Entry, 11},
        {"level=1", ExpLevelField, ChangeKind::Entry, 0},
        {"hacking=neophyte", HackingField, ChangeKind::Entry, 1},
        {"sorcery=Neophyte", SorceryField, ChangeKind::Entry, 1},
        {"healing=10", HealingField, ChangeKind::Entry, 9},
        {"name=a=b", NameField, ChangeKind::Text, 0},
        {"level=Level 10: Hero", ExpLevelField, ChangeKind::Entry, 9},  // any run of spaces
        {"level=level   12:   vanquisher", ExpLevelField, ChangeKind::Entry, 11},
        {"HP=1", HitPointsField, ChangeKind::Number, 1},
        {"Hp-Max=2", HitPointsMaxField, ChangeKind::Number, 2},
        {"POLE-ARMS=3", PoleArmsField, ChangeKind::Entry, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        FieldChange change;
        ValueError error;
        // Returns whether the argument was accepted, and fills either `change` or `error`. The
        // description is printed only on failure.
        ASSERT_TRUE(parseAssignment(c.argument, defaultCodePage(), &change, &error))
            << describeValueError(error);
        EXPECT_EQ(change.field, c.field);
        EXPECT_EQ(change.kind, c.kind);
        // A text change carries its value as text, so `value` is checked only for numbers and
        // entries.
        if (c.kind == ChangeKind::Text)
            EXPECT_EQ(change.text, "a=b");
        else
            EXPECT_EQ(change.value, c.value);
    }
    // The cases refuse an empty or spaced field name, `hpmax` without its dash, a bare name, a
    // plus sign, a value past two bytes, level 0, a trailing or leading space, a missing space
    // after the colon, a 31-character name, a character outside the code page, and a NUL inside a
    // name.
    const std::pair<std::string, ValueRefusal> refused[] = {
        {"=1", ValueRefusal::UnknownField},
        {"H P=1", ValueRefusal::UnknownField},
        {"hpmax=1", ValueRefusal::UnknownField},
        {"hp", ValueRefusal::NotAnAssignment},
        {"hp=+1", ValueRefusal::NotANumber},
        {"hp=65536", ValueRefusal::NotANumber},
        {"level=0", ValueRefusal::NotAnEntry},
        {"hacking=Master ", ValueRefusal::NotAnEntry},
        {"level=Level 10:Hero", ValueRefusal::NotAnEntry},
        {"level= Level 10:  Hero", ValueRefusal::NotAnEntry},
        {"name=" + repeated("\u00E9", 31), ValueRefusal::NameTooLong},
        {"name=\u03A9", ValueRefusal::NotInCodePage},
        {std::string("name=a\0b", 8), ValueRefusal::NulInName}};
    for (const auto& [argument, refusal] : refused) {
        FieldChange change;
        ValueError error;
        EXPECT_FALSE(parseAssignment(argument, defaultCodePage(), &change, &error)) << argument;
        EXPECT_EQ(error.refusal, refusal) << argument;
        // Every refusal must have a message that can be printed.
        EXPECT_FALSE(describeValueError(error).empty()) << argument;
    }
}

}  // namespace

// Batches as a user meets them: many saves, interrupted, beside failures, beside a game.
namespace batches {

// `count` copies of one save in a folder of their own, named f0000.sav and on, and what each
// holds before and after `set ... hp=7`.
struct Saves {
    TempDirectory folder;
    std::vector<std::string> paths;
    // One save's bytes shared by every copy, and what `set ... hp=7` must leave: hit points of 7
    // and the first attribute copy filled in.
    Bytes original = makeSave(demoRecord(), 11000, 5), edited;
    explicit Saves(int count) {
        RecordBuilder changed;
        changed.record = demoRecord();
        changed.number(hitPointsOffset, 2, 7);
        edited = savedAsSetSavesIt(changed, 11000, 5);
        for (int i = 0; i < count; ++i) {
            char name[16];
            // Zero-padded names, so sorting the names matches the order of the list.
            std::snprintf(name, sizeof name, "f%04d.sav", i);
            paths.push_back(folder.put(name, original));
        }
    }
};

// The processes of process group `group` that have not ended (zombies have).
int livingInGroup(pid_t group) {
    int living = 0;
    // `/proc` lists running processes by number. If it cannot be opened the loop does nothing and
    // the count is 0.
    DIR* processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        // Entries that are not numbers give 0 here and are skipped. A process that has already
        // gone fails `getpgid` and is skipped too.
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || getpgid(pid) != group) continue;
        std::string stat = text(readBytes("/proc/" + std::to_string(pid) + "/stat"));
        // The process name in `stat` is in parentheses and may contain ')' itself. The state
        // letter follows the last ')' and a space, and a zombie 'Z' is not counted.
        std::size_t end = stat.rfind(')');
        if (end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z') ++living;
    }
    if (processes) closedir(processes);
    return living;
}

// The paths of the "PATH: File has been saved" lines of `out`; every other line in `torn`.
std::vector<std::string> reportedSaves(const std::string& out, std::vector<std::string>* torn) {
    // Lines ending in ": File has been saved" give their paths in order. Anything else goes to
    // `torn`.
    std::vector<std::string> saved;
    const std::string suffix = ": File has been saved";
    std::size_t at = 0, end;
    while ((end = out.find('\n', at)) != std::string::npos) {
        std::string line = out.substr(at, end - at);
        at = end + 1;
        // The line must be longer than the suffix, so a bare suffix with no path counts as torn.
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            saved.push_back(line.substr(0, line.size() - suffix.size()));
        else
            torn->push_back(line);
    }
    // Text after the last newline is an unfinished line, as a kill can leave. It is counted as
    // torn.
    if (at < out.size()) torn->push_back(out.substr(at));
    return saved;
}

// Waits until `path` holds at least one whole line: the run is under way.
void waitForALine(const std::string& path) {
    while (text(readBytes(path)).find('\n') == std::string::npos) usleep(1000);
}

// The saves that the end of a stopped run's line names as not made: ", the first of them F"
// (F and every save after it), or ": A, B, and every save from F on", or ": A, B".
std::vector<std::string> savesNamedAsNotMade(std::string named,
                                             const std::vector<std::string>& paths) {
    // Turns the end of the stop line into the list of saves it names. For example, ": f1, and
    // every save from f4 on\n" over f0 to f5 gives f1, f4, f5, and ", the first of them f3\n"
    // gives f3, f4, f5.
    std::vector<std::string> saves;
    auto addFrom = [&](const std::string& first) {
        auto at = std::find(paths.begin(), paths.end(), first);
        // A name not in the list is recorded as such; inserting from the end then adds nothing.
        if (at == paths.end()) saves.push_back("(not a save of the run: " + first + ")");
        saves.insert(saves.end(), at, paths.end());
    };
    // A line with no newline at its end was cut short, which the comparison then reports.
    if (named.empty() || named.back() != '\n') return {"(no line end)"};
    named.pop_back();
    const std::string runOnly = ", the first of them ";
    if (named.compare(0, runOnly.size(), runOnly) == 0) {
        addFrom(named.substr(runOnly.size()));
        return saves;
    }
    if (named.compare(0, 2, ": ") != 0) return {"(neither form: " + named + ")"};
    named.erase(0, 2);
    const std::string run = "and every save from ";
    // Takes each part between ", " separators. `at = end + 2` passes the end of the text after the
    // last part and ends the loop.
    for (std::size_t at = 0; at <= named.size();) {
        std::size_t end = named.find(", ", at);
        if (end == std::string::npos) end = named.size();
        std::string part = named.substr(at, end - at);
        // A part of the form "and every save from F on" stands for F and every save after it. Any
        // other part is a single save's path.
        if (part.compare(0, run.size(), run) == 0 && part.size() > run.size() + 3 &&
            part.compare(part.size() - 3, 3, " on") == 0)
            addFrom(part.substr(run.size(), part.size() - run.size() - 3));
        else
            saves.push_back(part);
        at = end + 2;
    }
    return saves;
}

}  // namespace batches

// A set over 4,000 saves killed part-way: no process of the run is left a second
// later, every save holds its old record or its new one, and every save reported was made. Ended
// by SIGTERM, it reports every save that was made and names every one that was not; killed
// outright, at most two saves per worker are made and never reported.
TEST(CliBatches, AKilledSetLeavesNoProcessAndEverySaveOldOrNew) {
    using namespace batches;
    // Run once with a signal the program can handle and once with one it cannot.
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        Saves saves(4000);
        TempFile out(Bytes{}, ".out"), err(Bytes{}, ".err");
        std::vector<std::string> arguments{"set"};
        arguments.insert(arguments.end(), saves.paths.begin(), saves.paths.end());
        arguments.push_back("hp=7");
        // The child gets a process group of its own whose id is its process id, so
        // `livingInGroup(run)` finds every process the run started.
        pid_t run = startCli(arguments, "/dev/null", out.path, err.path, [] { setpgid(0, 0); });
        // Waits for the first saved line, so the signal comes once saves are being made and not
        // before.
        waitForALine(out.path);
        kill(run, signal);
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        // Gives any process of the run a second to end before the group is counted.
        sleep(1);
        EXPECT_EQ(batches::livingInGroup(run), 0);

        std::vector<std::string> torn;
        std::vector<std::string> reported = reportedSaves(text(out.bytes()), &torn);
        // No partial line is allowed, even after a kill.
        EXPECT_EQ(torn, std::vector<std::string>{});
        std::size_t made = 0, reportedAndMade = 0;
        std::vector<std::string> notMade;
        for (const std::string& path : saves.paths) {
            Bytes now = readBytes(path);
            bool isNew = now == saves.edited;
            // Each save holds either its old bytes or its new ones. A half-written save matches
            // neither.
            EXPECT_TRUE(isNew || now == saves.original) << path;
            made += isNew;
            bool wasReported = std::find(reported.begin(), reported.end(), path) != reported.end();
            reportedAndMade += wasReported && isNew;
            if (!isNew) notMade.push_back(path);
        }
        // Every reported save was really made.
        EXPECT_EQ(reportedAndMade, reported.size());
        EXPECT_LT(made, saves.paths.size()) << "the run was not interrupted";
        if (signal == SIGTERM) {
            // A run ended by SIGTERM exits with 143, that is 128 plus signal 15, after printing
            // its report.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
            // Under SIGTERM, every save that was made is also reported.
            EXPECT_EQ(made, reported.size());
            // A worker may have given a save back while others went on, so the saves not made
            // are a gap or two, then the rest of the list: the line names exactly those.
            std::string line = text(err.bytes());
            std::string counted =
                "orvandel-cli: stopped by signal 15: " + std::to_string(notMade.size()) +
                " of the 4000 saves " + (notMade.size() == 1 ? "was" : "were") + " not made";
            ASSERT_EQ(line.compare(0, counted.size(), counted), 0) << line;
            // The saves named after the count must be exactly those not made, in the list's order.
            EXPECT_EQ(savesNamedAsNotMade(line.substr(counted.size()), saves.paths), notMade)
                << line;
        } else {
            EXPECT_LE(made - reported.size(), 16u);
        }
    }
}

// 40 saves, the third and the thirtieth read-only, both streams into one file: the lines come in
// the list's order, and the exit code says that saves failed, even when the program was started
// with SIGCHLD ignored, as some supervisors start their children.
TEST(CliBatches, FailuresComeInTheListsOrderAndFailTheRun) {
    using namespace batches;
    // A signal that is ignored stays ignored in the started program after `exec`, so the run must
    // still learn the outcome of its own workers.
    for (bool childSignalIgnored : {false, true}) {
        SCOPED_TRACE(childSignalIgnored ? "SIGCHLD ignored" : "SIGCHLD as usual");
        Saves saves(40);
        std::string expected;
        for (std::size_t i = 0; i < saves.paths.size(); ++i) {
            // The third and the thirtieth save are made read-only; their lines are the two
            // failures.
            if (i == 2 || i == 29) {
                chmod(saves.paths[i].c_str(), 0444);
                expected +=
                    "orvandel-cli: Cannot open " + saves.paths[i] + ": the file is read-only.\n";
            } else {
                expected += saves.paths[i] + ": File has been saved\n";
            }
        }
        TempFile both(Bytes{}, ".out");
        std::vector<std::string> arguments{"set"};
        arguments.insert(arguments.end(), saves.paths.begin(), saves.paths.end());
        arguments.push_back("hp=7");
        // Standard output and standard error go to the same file, so the check covers how the two
        // streams interleave.
        pid_t run = startCli(arguments, "/dev/null", both.path, both.path, [=] {
            if (childSignalIgnored) signal(SIGCHLD, SIG_IGN);
        });
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        // Two failed saves make the run exit 1, whether SIGCHLD is ignored or not.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // The lines must come one per save, in the list's order, with failures among the
        // successes.
        EXPECT_EQ(text(both.bytes()), expected);
    }
}

// A stop that leaves a gap (a save given back unmade while later ones were made) names each save
// not made, not only the first of the run at the end; a stop that leaves one run at the end names
// its first.
TEST(CliBatches, AStopNamesEverySaveItLeftUnmade) {
    const std::vector<std::string> files = {"f0", "f1", "f2", "f3", "f4", "f5"};
    struct Case {
        const char* what;
        std::size_t givenBack;  // made NotMade while the run goes on; files.size(): none
        std::size_t stopsAt;    // the save during which the signal comes
        const char* named;
    };
    const Case cases[] = {
        {"one run at the end", files.size(), 2,
         "3 of the 6 saves were not made, the first of them f3"},
        {"a gap, then a run at the end", 1, 3,
         "3 of the 6 saves were not made: f1, and every save from f4 on"},
        {"a gap, and the last save the one stopped", 1, 5, "1 of the 6 saves was not made: f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        BatchReport report = saveAll(platformFileAccess, files,
                                     [&](const std::string& file, const FileAccess&, std::size_t) {
                                         std::size_t index =
                                             static_cast<std::size_t>(file[1] - '0');
                                         // This save gives up unmade while the run goes on;
                                         // `files.size()` matches no index.
                                         if (index == c.givenBack) return SaveResult::NotMade;
                                         // The signal arrives while this save is being made. The
                                         // save still returns as made, and the saves after it are
                                         // never tried.
                                         if (index == c.stopsAt) raise(SIGINT);
                                         return SaveResult::Saved;
                                     });
        std::string err = testing::internal::GetCapturedStderr();
        // In the first case only f3 onward are missing, so the short form names the first of them.
        // In the second case, f1 and f4 onward are missing, so each is listed. In the third case
        // the stop comes at the last save, so only f1 is named.
        EXPECT_EQ(err, std::string("orvandel-cli: stopped by signal 2: ") + c.named + "\n");
        // A run stopped by SIGINT reports 128 + 2, that is 130.
        EXPECT_EQ(report.exitCode, 128 + SIGINT);
    }
}

// Paths that are no saves are refused at once, each with its reason, and the saves among them
// are shown all the same.
TEST(CliErrors, APathThatIsNoRegularFileIsRefusedAtOnceWithTheReason) {
    TempDirectory folder;
    const std::string first = folder.put("a.sav", makeSave(demoRecord(), 11000));
    const std::string last = folder.put("z.sav", makeSave(unlisted(), 11000));
    const std::string fifo = folder.file("fifo.sav"), loop = folder.file("loop.sav");
    const std::string socketPath = folder.file("socket.sav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A link to itself, so opening it fails with too many levels of links.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    // Binding a local socket creates a socket file at the path; the test closes it at the end.
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::string, RecordFileError> refused[] = {
        {fifo, RecordFileError::NotRegularFile},
        {"/dev/zero", RecordFileError::NotRegularFile},
        {socketPath, RecordFileError::NotRegularFile},
        {loop, RecordFileError::SymlinkLoop},
    };
    // Each path is refused by the two read commands and by `set`, each with the reason the library
    // gives.
    for (const char* command : {"show", "export", "set"}) {
        SCOPED_TRACE(command);
        for (const auto& path : refused) {
            std::vector<std::string> arguments{command, path.first};
            if (std::string(command) == "set") arguments.push_back("hp=1");
            CliRun run = runCli(arguments);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "orvandel-cli: Cannot open " + path.first + ": " +
                                   recordFileErrorReason(path.second) + ".\n");
        }
    }
    // The refused paths sit between two real saves. Both saves are still shown, and the run exits
    // 1.
    CliRun shown = runCli({"show", first, fifo, loop, last});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.out.find("Aldric Thornvale"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(last), std::string::npos) << shown.out;
    close(listening);
}

// A pattern such as *.sav that takes in a save named like a change (hp=1.sav) is refused as
// ambiguous and writes nothing; given with its folder, the save is a save.
TEST(CliSet, AFileNamedLikeAChangeIsRefusedAsAmbiguous) {
    TempDirectory folder;
    for (const char* name : {"a.sav", "hp=1.sav", "name=Pwned.sav"})
        folder.put(name, makeSave(demoRecord(), 11000));
    // A snapshot of the folder, so the check after the run catches any write or new file.
    const auto before = folder.contents();
    auto inFolder = [&] {
        // Runs in the child, so the relative names below point to the folder's files.
        if (chdir(folder.path.c_str()) != 0) _exit(126);
    };
    // Two of these words are both existing files and valid assignments. `set` must refuse the run
    // as a whole and name each of them.
    CliRun run = runCli({"set", "a.sav", "hp=1.sav", "name=Pwned.sav", "hp=2"}, "", "", inFolder);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    for (const char* argument : {"hp=1.sav", "name=Pwned.sav"})
        EXPECT_NE(run.err.find(std::string("set: ") + argument +
                               " reads as NAME=VALUE but is also a file here, so nothing was "
                               "written; give the file with its folder (./" +
                               argument),
                  std::string::npos)
            << run.err;
    EXPECT_EQ(folder.contents(), before);

    // With its folder given, the same file is a save and the change is made.
    CliRun given = runCli({"set", "./hp=1.sav", "hp=2"}, "", "", inFolder);
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(given.out, "./hp=1.sav: File has been saved\n");
}

// A game that saves by truncating its save and writing it again, in two halves: with --wait, a
// set beside it succeeds, or at worst is refused as in use once the wait is over. With a lease,
// the game's open waits while the set reads; where no lease can be had, the set meets the file
// empty or half written, and tries again.
TEST(CliRetries, WaitOutlastsAGameThatTruncatesAndRewritesTheSave) {
    const Bytes original = makeSave(demoRecord(), 12000);
    for (bool leases : {true, false}) {
        SCOPED_TRACE(leases ? "with leases" : "without leases");
        // Without leases the test depends on the system-call fault helper. Where the helper does
        // not work, that case is skipped.
        if (!leases && !systemCallFaultsWork()) continue;
        TempFile save(original);
        // Without leases a save is taken only once it has settled: there the game rests longer
        // than the settle time between two of its saves, and fewer sets are tried.
        const useconds_t rest = leases ? 3000 : 700000;
        const int tries = leases ? runsOf(50) : std::max(1, runsOf(6));
        Neighbour game([&] {
            // Opening with truncation empties the file first. The two halves follow with a
            // millisecond between them, so a reader can find the save empty or half written.
            int descriptor = open(save.path.c_str(), O_WRONLY | O_TRUNC);
            if (descriptor < 0) _exit(1);
            usleep(1000);
            std::size_t half = original.size() / 2;
            if (write(descriptor, original.data(), half) < 0) _exit(1);
            usleep(1000);
            if (write(descriptor, original.data() + half, original.size() - half) < 0) _exit(1);
            close(descriptor);
            usleep(rest);
        });
        auto sets = [&] {
            int saved = 0;
            std::string otherwise;
            for (int i = 0; i < tries; ++i) {
                CliRun run = runCli({"set", "--wait", "2", save.path, "hp=7"});
                // The one failure accepted is a refusal as in use after the full two-second wait.
                bool heldAtTheLimit =
                    run.err.find(" Tried again for 2 seconds.\n") != std::string::npos &&
                    (run.err.find("being written by another program") != std::string::npos ||
                     run.err.find("has the file open for writing") != std::string::npos);
                if (run.exitCode == 0)
                    ++saved;
                else if (!heldAtTheLimit)
                    otherwise += run.err;
            }
            // The result text is the count saved, then a semicolon, then every other error.
            return std::to_string(saved) + " saved; " + otherwise;
        };
        std::string outcome =
            leases ? sets() : runWithFailingCalls({{SYS_fcntl, F_SETLEASE, EINVAL}}, sets);
        std::cout << "  " << tries << " sets --wait 2 while the game saved " << game.rounds()
                  << " times: " << outcome << "\n";
        // Nothing after the semicolon: no error other than the accepted refusal.
        EXPECT_EQ(outcome.substr(outcome.find(';')), "; ");
        // At least one set must have saved.
        EXPECT_NE(outcome.rfind("0 saved", 0), 0u);
    }
}

// Saves made while their lines could not be printed are still told, on standard error.
TEST(CliErrors, ASetWhoseOutputCannotBeWrittenSaysHowManySavesWereMade) {
    TempFile first(makeSave(demoRecord(), 12000)), second(makeSave(demoRecord(), 12000));
    // Standard output cannot be written, and one of the three saves does not exist.
    CliRun run =
        runCli({"set", first.path, second.path, "/nonexistent.sav", "hp=5"}, "", "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    // The missing save's line comes first. The summary then counts the two saves that were made,
    // and names the failed ones as the lines above.
    EXPECT_EQ(run.err,
              "orvandel-cli: Cannot open /nonexistent.sav: the file does not exist.\n"
              "orvandel-cli: cannot write standard output, so the saves' lines were lost: 2 of "
              "the 3 saves were made; those that were not are named above\n");
    RecordBuilder changed;
    changed.record = demoRecord();
    changed.number(hitPointsOffset, 2, 5);
    EXPECT_EQ(first.bytes(), savedAsSetSavesIt(changed, 12000, 7));

    // Enough saves for workers.
    batches::Saves saves(40);
    std::vector<std::string> arguments{"set"};
    arguments.insert(arguments.end(), saves.paths.begin(), saves.paths.end());
    arguments.push_back("hp=7");
    CliRun many = runCli(arguments, "", "/dev/full");
    EXPECT_EQ(many.exitCode, 1);
    // Every save was made, so the summary has no list of failed saves to point to.
    EXPECT_EQ(many.err,
              "orvandel-cli: cannot write standard output, so the saves' lines were lost: 40 of "
              "the 40 saves were made\n");
    // The lost output does not undo the saves: every file holds the edit.
    for (const std::string& path : saves.paths) EXPECT_EQ(readBytes(path), saves.edited) << path;
}

// The command's own standard input (or another descriptor it was started with) on the save is no
// other program: the save is shown and written, not refused as in use.
TEST(CliRetries, TheCommandsOwnDescriptorIsNoOtherProgram) {
    TempFile save(makeSave(demoRecord(), 12000));
    TempFile out(Bytes{}, ".out"), err(Bytes{}, ".err");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // `O_RDONLY` or `O_RDWR`, the mode in which descriptor 3 holds the save.
        int flags;  // how descriptor 3 holds the save: read-only, or for writing too
    };
    const Case cases[] = {
        {"set on its read-only descriptor", {"set", "/dev/fd/3", "hp=5"}, O_RDONLY},
        {"show on a descriptor that may write", {"show", "/dev/fd/3"}, O_RDWR},
        {"set on a descriptor that may write", {"set", "/dev/fd/3", "hp=6"}, O_RDWR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = save.path;
        const int flags = c.flags;
        // In the child, the save is opened and placed at descriptor 3 before the program starts,
        // so `/dev/fd/3` names the program's own open file.
        pid_t run = startCli(c.arguments, "/dev/null", out.path, err.path, [&path, flags] {
            int held = open(path.c_str(), flags);
            if (held < 0 || dup2(held, 3) < 0) _exit(126);
        });
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        // The run must succeed with nothing on standard error, so its own descriptor is not taken
        // for another program's.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(err.bytes());
        EXPECT_EQ(text(err.bytes()), "");
    }
    RecordBuilder changed;
    changed.record = demoRecord();
    changed.number(hitPointsOffset, 2, 6);
    // The cases run in order, so the last set, with hit points of 6, decides the final bytes.
    EXPECT_EQ(save.bytes(), savedAsSetSavesIt(changed, 12000, 7));
}
