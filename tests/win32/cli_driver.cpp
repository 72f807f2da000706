// Runs orvandel-cli.exe as a Windows user would, through a table of show, set, export and import
// cases: each case gets a fresh saved game in WORK, runs the program with its standard streams in
// files, and compares the exact bytes of its output, its errors, its exit code and the save
// afterwards. Some cases make the save read-only, or hold it open from this process without
// sharing. It also reads the version resources of the executables given.
//
// It also checks the compiled code page tables against MultiByteToWideChar, and the history's
// file calls that both programs share.
//
// orvandel-cli-driver CLI WORK RESULTS [EXE...]
// orvandel-cli-driver --no-choosable-code-page CLI WORK RESULTS
// Every line goes to stdout and to RESULTS; the last one is "N passed, M failed". The second
// form runs, under a system code page that cannot be chosen (Wine started with
// LC_ALL=ja_JP.UTF-8: 932), the cases for it instead of the others.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_line.h"
#include "history/save_history.h"
#include "orvandel_version.h"
#include "record/file_access.h"
#include "record/file_access_win32.h"
#include "record/record_layout.h"
#include "tests/fixtures/save_fixture.h"
#include "tests/win32/history_text.h"
#include "text/code_page.h"

namespace {

FILE* results;
int passed, failed;

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (results) {
        std::fputs(line.c_str(), results);
        std::fflush(results);
    }
}

// Counts a check and says how it went: "ok: WHAT", or "FAILED: WHAT" and each fault under it.
void tell(const std::string& what, const std::vector<std::string>& faults) {
    if (faults.empty()) {
        ++passed;
        say("ok: " + what + "\n");
        return;
    }
    ++failed;
    say("FAILED: " + what + "\n");
    for (const std::string& fault : faults) say("    " + fault + "\n");
}

// Text as the program writes it on Windows: its streams are in text mode, so each line ends in
// CR LF.
std::string windowsLines(const std::string& text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Bytes shown readably in a failure line.
std::string visible(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else
            shown += static_cast<char>(c);
    }
    return shown;
}

std::string readFile(const std::string& path) {
    Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFile(const std::string& path, const std::string& text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
}

struct Run {
    int exitCode = -1;
    std::string out, err;
};

// `text` in the ANSI code page as UTF-8.
std::string utf8FromAnsi(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    std::string utf8(3 * wide.size(), '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

// `text` in the code page `codePage` (CP_ACP or CP_UTF8) as UTF-16.
std::wstring wideFrom(const std::string& text, UINT codePage) {
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// Runs the UTF-16 `line` in `folder` with `input` as standard input, its standard streams in
// `streamFolder`; bounded to 20 seconds.
Run runWideLine(std::wstring line, const std::wstring& folder, const std::string& input,
                const std::string& streamFolder) {
    Run run;
    std::string inPath = streamFolder + "\\stdin.txt", outPath = streamFolder + "\\stdout.txt",
                errPath = streamFolder + "\\stderr.txt";
    writeFile(inPath, input);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileA(inPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                            0, nullptr);
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.c_str(), &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Runs `commandLine` in `folder` with `input` as standard input; bounded to 20 seconds. The
// command line is in the ANSI code page, as a program that calls CreateProcessA passes it, or
// with `unicode` in UTF-8, given to CreateProcessW as UTF-16. The standard streams are files in
// `streams`, by default `folder`: a folder of its own for each run, since Wine may still hold
// the files of the last run for a moment.
Run runProgram(const std::string& commandLine, const std::string& folder, const std::string& input,
               bool unicode, const std::string& streams = "") {
    // An ANSI command line reaches the program as CreateProcessA would pass it: through CP_ACP.
    UINT codePage = unicode ? CP_UTF8 : CP_ACP;
    return runWideLine(wideFrom(commandLine, codePage), wideFrom(folder, codePage), input,
                       streams.empty() ? folder : streams);
}

// A line's time (UTC) as history lists it: local, with the offset from UTC that Windows gives in
// this process for that instant.
std::string windowsLocalTime(const char* utc) {
    SYSTEMTIME universal{}, local{};
    int parts[7] = {};
    std::sscanf(utc, "%d-%d-%dT%d:%d:%d.%d", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                &parts[5], &parts[6]);
    WORD* fields[] = {&universal.wYear,        &universal.wMonth,  &universal.wDay,
                      &universal.wHour,        &universal.wMinute, &universal.wSecond,
                      &universal.wMilliseconds};
    for (int i = 0; i < 7; ++i) *fields[i] = static_cast<WORD>(parts[i]);
    FILETIME universalFile{}, localFile{};
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    SystemTimeToFileTime(&universal, &universalFile);
    SystemTimeToFileTime(&local, &localFile);
    auto ticks = [](const FILETIME& file) {
        return static_cast<long long>((static_cast<unsigned long long>(file.dwHighDateTime) << 32) |
                                      file.dwLowDateTime);
    };
    const long long minutes = (ticks(localFile) - ticks(universalFile)) / 600000000LL;
    const long long away = minutes < 0 ? -minutes : minutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.wYear,
                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  local.wMilliseconds, minutes < 0 ? '-' : '+', static_cast<int>(away / 60),
                  static_cast<int>(away % 60));
    return text;
}

// ---- The cases

// HeldOpen: this process holds the save open without sharing throughout the run; HeldBriefly:
// the same for 300 ms from the start, as a virus scanner would; HeldForWriting: open for writing,
// sharing reading and writing, throughout; HeldWritingSharingAll: the same, sharing deleting too;
// HeldReadingSharingAll: open for reading only, sharing everything; HeldReadingSharingRead: open
// for reading, sharing only reading.
enum class Setup {
    Plain,
    ReadOnly,
    HeldOpen,
    HeldBriefly,
    HeldForWriting,
    HeldWritingSharingAll,
    HeldReadingSharingAll,
    HeldReadingSharingRead,
    Missing
};
enum class After { Unchanged, Edited, Renamed };

struct CliCase {
    const char* name;
    Setup setup;
    // Arguments, each quoted on the command line. In arguments and expected texts, {save} is
    // the save's full path, {folder} the case's folder; {json} is replaced by the path of a
    // file holding `json`.
    std::vector<std::string> arguments;
    std::string json;  // the JSON file's contents, or standard input for "-"
    int exitCode;
    std::string out;  // standard output, lines ending in \n here
    std::string err;
    After after;
    std::string startName = "";  // when given, the character's name (its bytes) before the run
    std::string storedName = "Brynja Vale";  // After::Renamed: the name's bytes afterwards
    std::string saveName = "hero.sav";       // the save's name in the ANSI code page
    bool unicodeCommandLine = false;         // the arguments in UTF-8 through CreateProcessW
};

const std::string demoShow = std::string("{save}\n") + demoCharacterShown;

// The demo character after `set level=Hero long-edged=Expert strength=18`, as export writes it.
const std::string editedExport =
    "{\n"
    "  \"name\": \"Aldric Thornvale\",\n"
    "  \"hp\": 87,\n"
    "  \"hp-max\": 112,\n"
    "  \"sp\": 40,\n"
    "  \"sp-max\": 64,\n"
    "  \"ac\": 23,\n"
    "  \"exp\": 48250,\n"
    "  \"level\": \"Level 10:  Hero\",\n"
    "  \"strength\": 18,\n"
    "  \"agility\": 14,\n"
    "  \"endurance\": 16,\n"
    "  \"accuracy\": 12,\n"
    "  \"talent\": 9,\n"
    "  \"power\": 11,\n"
    "  \"long-edged\": \"Expert\",\n"
    "  \"hacking\": \"Novice\",\n"
    "  \"pole-arms\": \"Neophyte\",\n"
    "  \"projectile\": \"Skilled\",\n"
    "  \"wizardry\": \"Neophyte\",\n"
    "  \"sorcery\": \"Initiate\",\n"
    "  \"enchantry\": \"Novice\",\n"
    "  \"healing\": \"Average\"\n"
    "}\n";

const std::string demoExport =
    replaced(replaced(replaced(editedExport, "Level 10:  Hero", "Level 7:  Gallant"),
                      "\"strength\": 18", "\"strength\": 17"),
             "\"Expert\"", "\"Stalwart\"");

// Names and paths beyond ASCII: the driver's command line is in the ANSI code page (1252 in
// the tests' Wine prefix), what the program prints is UTF-8.
const std::string zoeAnsi = "Zo\xEB", zoeUtf8 = "Zo\xC3\xAB";
const std::string herosAnsi = "h\xE9ros.sav";

const std::string demoJsonLine =
    "{\"file\":\"{saveJson}\",\"character\":{\"name\":\"Aldric Thornvale\",\"hp\":87,"
    "\"hp-max\":112,\"sp\":40,\"sp-max\":64,\"ac\":23,\"exp\":48250,\"level\":\"Level 7:  "
    "Gallant\",\"strength\":17,\"agility\":14,\"endurance\":16,\"accuracy\":12,\"talent\":9,"
    "\"power\":11,\"long-edged\":\"Stalwart\",\"hacking\":\"Novice\",\"pole-arms\":\"Neophyte\","
    "\"projectile\":\"Skilled\",\"wizardry\":\"Neophyte\",\"sorcery\":\"Initiate\","
    "\"enchantry\":\"Novice\",\"healing\":\"Average\"}}\n";

const std::string saved = "{save}: File has been saved\n";
const std::string readOnly = "orvandel-cli: Cannot open {save}: the file is read-only.\n";
const std::string inUse =
    "orvandel-cli: Cannot open {save}: the file is in use by another program.\n";

const std::vector<CliCase> cliCases = {
    {"show", Setup::Plain, {"show", "{save}"}, "", 0, demoShow, "", After::Unchanged},
    {"show, a path relative to the current folder",
     Setup::Plain,
     {"show", "hero.sav"},
     "",
     0,
     replaced(demoShow, "{save}", "hero.sav"),
     "",
     After::Unchanged},
    {"show, a path with forward slashes",
     Setup::Plain,
     {"show", "{saveSlashes}"},
     "",
     0,
     replaced(demoShow, "{save}", "{saveSlashes}"),
     "",
     After::Unchanged},
    {"show, a path with a space",
     Setup::Plain,
     {"show", "{folder}\\my saves\\hero.sav"},
     "",
     0,
     replaced(demoShow, "{save}", "{folder}\\my saves\\hero.sav"),
     "",
     After::Unchanged},
    {"show --json",
     Setup::Plain,
     {"show", "--json", "{save}"},
     "",
     0,
     demoJsonLine,
     "",
     After::Unchanged},
    {"show, a missing file among two",
     Setup::Plain,
     {"show", "{folder}\\none.sav", "{save}"},
     "",
     1,
     demoShow,
     "orvandel-cli: Cannot open {folder}\\none.sav: the file does not exist.\n",
     After::Unchanged},
    {"set",
     Setup::Plain,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     0,
     saved,
     "",
     After::Edited},
    {"set, a name with a space, relative path",
     Setup::Plain,
     {"set", "hero.sav", "name=Brynja Vale"},
     "",
     0,
     "hero.sav: File has been saved\n",
     "",
     After::Renamed},
    {"set, wrong values",
     Setup::Plain,
     {"set", "{save}", "strength=300", "wizardry=Expert"},
     "",
     2,
     "",
     "orvandel-cli: {save}: strength: \"300\" is not a whole number from 0 to 255\n"
     "orvandel-cli: {save}: wizardry: \"Expert\" is not a magic rank; give 1-10 or one of "
     "Initiate, Neophyte, Novice, Average, Skilled, Accomplished, Adept, Sage, Maren, Master\n"
     "orvandel-cli: {save}: nothing was written\n",
     After::Unchanged},
    {"export", Setup::Plain, {"export", "{save}"}, "", 0, demoExport, "", After::Unchanged},
    {"import from a file",
     Setup::Plain,
     {"import", "{save}", "{json}"},
     editedExport,
     0,
     saved,
     "",
     After::Edited},
    {"import from standard input",
     Setup::Plain,
     {"import", "{save}", "-"},
     editedExport,
     0,
     saved,
     "",
     After::Edited},
    {"import, a malformed document",
     Setup::Plain,
     {"import", "{save}", "-"},
     "{\"name\":",
     2,
     "",
     "orvandel-cli: standard input: parse error at line 1, column 9: syntax error while parsing "
     "value - unexpected end of input; expected '[', '{', or a literal; nothing was written to "
     "{save}\n",
     After::Unchanged},
    {"import, a missing document",
     Setup::Plain,
     {"import", "{save}", "{folder}\\none.json"},
     "",
     1,
     "",
     "orvandel-cli: Cannot read {folder}\\none.json: No such file or directory.\n",
     After::Unchanged},
    {"show, a read-only save (it only reads)",
     Setup::ReadOnly,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"set, a read-only save",
     Setup::ReadOnly,
     {"set", "{save}", "strength=18"},
     "",
     1,
     "",
     readOnly,
     After::Unchanged},
    {"import, a read-only save",
     Setup::ReadOnly,
     {"import", "{save}", "-"},
     editedExport,
     1,
     "",
     readOnly,
     After::Unchanged},
    {"show, a save held open without sharing",
     Setup::HeldOpen,
     {"show", "{save}"},
     "",
     1,
     "",
     inUse,
     After::Unchanged},
    {"set, a save held open without sharing",
     Setup::HeldOpen,
     {"set", "{save}", "strength=18"},
     "",
     1,
     "",
     inUse,
     After::Unchanged},
    {"export, a save held open without sharing",
     Setup::HeldOpen,
     {"export", "{save}"},
     "",
     1,
     "",
     inUse,
     After::Unchanged},
    {"set, a save held open without sharing for 300 ms, then let go",
     Setup::HeldBriefly,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     0,
     saved,
     "",
     After::Edited},
    // A program that only reads, sharing writing, stops nothing; one that shares only reading
    // stops a set, whose load would write; one that has the save open for writing stops a save,
    // and says so, but not a read, taken once the save has settled.
    {"show, a save that another program has open for writing",
     Setup::HeldForWriting,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"set, a save that another program has open for writing",
     Setup::HeldForWriting,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     1,
     "",
     "orvandel-cli: Cannot save {save}: another program has the file open for writing (the game "
     "may be running).\n",
     After::Unchanged},
    {"show, a save that another program has open for writing, sharing everything",
     Setup::HeldWritingSharingAll,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"set, a save that another program has open for writing, sharing everything",
     Setup::HeldWritingSharingAll,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     1,
     "",
     "orvandel-cli: Cannot save {save}: another program has the file open for writing (the game "
     "may be running).\n",
     After::Unchanged},
    {"show, a save that another program reads, sharing everything",
     Setup::HeldReadingSharingAll,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"set, a save that another program reads, sharing everything",
     Setup::HeldReadingSharingAll,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     0,
     saved,
     "",
     After::Edited},
    {"show, a save that another program reads, sharing only reading",
     Setup::HeldReadingSharingRead,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"set, a save that another program reads, sharing only reading",
     Setup::HeldReadingSharingRead,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     1,
     "",
     inUse,
     After::Unchanged},
    {"set, a name in the ANSI code page",
     Setup::Plain,
     {"set", "{save}", "name=" + zoeAnsi},
     "",
     0,
     saved,
     "",
     After::Renamed,
     "",
     zoeAnsi},
    {"show, a name beyond ASCII is printed in UTF-8",
     Setup::Plain,
     {"show", "{save}"},
     "",
     0,
     replaced(demoShow, "Aldric Thornvale", zoeUtf8),
     "",
     After::Unchanged,
     zoeAnsi},
    {"export, a name beyond ASCII",
     Setup::Plain,
     {"export", "{save}"},
     "",
     0,
     replaced(demoExport, "Aldric Thornvale", zoeUtf8),
     "",
     After::Unchanged,
     zoeAnsi},
    {"import, a name beyond ASCII",
     Setup::Plain,
     {"import", "{save}", "{json}"},
     replaced(demoExport, "Aldric Thornvale", "\xC5\x92uvre"),  // Œuvre
     0,
     saved,
     "",
     After::Renamed,
     "",
     "\x8C"
     "uvre"},
    {"import, a name the code page cannot hold",
     Setup::Plain,
     {"import", "{save}", "{json}"},
     replaced(demoExport, "Aldric Thornvale", "\xCE\xA9"),  // Ω
     2,
     "",
     "orvandel-cli: {json}: name: \"\xCE\xA9\": \"\xCE\xA9\" (U+03A9) is not a character of "
     "code page 1252; nothing was written to {save}\n",
     After::Unchanged},
    {"show, a path beyond ASCII",
     Setup::Plain,
     {"show", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged,
     "",
     "",
     herosAnsi},
    {"set, a path beyond ASCII",
     Setup::Plain,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     0,
     saved,
     "",
     After::Edited,
     "",
     "",
     herosAnsi},
    {"show, a missing file beyond ASCII is named in UTF-8",
     Setup::Plain,
     {"show", "{folder}\\n\xE9on.sav"},
     "",
     1,
     "",
     "orvandel-cli: Cannot open {folder}\\n\xC3\xA9on.sav: the file does not exist.\n",
     After::Unchanged},
    {"show, a missing file that the ANSI code page cannot spell is named in UTF-8",
     Setup::Plain,
     {"show", "{folder}\\\xCE\xA9.sav"},
     "",
     1,
     "",
     "orvandel-cli: Cannot open {folder}\\\xCE\xA9.sav: the file does not exist.\n",
     After::Unchanged,
     "",
     "",
     "hero.sav",
     true},
    {"import, a missing document that the ANSI code page cannot spell",
     Setup::Plain,
     {"import", "{save}", "{folder}\\\xCE\xA9.json"},
     "",
     1,
     "",
     "orvandel-cli: Cannot read {folder}\\\xCE\xA9.json: No such file or directory.\n",
     After::Unchanged,
     "",
     "",
     "hero.sav",
     true},
    {"--version",
     Setup::Plain,
     {"--version"},
     "",
     0,
     std::string("orvandel-cli ") + ORVANDEL_VERSION + "\n",
     "",
     After::Unchanged},
    {"no subcommand",
     Setup::Plain,
     {},
     "",
     2,
     "",
     "orvandel-cli: a command is required: show, set, export, import, history, restore or "
     "completion\nRun with "
     "--help for more "
     "information.\n",
     After::Unchanged},
};

std::string expand(const std::string& text, const std::string& save, const std::string& folder,
                   const std::string& json) {
    std::string slashes = replaced(save, "\\", "/");
    std::string result = replaced(text, "{saveSlashes}", slashes);
    result = replaced(result, "{saveJson}", replaced(save, "\\", "\\\\"));
    result = replaced(result, "{save}", save);
    result = replaced(result, "{folder}", folder);
    return replaced(result, "{json}", json);
}

// The demo save after the edit of the "set" case, byte by byte.
Bytes editedSave(Bytes save) {
    std::size_t record = recordOffsetIn(save);
    save[record + layout::levelOffset] = 9;                     // Level 10:  Hero
    save[record + layout::longEdgedOffset] = 9;                 // Expert
    save[record + layout::attributesFirstCopyOffset + 0] = 18;  // Strength, both copies
    save[record + layout::attributesOffset + 0] = 18;
    return save;
}

Bytes renamedSave(Bytes save, const std::string& name) {
    std::size_t record = recordOffsetIn(save);
    // With its NUL; the name's other bytes stay.
    std::memcpy(&save[record + layout::nameOffset], name.c_str(), name.size() + 1);
    return save;
}

std::string quoted(const std::string& argument) {
    return "\"" + argument + "\"";
}

bool readOnlyFilesAreWritable;

void runCase(const std::string& cli, const std::string& work, int number, const CliCase& c) {
    std::string folder = work + "\\case" + std::to_string(number);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string save = folder + "\\" + c.saveName;
    std::string json = folder + "\\hero.json";
    const Bytes plain = makeSave(demoRecord(), demoSaveLength, 2026);
    const Bytes demo = c.startName.empty() ? plain : renamedSave(plain, c.startName);
    SetFileAttributesA(save.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeBytes(save, demo);
    CreateDirectoryA((folder + "\\my saves").c_str(), nullptr);
    writeBytes(folder + "\\my saves\\hero.sav", plain);
    writeFile(json, c.json);

    if (c.setup == Setup::ReadOnly) {
        SetFileAttributesA(save.c_str(), FILE_ATTRIBUTE_READONLY);
        if (readOnlyFilesAreWritable) {
            say(std::string("skipped: ") + c.name + " (read-only files are writable here)\n");
            SetFileAttributesA(save.c_str(), FILE_ATTRIBUTE_NORMAL);
            return;
        }
    }
    HANDLE held = INVALID_HANDLE_VALUE, letGo = nullptr;
    if (c.setup == Setup::HeldOpen || c.setup == Setup::HeldBriefly)
        held = CreateFileA(save.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (c.setup == Setup::HeldForWriting)
        held = CreateFileA(save.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (c.setup == Setup::HeldWritingSharingAll)
        held = CreateFileA(save.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (c.setup == Setup::HeldReadingSharingAll)
        held =
            CreateFileA(save.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (c.setup == Setup::HeldReadingSharingRead)
        held = CreateFileA(save.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (c.setup == Setup::HeldBriefly && held != INVALID_HANDLE_VALUE) {
        letGo = CreateThread(
            nullptr, 0,
            [](void* handle) -> DWORD {
                Sleep(300);
                CloseHandle(static_cast<HANDLE>(handle));
                return 0;
            },
            held, 0, nullptr);
        if (!letGo) CloseHandle(held);
    }

    std::string commandLine = quoted(cli);
    for (const std::string& argument : c.arguments)
        commandLine += " " + quoted(expand(argument, save, folder, json));
    bool usesStandardInput = !c.arguments.empty() && c.arguments.back() == "-";
    Run run =
        runProgram(commandLine, folder, usesStandardInput ? c.json : "", c.unicodeCommandLine);
    if (letGo) {
        WaitForSingleObject(letGo, INFINITE);
        CloseHandle(letGo);
    } else if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    SetFileAttributesA(save.c_str(), FILE_ATTRIBUTE_NORMAL);

    std::vector<std::string> faults;
    if (c.setup != Setup::Plain && c.setup != Setup::ReadOnly && c.setup != Setup::Missing &&
        (held == INVALID_HANDLE_VALUE || (c.setup == Setup::HeldBriefly && !letGo)))
        faults.push_back("the save could not be held open");
    if (run.exitCode != c.exitCode)
        faults.push_back("exit code " + std::to_string(run.exitCode) + ", expected " +
                         std::to_string(c.exitCode));
    // The program names files in UTF-8.
    std::string shownSave = utf8FromAnsi(save), shownFolder = utf8FromAnsi(folder);
    std::string out = windowsLines(expand(c.out, shownSave, shownFolder, json));
    std::string err = windowsLines(expand(c.err, shownSave, shownFolder, json));
    if (run.out != out)
        faults.push_back("standard output \"" + visible(run.out) + "\", expected \"" +
                         visible(out) + "\"");
    if (run.err != err)
        faults.push_back("standard error \"" + visible(run.err) + "\", expected \"" + visible(err) +
                         "\"");
    Bytes expected = c.after == After::Edited    ? editedSave(demo)
                     : c.after == After::Renamed ? renamedSave(demo, c.storedName)
                                                 : demo;
    if (readBytes(save) != expected) faults.push_back("the save's bytes are not as expected");

    tell(std::string("cli ") + c.name, faults);
}

// With no code page to convert names in, a command that converts one asks for --codepage and
// writes nothing; the others run.
const std::string noCodePage =
    "orvandel-cli: the system's code page 932 is not one of 874, 1250, 1251, 1252, 1253, 1254, "
    "1255, 1256, 1257, 1258, so names cannot be converted; choose one with --codepage or "
    "ORVANDEL_CODEPAGE\n";

const std::vector<CliCase> noChoosableCodePageCases = {
    // Completion reads no save, and asks for no code page.
    {"932: completion",
     Setup::Plain,
     {"completion", "tcsh"},
     "",
     2,
     "",
     "orvandel-cli: completion: \"tcsh\" is not a shell that orvandel-cli completes in; give bash, "
     "zsh, fish or powershell\n",
     After::Unchanged},
    {"932: show", Setup::Plain, {"show", "{save}"}, "", 2, "", noCodePage, After::Unchanged},
    {"932: export", Setup::Plain, {"export", "{save}"}, "", 2, "", noCodePage, After::Unchanged},
    {"932: set, a name",
     Setup::Plain,
     {"set", "{save}", "strength=18", "NAME=Brynja Vale"},
     "",
     2,
     "",
     noCodePage,
     After::Unchanged},
    {"932: import",
     Setup::Plain,
     {"import", "{save}", "{json}"},
     editedExport,
     2,
     "",
     noCodePage,
     After::Unchanged},
    {"932: set, no name",
     Setup::Plain,
     {"set", "{save}", "level=Hero", "long-edged=Expert", "strength=18"},
     "",
     0,
     saved,
     "",
     After::Edited},
    {"932: show --codepage 1252",
     Setup::Plain,
     {"show", "--codepage", "1252", "{save}"},
     "",
     0,
     demoShow,
     "",
     After::Unchanged},
    {"932: set a name --codepage 1252",
     Setup::Plain,
     {"--codepage", "1252", "set", "{save}", "name=Brynja Vale"},
     "",
     0,
     saved,
     "",
     After::Renamed},
};

// Every byte 0x01-0xFF of every compiled code page is what MultiByteToWideChar makes of it, and
// a byte is a stand-in exactly where Windows leaves it undefined: from 0xA0 it refuses the byte
// with MB_ERR_INVALID_CHARS; below 0xA0 its stand-in is the C1 control of the same number.
void checkCompiledCodePages() {
    for (const CodePage& codePage : codePageTables) {
        std::vector<std::string> faults;
        if (!IsValidCodePage(codePage.number)) faults.push_back("not a code page of Windows");
        for (unsigned byte = 1; byte < 256 && faults.size() < 8; ++byte) {
            char in = static_cast<char>(byte);
            WCHAR out[2] = {}, strict[2] = {};
            int count = MultiByteToWideChar(codePage.number, 0, &in, 1, out, 2);
            bool refused =
                MultiByteToWideChar(codePage.number, MB_ERR_INVALID_CHARS, &in, 1, strict, 2) != 1;
            std::uint32_t compiled = byte < 0x80 ? byte : codePage.high[byte - 0x80].codePoint;
            bool standIn =
                byte >= 0x80 && codePage.high[byte - 0x80].meaning == ByteMeaning::StandIn;
            char fault[128];
            if (count != 1 || out[0] != compiled) {
                std::snprintf(
                    fault, sizeof fault, "byte 0x%02X: Windows U+%04X (%d), compiled U+%04X", byte,
                    static_cast<unsigned>(out[0]), count, static_cast<unsigned>(compiled));
                faults.push_back(fault);
            } else if (byte >= 0xA0 ? refused != standIn : standIn && compiled != byte) {
                std::snprintf(fault, sizeof fault, "byte 0x%02X: %s, compiled as %s", byte,
                              refused ? "undefined in Windows" : "a character in Windows",
                              standIn ? "a stand-in" : "a character");
                faults.push_back(fault);
            }
        }
        tell("compiled code page " + std::to_string(codePage.number) + " is Windows'", faults);
    }
}

// Explorer's Properties show the StringFileInfo block of the version resource.
void checkVersionResource(const std::string& exe) {
    std::vector<std::string> faults;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    std::vector<char> info(size ? size : 1);
    if (!size || !GetFileVersionInfoA(exe.c_str(), 0, size, info.data())) {
        faults.push_back("no version resource");
    } else {
        auto text = [&](const char* key) {
            std::string path = std::string("\\StringFileInfo\\040904E4\\") + key;
            char* value = nullptr;
            UINT length = 0;
            if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value),
                                &length) ||
                !value)
                return std::string("(none)");
            return std::string(value);
        };
        if (text("ProductName") != "Orvandel")
            faults.push_back("ProductName \"" + text("ProductName") + "\"");
        if (text("ProductVersion") != ORVANDEL_VERSION)
            faults.push_back("ProductVersion \"" + text("ProductVersion") + "\"");
        if (text("FileVersion") != ORVANDEL_VERSION)
            faults.push_back("FileVersion \"" + text("FileVersion") + "\"");
        if (text("FileDescription").rfind("Orvandel saved-game character editor", 0) != 0)
            faults.push_back("FileDescription \"" + text("FileDescription") + "\"");
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
            !fixed ||
            fixed->dwProductVersionMS !=
                static_cast<DWORD>(ORVANDEL_VERSION_MAJOR << 16 | ORVANDEL_VERSION_MINOR) ||
            fixed->dwProductVersionLS != static_cast<DWORD>(ORVANDEL_VERSION_PATCH << 16))
            faults.push_back("the fixed product version is not " ORVANDEL_VERSION ".0");
    }
    tell("version resource of " + exe.substr(exe.find_last_of("\\/") + 1), faults);
}

// ---- The history's file calls, which orvandel.exe and orvandel-cli.exe share

std::string fileText(const std::string& path) {
    Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Two appenders at once, the lock that the trim takes alone, a reader beside them, a file put in
// the history's place, a history that is a folder, and the trim itself, through the platform's
// own file access.
void checkHistoryFileAccess(const std::string& work) {
    const FileAccess& files = platformFileAccess;
    const std::string folder = work + "\\history-calls";
    const std::string history = folder + "\\made\\on\\the\\way\\history";
    std::vector<std::string> faults;
    auto expect = [&](RecordFileError actual, RecordFileError expected, const std::string& what) {
        if (actual != expected)
            faults.push_back(what + ": " + recordFileErrorReason(actual) + ", expected " +
                             recordFileErrorReason(expected));
    };
    // As appendToOpenHistory hands it over: a line break first, written only where needed.
    auto append = [&](PlatformFile* file, const std::string& line) {
        const std::string bytes = "\n" + line;
        std::uint64_t length = 0;
        expect(files.append(file, reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size(), &length),
               RecordFileError::None, "append \"" + line + "\"");
        if (length < line.size())
            faults.push_back("append \"" + line + "\" tells a length short of it");
    };
    FileSlot firstSlot, secondSlot, otherSlot;
    PlatformFile *first = nullptr, *second = nullptr, *other = nullptr;
    expect(files.openHistory(history.c_str(), HistoryUse::Append, &firstSlot, &first),
           RecordFileError::None, "the first appender, its folders missing");
    expect(files.openHistory(history.c_str(), HistoryUse::Append, &secondSlot, &second),
           RecordFileError::None, "a second appender beside it");
    if (first && second) {
        for (int i = 0; i < 3; ++i) {
            append(first, "first " + std::to_string(i) + "\n");
            append(second, "second " + std::to_string(i) + "\n");
        }
        // Appenders hold the lock only for their write: the trim's lock alone is free between.
        expect(files.lockAlone(first), RecordFileError::None, "the lock alone between appends");
        append(first, "first 3\n");
        // Another program's append waits meanwhile (checkCliHistory): Wine lets the lock of one
        // handle pass another handle of the same process.
        expect(files.openHistory(history.c_str(), HistoryUse::Read, &otherSlot, &other),
               RecordFileError::None, "a reader while the lock is held alone");
        if (other) files.close(other);
        files.close(first);
        append(second, "second 3\n");
        // A file put in the history's place since the open takes the next line.
        const std::string moved = folder + "\\history.old";
        if (!MoveFileA(history.c_str(), moved.c_str())) {
            faults.push_back("cannot move the history away while an appender has it open");
        } else {
            writeFile(history, "new\n");
            append(second, "second 4\n");
            if (fileText(history) != "new\nsecond 4\n")
                faults.push_back("the history put in place holds \"" + fileText(history) + "\"");
        }
        files.close(second);
        if (GetFileAttributesA(moved.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(history.c_str());
            MoveFileA(moved.c_str(), history.c_str());
        }
    }
    std::string text = fileText(history);
    if (text != "first 0\nsecond 0\nfirst 1\nsecond 1\nfirst 2\nsecond 2\nfirst 3\nsecond 3\n")
        faults.push_back("the history holds \"" + text + "\"");

    // A history that is a folder.
    const std::string notAFile = folder + "\\a-folder";
    CreateDirectoryA(notAFile.c_str(), nullptr);
    expect(files.openHistory(notAFile.c_str(), HistoryUse::Append, &otherSlot, &other),
           RecordFileError::IsDirectory, "a history that is a folder");

    // A history whose last line a crash cut short: the next line begins on a line of its own.
    const std::string torn = folder + "\\torn";
    writeFile(torn, "whole\ncut sh");
    expect(files.openHistory(torn.c_str(), HistoryUse::Append, &otherSlot, &other),
           RecordFileError::None, "an appender to a history cut short");
    if (other) {
        append(other, "next\n");
        append(other, "after\n");
        files.close(other);
    }
    if (fileText(torn) != "whole\ncut sh\nnext\nafter\n")
        faults.push_back("appends after a line cut short leave \"" + visible(fileText(torn)) +
                         "\"");

    // Past its limit the history keeps its newest whole lines, in a new file put in its place
    // while a reader and another appender have the old one open: the reader goes on reading the
    // old one whole, and the appender's next line follows to the new one.
    const HistoryLimit limit = {64, 40};
    std::string all;
    PlatformFile *reader = nullptr, *appender = nullptr;
    for (int i = 10; i < 30; ++i) {
        std::string line = "line " + std::to_string(i) + "\n";
        all += line;
        std::uint64_t length = 0;
        expect(appendToHistory(files, history.c_str(), line.data(), line.size(), &length),
               RecordFileError::None, "append " + line.substr(0, 7));
        if (length > limit.limitBytes) trimHistory(files, history.c_str(), limit);
        if (i == 20) {
            expect(files.openHistory(history.c_str(), HistoryUse::Read, &otherSlot, &reader),
                   RecordFileError::None, "a reader kept open");
            expect(files.openHistory(history.c_str(), HistoryUse::Append, &firstSlot, &appender),
                   RecordFileError::None, "an appender kept open");
        }
    }
    std::string readBeside;  // what the reader kept open across the trims reads
    if (reader) {
        unsigned char bytes[512];
        std::size_t done = 0;
        files.readAt(reader, 0, bytes, sizeof bytes, &done);
        readBeside.assign(reinterpret_cast<const char*>(bytes), done);
        files.close(reader);
    }
    text = fileText(history);
    // A whole line's end just before what is kept, and the newest line last.
    bool newestKept = !text.empty() && text.size() <= limit.limitBytes &&
                      text.size() < all.size() &&
                      all.compare(all.size() - text.size(), text.size(), text) == 0 &&
                      all[all.size() - text.size() - 1] == '\n';
    if (!newestKept) faults.push_back("the trimmed history holds \"" + text + "\"");
    // The reader opened at line 20 holds the history of then, whole, until a trim replaced it:
    // whole lines of it, line 20 among them, and none that the trims left out since.
    std::string readerRest;
    historyLinesIn(readBeside, &readerRest);
    if (!readerRest.empty() || readBeside.find("line 20\n") == std::string::npos ||
        all.find(readBeside) == std::string::npos ||
        readBeside.find("line 29") != std::string::npos)
        faults.push_back("a reader open across the trim reads \"" + visible(readBeside) + "\"");
    for (const char* left : {".new", ".old"})
        if (GetFileAttributesA((history + left).c_str()) != INVALID_FILE_ATTRIBUTES)
            faults.push_back(std::string("the trim leaves history") + left + " behind");
    if (appender) {
        append(appender, "after the trim\n");
        files.close(appender);
        if (fileText(history) != text + "after the trim\n")
            faults.push_back("an appender open across the trim leaves \"" + fileText(history) +
                             "\"");
    }
    // Once nobody holds them, the histories that the trims replaced are gone.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((history + "*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
        if (std::strcmp(found.cFileName, "history") != 0)
            faults.push_back(std::string("the trims leave ") + found.cFileName + " behind");
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    // The full path, against the current folder.
    char current[MAX_PATH], full[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    SetCurrentDirectoryA(folder.c_str());
    if (!files.fullPath("made\\..\\hero.sav", full, sizeof full) ||
        std::string(full) != folder + "\\hero.sav")
        faults.push_back("the full path of made\\..\\hero.sav is not " + folder + "\\hero.sav");
    if (files.fullPath("hero.sav", full, 4)) faults.push_back("a full path fits in 4 bytes");
    SetCurrentDirectoryA(current);
    tell("the history's file calls: appenders, the lock, a folder, the trim", faults);
}

// The history's whole lines.
std::vector<std::string> historyLines(const std::string& history) {
    std::string rest;
    return historyLinesIn(fileText(history), &rest);
}

// orvandel-cli.exe's saves in %LOCALAPPDATA%\Orvandel\history: set notes one line, with the
// save's full path; restore takes the save back; a history that another program holds alone
// (trimming it) refuses the save once the wait for it is over.
void checkCliHistory(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\cli-history";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string appData = folder + "\\appdata";
    CreateDirectoryA(appData.c_str(), nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", appData.c_str());
    const std::string history = appData + "\\Orvandel\\history";
    const std::string save = folder + "\\hero.sav";
    const Bytes original = makeSave(demoRecord(), demoSaveLength, 2026);
    writeBytes(save, original);
    char full[MAX_PATH];
    GetFullPathNameA(save.c_str(), sizeof full, full, nullptr);
    std::vector<std::string> faults;

    // Each run in a folder of its own, for its standard streams.
    int runs = 0;
    auto run = [&](const std::string& arguments) {
        std::string runFolder = folder + "\\run" + std::to_string(++runs);
        CreateDirectoryA(runFolder.c_str(), nullptr);
        return runProgram(quoted(cli) + " " + arguments, runFolder, "", false);
    };
    // Named by a relative path: the line holds its full path.
    Run set = run("set ..\\hero.sav strength=18");
    if (set.exitCode != 0)
        faults.push_back("set exits " + std::to_string(set.exitCode) + ": " + set.err);
    const Bytes edited = readBytes(save);
    std::vector<std::string> lines = historyLines(history);
    if (lines.size() != 1) {
        faults.push_back("set leaves " + std::to_string(lines.size()) + " lines in the history");
    } else {
        const std::string expected[] = {"cli", full, std::to_string(demoSaveLength),
                                        hexOf(recordIn(original)), hexOf(recordIn(edited))};
        for (int field = 1; field <= 5; ++field)
            if (tabField(lines[0], field) != expected[field - 1])
                faults.push_back("field " + std::to_string(field) + " of the line is \"" +
                                 tabField(lines[0], field) + "\", expected \"" +
                                 expected[field - 1] + "\"");
    }
    if (edited == original) faults.push_back("set changed nothing");

    Run restore = run("restore " + quoted(save));
    if (restore.exitCode != 0)
        faults.push_back("restore exits " + std::to_string(restore.exitCode) + ": " + restore.err);
    if (readBytes(save) != original) faults.push_back("restore does not put the save back");
    if (historyLines(history).size() != 2)
        faults.push_back("restore does not note what it replaces in the history");

    // Another program holds the history alone: set waits for it, then refuses the save.
    FileSlot slot;
    PlatformFile* trimmer = nullptr;
    if (platformFileAccess.openHistory(history.c_str(), HistoryUse::Append, &slot, &trimmer) !=
            RecordFileError::None ||
        platformFileAccess.lockAlone(trimmer) != RecordFileError::None) {
        faults.push_back("cannot hold the history alone");
    } else {
        Run held = run("set " + quoted(save) + " strength=17");
        if (held.exitCode == 0 || held.err.find(history) == std::string::npos)
            faults.push_back("set beside a history held alone exits " +
                             std::to_string(held.exitCode) + ": " + held.err);
        if (readBytes(save) != original) faults.push_back("set wrote beside a history held alone");
    }
    if (trimmer) platformFileAccess.close(trimmer);
    tell("orvandel-cli.exe: set notes its save in the history, restore takes it back", faults);
}

// One save reached by several spellings (another case, its short 8.3 name, the \\?\ form) has one
// identity, the path of the file as the file system names it, and so one history: set through one
// spelling, history and restore through another find it.
void checkSaveIdentity(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\identity";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string saves = folder + "\\Saved Games";
    CreateDirectoryA(saves.c_str(), nullptr);
    const std::string save = saves + "\\Long Hero Name.sav";
    const Bytes original = makeSave(demoRecord(), demoSaveLength, 2026);
    writeBytes(save, original);
    char shortName[MAX_PATH];
    DWORD shortLength = GetShortPathNameA(save.c_str(), shortName, sizeof shortName);
    std::string upper = save;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string lower = save;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    {
        std::vector<std::string> faults;
        if (shortLength == 0 || shortLength >= sizeof shortName ||
            std::string(shortName).find("Long Hero Name.sav") != std::string::npos)
            faults.push_back("no short name for " + save + ": \"" + shortName + "\"");
        // Every spelling of the save names it as it is on the disk; a missing file keeps its
        // spelling, resolved.
        const std::string spellings[] = {save, upper, lower, shortName, "\\\\?\\" + save};
        for (const std::string& spelling : spellings) {
            char full[MAX_PATH] = "";
            if (!platformFileAccess.fullPath(spelling.c_str(), full, sizeof full) || full != save)
                faults.push_back("the identity of " + spelling + " is \"" + full + "\"");
        }
        char full[MAX_PATH] = "";
        const std::string missing = saves + "\\made\\..\\GONE.sav";
        if (!platformFileAccess.fullPath(missing.c_str(), full, sizeof full) ||
            std::string(full) != saves + "\\GONE.sav")
            faults.push_back("the identity of a missing " + missing + " is \"" + full + "\"");
        if (platformFileAccess.fullPath(save.c_str(), full, 8))
            faults.push_back("an identity fits in 8 bytes");
        tell("a save's identity through its spellings", faults);
    }

    struct Case {
        const char* name;
        std::string setThrough, askThrough;
    };
    const Case cases[] = {
        {"set through the short name, history and restore in capitals", shortName, upper},
        {"set in capitals, history and restore through the short name", upper, shortName},
        {"set in small letters, history and restore as on the disk", lower, save},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string appData = folder + "\\appdata" + std::to_string(++number);
        CreateDirectoryA(appData.c_str(), nullptr);
        SetEnvironmentVariableA("LOCALAPPDATA", appData.c_str());
        const std::string history = appData + "\\Orvandel\\history";
        writeBytes(save, original);
        std::vector<std::string> faults;
        int runs = 0;
        auto run = [&](const std::string& arguments) {
            std::string runFolder = appData + "\\run" + std::to_string(++runs);
            CreateDirectoryA(runFolder.c_str(), nullptr);
            return runProgram(quoted(cli) + " " + arguments, runFolder, "", false);
        };
        Run set = run("set " + quoted(c.setThrough) + " hp=77");
        if (set.exitCode != 0) faults.push_back("set exits " + std::to_string(set.exitCode));
        if (readBytes(save) == original) faults.push_back("set changed nothing");
        Run listed = run("history " + quoted(c.askThrough));
        const std::string heading = windowsLines(save + "\n");
        if (listed.exitCode != 0 || listed.out.compare(0, heading.size(), heading) != 0 ||
            listed.out.find("no save of it") != std::string::npos ||
            listed.out.find("Hit Points 87") == std::string::npos)
            faults.push_back("history lists \"" + visible(listed.out) + "\"; " +
                             visible(listed.err));
        Run restore = run("restore " + quoted(c.askThrough));
        if (restore.exitCode != 0)
            faults.push_back("restore exits " + std::to_string(restore.exitCode) + ": " +
                             visible(restore.err));
        if (readBytes(save) != original) faults.push_back("restore does not put the save back");
        std::vector<std::string> lines = historyLines(history);
        if (lines.size() != 2)
            faults.push_back(std::to_string(lines.size()) + " lines in the history, not 2");
        for (const std::string& line : lines)
            if (tabField(line, 2) != save)
                faults.push_back("a line names the save \"" + tabField(line, 2) + "\"");
        tell(std::string("one history for one save: ") + c.name, faults);
    }
}

// Paths that no ANSI code page spells, and paths past MAX_PATH, made here through the W calls (a
// long one behind \\?\, which the driver spells itself) and given to the program in UTF-16.
std::wstring wideOf(const std::string& utf8) {
    return wideFrom(utf8, CP_UTF8);
}

std::wstring verbatim(const std::string& full) {
    return L"\\\\?\\" + wideOf(full);
}

void writeWide(const std::string& full, const Bytes& bytes) {
    HANDLE file =
        CreateFileW(verbatim(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

Bytes readWide(const std::string& full) {
    HANDLE file = CreateFileW(verbatim(full).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    Bytes bytes(1 << 20);
    DWORD read = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, bytes.data(), 1 << 20, &read, nullptr))
        read = 0;
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

std::uint16_t hitPointsIn(const Bytes& save) {
    if (save.size() < static_cast<std::size_t>(layout::recordDistanceFromEnd)) return 0;
    std::size_t hp = recordOffsetIn(save) + layout::hitPointsOffset;
    return static_cast<std::uint16_t>(save[hp] | save[hp + 1] << 8);
}

void checkUnicodePaths(const std::string& cli, const std::string& work) {
    const std::string base = work + "\\unicode";
    // The history in a profile whose name the ANSI code page cannot spell.
    const std::string appData = base + "\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6";  // ユーザ
    const std::string history = appData + "\\Orvandel\\history";
    const std::string japan = base + "\\\xE6\x97\xA5\xE6\x9C\xAC";                  // 日本
    const std::string omegaTau = base + "\\\xCE\xA9\xCF\x84";                       // Ωτ
    const std::string omega = "\xCE\xA9mega.sav", lowerOmega = "\xCF\x89mega.sav";  // Ω, ω
    std::string deep = base;
    for (int i = 0; deep.size() < 300; ++i)
        deep += "\\" + std::to_string(i) + std::string(40, 'd') + "\xCE\xBB";  // λ
    const std::string deepSave = deep + "\\\xCE\xBBong.sav";
    for (const std::string& folder : {base, appData, japan, omegaTau, base + "\\case"})
        CreateDirectoryW(verbatim(folder).c_str(), nullptr);
    for (std::size_t at = base.size() + 1; at <= deep.size(); ++at)
        if (at == deep.size() || deep[at] == '\\')
            CreateDirectoryW(verbatim(deep.substr(0, at)).c_str(), nullptr);
    const Bytes plain = makeSave(demoRecord(), demoSaveLength, 2026);
    for (const std::string& save :
         {base + "\\" + omega, japan + "\\a.sav", omegaTau + "\\\xCE\xB2.sav",
          omegaTau + "\\\xCE\xB1.sav", base + "\\case\\" + lowerOmega, deepSave})
        writeWide(save, plain);
    // The run's own, put back at the end: the ANSI calls of the checks after this one would
    // read this one as "???".
    wchar_t runAppData[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LOCALAPPDATA", runAppData, MAX_PATH);
    SetEnvironmentVariableW(L"LOCALAPPDATA", wideOf(appData).c_str());

    int runs = 0;
    auto run = [&](const std::wstring& arguments) {
        const std::string streams = work + "\\unicode-run" + std::to_string(++runs);
        CreateDirectoryA(streams.c_str(), nullptr);
        return runWideLine(wideOf(quoted(cli)) + L" " + arguments, wideOf(base), "", streams);
    };
    auto quotedWide = [](const std::string& utf8) { return wideOf(quoted(utf8)); };
    const std::string shown = windowsLines(demoCharacterShown);
    struct Case {
        const char* name;
        std::wstring arguments;
        int exitCode;
        std::string out, err;  // lines ending in \r\n; out: its beginning, unless empty
        std::string save;      // whose hit points are `hp` afterwards, when given
        int hp;
    };
    const std::string saved = ": File has been saved\r\n";
    const Case cases[] = {
        {"show \xCE\xA9mega.sav", L"show " + quotedWide(omega), 0, omega + "\r\n" + shown, "", "",
         0},
        {"set \xE6\x97\xA5\xE6\x9C\xAC\\a.sav hp=5", L"set \u65E5\u672C\\a.sav hp=5", 0,
         japan.substr(base.size() + 1) + "\\a.sav" + saved, "", japan + "\\a.sav", 5},
        {"history \xE6\x97\xA5\xE6\x9C\xAC\\a.sav", L"history \u65E5\u672C\\a.sav", 0,
         japan + "\\a.sav\r\n  @0  ", "", "", 0},
        {"restore \xE6\x97\xA5\xE6\x9C\xAC\\a.sav", L"restore \u65E5\u672C\\a.sav", 0, "", "",
         japan + "\\a.sav", 87},
        {"show, a path of 300 characters", L"show " + quotedWide(deepSave), 0,
         deepSave + "\r\n" + shown, "", "", 0},
        {"show, a path of 300 characters behind \\\\?\\",
         L"show " + quotedWide("\\\\?\\" + deepSave), 0, "\\\\?\\" + deepSave + "\r\n" + shown, "",
         "", 0},
        {"set, a path of 300 characters", L"set " + quotedWide(deepSave) + L" hp=6", 0,
         deepSave + saved, "", deepSave, 6},
        {"restore, a path of 300 characters", L"restore " + quotedWide(deepSave), 0, "", "",
         deepSave, 87},
        {"show \xCE\xA9\xCF\x84\\*.sav, in the order of their names", L"show \u03A9\u03C4\\*.sav",
         0,
         "\xCE\xA9\xCF\x84\\\xCE\xB1.sav\r\n" + shown + "\r\n\xCE\xA9\xCF\x84\\\xCE\xB2.sav\r\n" +
             shown,
         "", "", 0},
        {"set \xCE\xA9MEGA.SAV, a file named \xCF\x89mega.sav", L"set case\\\u03A9MEGA.SAV hp=7", 0,
         "case\\\xCE\xA9MEGA.SAV" + saved, "", base + "\\case\\" + lowerOmega, 7},
        {"show, an unpaired surrogate in the path", L"show a\xD800.sav", 1, "",
         "orvandel-cli: Cannot open a\\xed\\xa0\\x80.sav: the path is not valid Unicode (it holds "
         "bytes that are not UTF-8, or an unpaired surrogate).\r\n",
         "", 0},
    };
    for (const Case& c : cases) {
        Run done = run(c.arguments);
        std::vector<std::string> faults;
        if (done.exitCode != c.exitCode)
            faults.push_back("exit code " + std::to_string(done.exitCode) + ", expected " +
                             std::to_string(c.exitCode) + "; " + visible(done.err));
        if (done.out.compare(0, c.out.size(), c.out) != 0)
            faults.push_back("standard output \"" + visible(done.out) + "\", expected \"" +
                             visible(c.out) + "\" first");
        if (done.err != c.err)
            faults.push_back("standard error \"" + visible(done.err) + "\", expected \"" +
                             visible(c.err) + "\"");
        if (!c.save.empty() && hitPointsIn(readWide(c.save)) != c.hp)
            faults.push_back("the save's hit points are " +
                             std::to_string(hitPointsIn(readWide(c.save))) + ", not " +
                             std::to_string(c.hp));
        tell(std::string("cli Unicode paths: ") + c.name, faults);
    }

    // The lines name each save by its full path in UTF-8.
    std::string rest;
    const Bytes text = readWide(history);
    std::vector<std::string> lines = historyLinesIn(std::string(text.begin(), text.end()), &rest);
    const std::string named[] = {japan + "\\a.sav", japan + "\\a.sav", deepSave, deepSave,
                                 base + "\\case\\" + lowerOmega};
    std::vector<std::string> faults;
    if (lines.size() != std::size(named))
        faults.push_back(std::to_string(lines.size()) + " lines in the history, not " +
                         std::to_string(std::size(named)));
    for (std::size_t i = 0; i < lines.size() && i < std::size(named); ++i)
        if (tabField(lines[i], 2) != named[i])
            faults.push_back("line " + std::to_string(i) + " names \"" +
                             visible(tabField(lines[i], 2)) + "\", not \"" + visible(named[i]) +
                             "\"");
    tell("cli Unicode paths: the history names each save in UTF-8", faults);

    // The save renamed to another case: its identity is now spelt as the file is, and still
    // finds the line of its other spelling, as NTFS takes them for one name.
    faults.clear();
    const std::string upperOmega = base + "\\case\\\xCE\xA9MEGA.SAV";
    if (!MoveFileW(verbatim(base + "\\case\\" + lowerOmega).c_str(), verbatim(upperOmega).c_str()))
        faults.push_back("cannot rename the save to " + upperOmega);
    Run listed = run(L"history case\\\u03C9mega.sav");
    if (listed.exitCode != 0 || listed.out.find("Hit Points 87") == std::string::npos)
        faults.push_back("history lists \"" + visible(listed.out) + "\"; " + visible(listed.err));
    Run restored = run(L"restore case\\\u03A9MEGA.SAV");
    if (restored.exitCode != 0) faults.push_back("restore: " + visible(restored.err));
    if (hitPointsIn(readWide(upperOmega)) != 87) faults.push_back("restore put nothing back");
    tell("cli Unicode paths: \xCE\xA9MEGA.SAV and \xCF\x89mega.sav are one save", faults);

    // A line written before paths were UTF-8 names its save in the ANSI code page: read in it.
    faults.clear();
    const std::string heros = base + "\\h\xC3\xA9ros.sav";  // héros, which 1252 spells
    Bytes edited = plain;
    edited[recordOffsetIn(edited) + layout::hitPointsOffset] = 9;
    writeWide(heros, edited);
    HistoryLine old{};
    std::strcpy(old.entry.time, "2025-01-02T03:04:05.678Z");
    old.entry.program = HistoryProgram::Window;
    old.entry.length = demoSaveLength;
    old.entry.before = recordIn(plain);
    old.entry.after = recordIn(edited);
    const std::wstring wideHeros = wideOf(heros);
    WideCharToMultiByte(CP_ACP, 0, wideHeros.c_str(), -1, old.save, sizeof old.save, nullptr,
                        nullptr);
    char line[historyLineSize];
    std::size_t length = formatHistoryLine(old, line, sizeof line);
    Bytes appended = readWide(history);
    appended.insert(appended.end(), line, line + length);
    writeWide(history, appended);
    Run heard = run(L"history h\u00E9ros.sav");
    if (heard.exitCode != 0 ||
        heard.out.find(windowsLocalTime("2025-01-02T03:04:05.678Z")) == std::string::npos)
        faults.push_back("history lists \"" + visible(heard.out) + "\"; " + visible(heard.err));
    Run back = run(L"restore h\u00E9ros.sav");
    if (back.exitCode != 0) faults.push_back("restore: " + visible(back.err));
    if (readWide(heros) != plain) faults.push_back("restore did not put the save back");
    tell("cli Unicode paths: a line in the ANSI code page, as before paths were UTF-8", faults);
    SetEnvironmentVariableW(L"LOCALAPPDATA", runAppData);
}

// Identities compared as NTFS compares names: letters in either case, beyond ASCII too. A line
// written before paths were UTF-8 is read in the ANSI code page (1252, or 932 with `doubleByte`).
void checkSameSaveIdentity(bool doubleByte) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case anyCodePage[] = {
        {"C:\\Saved Games\\Hero.sav", "C:\\Saved Games\\Hero.sav", true},
        {"C:\\Saved Games\\Hero.sav", "c:\\SAVED games\\hERO.SAV", true},
        {"C:\\Saved Games\\Hero.sav", "C:\\Saved Games\\Hero.sa", false},
        {"C:\\Saved Games\\Hero.sa", "C:\\Saved Games\\Hero.sav", false},
        {"C:\\Saved Games\\Hero.sav", "C:\\Saved Games\\Hera.sav", false},
        {"C:\\[\\Hero.sav", "C:\\{\\Hero.sav", false},  // '[' and '{' lie 0x20 apart
        {"", "", true},
    };
    const Case beyondAscii[] = {
        {"C:\\\xCE\xA9MEGA.SAV", "c:\\\xCF\x89mega.sav", true},   // ΩMEGA, ωmega
        {"C:\\h\xC3\x89ros.sav", "C:\\H\xC3\xA9ROS.sav", true},   // É, é
        {"C:\\\xD0\x96.sav", "C:\\\xD0\xB6.sav", true},           // Ж, ж
        {"C:\\\xCE\xA9.sav", "C:\\\xCE\x8F.sav", false},          // Ω, Ώ
        {"C:\\\xE6\x97\xA5.sav", "C:\\\xE6\x9C\xAC.sav", false},  // 日, 本
        {"C:\\\xCE\xA9", "C:\\\xCE\xA9\xCE\xA9", false},
    };
    std::vector<std::string> faults;
    auto check = [&](const Case& c) {
        for (int order = 0; order < 2; ++order) {
            const char* a = order == 0 ? c.a : c.b;
            const char* b = order == 0 ? c.b : c.a;
            if (sameSaveIdentity(a, b) != c.same)
                faults.push_back(visible(a) + (c.same ? " and " : " is not ") + visible(b) +
                                 (c.same ? " are one save" : ""));
        }
    };
    for (const Case& c : anyCodePage) check(c);
    for (const Case& c : beyondAscii) check(c);
    // 0x83 0x41: a katakana in 932; "\x83A" in 1252.
    const std::string saves[] = {"C:\\h\xE9ros.sav", "C:\\\x83\x41.sav", "C:\\\xCE\xA9.sav"};
    const std::string read[] = {doubleByte ? "" : "C:\\h\xC3\xA9ros.sav",
                                doubleByte ? "C:\\\xE3\x82\xA2.sav"
                                           : "C:\\\xC6\x92"
                                             "A.sav",
                                "C:\\\xCE\xA9.sav"};
    for (std::size_t i = 0; i < std::size(saves); ++i) {
        if (read[i].empty()) continue;  // in 932, 0xE9 begins a character of two bytes
        const std::string line = "2025-01-02T03:04:05.678Z\tcli\t" + saves[i] + "\t20000\t" +
                                 std::string(300, '0') + "\t" + std::string(300, '0');
        HistoryLine parsed{};
        if (!parseHistoryLine(line.c_str(), line.size(), &parsed) || parsed.save != read[i])
            faults.push_back("a line naming " + visible(saves[i]) + " is read as " +
                             visible(parsed.save) + ", not " + visible(read[i]));
    }
    tell("save identities compared in code page " + std::to_string(GetACP()), faults);
}

// ORVANDEL_HISTORY=off keeps no history even where no folder for one is known (LOCALAPPDATA not
// set); without it, such a save is refused, since its note cannot be written.
void checkHistoryOff(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\history-off";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string save = folder + "\\hero.sav";
    const Bytes original = makeSave(demoRecord(), demoSaveLength, 2026);
    char appData[MAX_PATH] = "";
    GetEnvironmentVariableA("LOCALAPPDATA", appData, sizeof appData);
    struct Case {
        const char* name;
        const char* localAppData;  // nullptr: not set
        const char* switchSetting;
        bool saved;
    };
    const std::string ownAppData = folder + "\\appdata";
    CreateDirectoryA(ownAppData.c_str(), nullptr);
    const Case cases[] = {
        {"off, LOCALAPPDATA not set", nullptr, "off", true},
        {"OFF, LOCALAPPDATA not set", nullptr, "OFF", true},
        {"off, LOCALAPPDATA set", ownAppData.c_str(), "off", true},
        {"not off, LOCALAPPDATA not set", nullptr, "on", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        writeBytes(save, original);
        SetEnvironmentVariableA("LOCALAPPDATA", c.localAppData);
        SetEnvironmentVariableA(historySwitchVariable, c.switchSetting);
        std::string runFolder = folder + "\\run" + std::to_string(++number);
        CreateDirectoryA(runFolder.c_str(), nullptr);
        Run run = runProgram(quoted(cli) + " set " + quoted(save) + " hp=55", runFolder, "", false);
        std::vector<std::string> faults;
        bool changed = readBytes(save) != original;
        if (c.saved && (run.exitCode != 0 || !changed || !run.err.empty()))
            faults.push_back("set exits " + std::to_string(run.exitCode) + ", the save " +
                             (changed ? "changed" : "unchanged") + ": " + visible(run.err));
        if (!c.saved &&
            (run.exitCode == 0 || changed || run.err.find("LOCALAPPDATA") == std::string::npos))
            faults.push_back("set exits " + std::to_string(run.exitCode) + ", the save " +
                             (changed ? "changed" : "unchanged") + ": " + visible(run.err));
        if (GetFileAttributesA((ownAppData + "\\Orvandel").c_str()) != INVALID_FILE_ATTRIBUTES)
            faults.push_back("a history folder was made");
        tell(std::string("ORVANDEL_HISTORY: ") + c.name, faults);
    }
    SetEnvironmentVariableA(historySwitchVariable, nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", appData[0] ? appData : nullptr);
}

// ---- A trim killed at each of its steps

// The history that a trim child is given, and the limit it trims it to.
constexpr HistoryLimit crashLimit = {8192, 4096};

// orvandel-cli-driver --trim-child HISTORY STEP EVENT: trims HISTORY; at STEP of the replacement
// (1 to 4) sets the event EVENT and waits to be killed. Exits 0 once trimmed.
int trimChild(const char* history, int step, const char* eventName) {
    static int stopAt;
    static HANDLE event;
    stopAt = step;
    event = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
    historyTrimStep = [](int reached) {
        if (reached != stopAt) return;
        SetEvent(event);
        Sleep(INFINITE);
    };
    HistoryTrim trim = trimHistory(platformFileAccess, history, crashLimit);
    return trim.error == RecordFileError::None && trim.trimmed ? 0 : 3;
}

// The whole lines that readHistory gives, or a fault when it skipped any.
std::vector<std::string> linesRead(const std::string& history, std::vector<std::string>& faults) {
    std::vector<std::string> lines;
    HistoryReading reading = readHistory(
        platformFileAccess, history.c_str(),
        [](void* context, const HistoryLine& line) {
            char text[historyLineSize];
            std::size_t size = formatHistoryLine(line, text, sizeof text);
            static_cast<std::vector<std::string>*>(context)->push_back(std::string(text, size));
            return true;
        },
        &lines);
    if (reading.error != RecordFileError::None || reading.unreadable != 0)
        faults.push_back(
            "reading the history: " + std::string(recordFileErrorReason(reading.error)) + ", " +
            std::to_string(reading.unreadable) + " lines unreadable");
    return lines;
}

// A whole line of the history, the same length for every `number` below 1000.
std::string crashLine(int number) {
    HistoryLine line{};
    formatHistoryTime(1700000000000 + number, line.entry.time);
    line.entry.program = HistoryProgram::CommandLine;
    std::snprintf(line.save, sizeof line.save, "C:\\saves\\hero%03d.sav", number);
    line.entry.length = demoSaveLength;
    line.entry.before = demoRecord();
    line.entry.after = demoRecord();
    char text[historyLineSize];
    return std::string(text, formatHistoryLine(line, text, sizeof text));
}

// A trim killed (TerminateProcess) at each step of its replacement of the history leaves it
// whole, the old one or the new one; the next append and the next trim work. So does a trim that
// stopped between ReplaceFile's two renames, the old history aside as history.old.
void checkTrimKilled(const std::string& self, const std::string& work) {
    const std::string folder = work + "\\trim-killed";
    CreateDirectoryA(folder.c_str(), nullptr);
    const FileAccess& files = platformFileAccess;
    // Some lines past the limit, and the newest that the trim keeps.
    std::vector<std::string> old;
    std::size_t length = 0;
    for (int i = 0; length <= crashLimit.limitBytes + 600; ++i) {
        old.push_back(crashLine(i));
        length += old.back().size();
    }
    std::vector<std::string> kept;
    for (std::size_t size = 0, i = old.size();
         i-- > 0 && size + old[i].size() <= crashLimit.keptBytes;) {
        size += old[i].size();
        kept.insert(kept.begin(), old[i]);
    }
    auto writeHistory = [&](const std::string& path, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line;
        writeFile(path, text);
    };
    // Whole old or whole new, then an append and a trim that work.
    auto checkAfter = [&](const std::string& history, bool trimmedExpected,
                          std::vector<std::string>& faults) {
        std::vector<std::string> lines = linesRead(history, faults);
        if (lines != (trimmedExpected ? kept : old))
            faults.push_back("the history reads " + std::to_string(lines.size()) +
                             " lines, expected the " + (trimmedExpected ? "new " : "old ") +
                             std::to_string(trimmedExpected ? kept.size() : old.size()));
        const std::string next = crashLine(999);
        std::uint64_t after = 0;
        if (appendToHistory(files, history.c_str(), next.data(), next.size(), &after) !=
            RecordFileError::None)
            faults.push_back("the next append fails");
        lines.push_back(next);
        if (linesRead(history, faults) != lines)
            faults.push_back("the next append is not read back after the history");
        const bool pastLimit = fileText(history).size() > crashLimit.limitBytes;
        HistoryTrim trim = trimHistory(files, history.c_str(), crashLimit);
        std::vector<std::string> trimmed = linesRead(history, faults);
        const std::size_t size = fileText(history).size();
        if (trim.error != RecordFileError::None || trim.trimmed != pastLimit || trimmed.empty() ||
            trimmed.back() != next ||
            size > (pastLimit ? crashLimit.keptBytes : crashLimit.limitBytes))
            faults.push_back(std::string("the next trim: ") + recordFileErrorReason(trim.error) +
                             ", " + std::to_string(trimmed.size()) + " lines, " +
                             std::to_string(size) + " bytes");
        if (GetFileAttributesA((history + ".new").c_str()) != INVALID_FILE_ATTRIBUTES)
            faults.push_back("history.new is left after the next trim");
    };
    const char* stepNames[] = {"", "history.new made", "the lines kept copied", "flushed",
                               "put in place"};
    for (int step = 1; step <= 4; ++step) {
        const std::string history = folder + "\\history" + std::to_string(step);
        writeHistory(history, old);
        std::vector<std::string> faults;
        const std::string eventName = "orvandel-trim-step-" +
                                      std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(step);
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        std::string commandLine = quoted(self) + " --trim-child " + quoted(history) + " " +
                                  std::to_string(step) + " " + eventName;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &process)) {
            faults.push_back("cannot start the trim's child");
        } else {
            HANDLE waited[] = {event, process.hProcess};
            DWORD woke = WaitForMultipleObjects(2, waited, FALSE, 60000);
            if (woke != WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(process.hProcess, &code);
                faults.push_back("the child did not reach the step (exit code " +
                                 std::to_string(code) + ")");
            }
            TerminateProcess(process.hProcess, 9);
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            checkAfter(history, step == 4, faults);
        }
        CloseHandle(event);
        tell(std::string("a trim killed once ") + stepNames[step] + ": the history is whole",
             faults);
    }
    {
        // Between ReplaceFile's renames: no history, the old one aside, the new one beside it.
        const std::string history = folder + "\\history-aside";
        writeHistory(history + ".old", old);
        writeHistory(history + ".new", kept);
        std::vector<std::string> faults;
        checkAfter(history, false, faults);
        if (GetFileAttributesA((history + ".old").c_str()) != INVALID_FILE_ATTRIBUTES)
            faults.push_back("history.old is left once the append put it back");
        tell("a trim stopped with the old history aside: it is read, and put back", faults);
    }
}

// orvandel-cli.exe expands * and ? in the saves it is given itself, as Windows programs do, since
// Windows hands them over as typed: in name order, folders left out, a pattern's folder kept; a
// pattern that names no file is named; a change's value is no pattern; /? asks for the help.
void checkPatterns(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\patterns";
    CreateDirectoryA(folder.c_str(), nullptr);
    const Bytes plain = makeSave(demoRecord(), demoSaveLength, 2026);
    for (const char* name : {"c.sav", "a.sav", "B.sav"}) writeBytes(folder + "\\" + name, plain);
    CreateDirectoryA((folder + "\\d.sav").c_str(), nullptr);
    writeFile(folder + "\\notes.txt", "not a save");
    struct Case {
        const char* name;
        std::string where, arguments;
        int exitCode;
        std::string out, err;  // lines ending in \n here; out: its beginning, when `outStarts`
        bool outStarts;
    };
    const std::string saved = ": File has been saved\n";
    const Case cases[] = {
        {"set *.sav", folder, "set *.sav hp=5", 0,
         "a.sav" + saved + "B.sav" + saved + "c.sav" + saved, "", false},
        {"set, a change's value holding ?", folder, "set ?.sav \"name=Who?\"", 0,
         "a.sav" + saved + "B.sav" + saved + "c.sav" + saved, "", false},
        {"export, a pattern with its folder", work, "export patterns\\a*.sav", 0,
         "{\n  \"name\": \"Who?\",\n  \"hp\": 5,", "", true},
        {"export, a pattern that names three saves", folder, "export *.sav", 2, "",
         "orvandel-cli: export: *.sav names 3 files, and export takes one\n", false},
        {"show, a pattern that names no file", folder, "show a.sav x*.sav", 1, "",
         "orvandel-cli: Cannot open x*.sav: no file matches it.\n", false},
        {"/?", folder, "/?", 0, "Shows and edits the character of a saved game", "", true},
    };
    int runs = 0;
    auto runIn = [&](const std::string& arguments, const std::string& where) {
        std::string streams = work + "\\patterns-run" + std::to_string(++runs);
        CreateDirectoryA(streams.c_str(), nullptr);
        return runProgram(quoted(cli) + " " + arguments, where, "", false, streams);
    };
    for (const Case& c : cases) {
        Run run = runIn(c.arguments, c.where);
        std::vector<std::string> faults;
        if (run.exitCode != c.exitCode)
            faults.push_back("exit code " + std::to_string(run.exitCode) + ", expected " +
                             std::to_string(c.exitCode) + "; " + visible(run.err));
        std::string out = windowsLines(c.out), err = windowsLines(c.err);
        if (c.outStarts ? run.out.compare(0, out.size(), out) != 0 : run.out != out)
            faults.push_back("standard output \"" + visible(run.out) + "\", expected \"" +
                             visible(out) + "\"" + (c.outStarts ? " first" : ""));
        if (run.err != err)
            faults.push_back("standard error \"" + visible(run.err) + "\", expected \"" +
                             visible(err) + "\"");
        tell(std::string("cli patterns: ") + c.name, faults);
    }
    std::vector<std::string> unchanged;
    for (const char* name : {"a.sav", "B.sav", "c.sav"}) {
        Bytes save = readBytes(folder + "\\" + name);
        std::size_t hp = recordOffsetIn(save) + layout::hitPointsOffset;
        if (save[hp] != 5 || save[hp + 1] != 0)
            unchanged.push_back(std::string(name) + "'s hp is not 5");
    }
    tell("cli patterns: set *.sav changed every save", unchanged);
    Run help = runIn("--help", folder);
    Run asked = runIn("/?", folder);
    tell("cli patterns: /? prints what --help prints",
         help.out == asked.out && !help.out.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"they differ"});
}

// history lists times in local time with the offset that Windows gives for that instant, and
// restore --at takes them. The program shares this process's time zone: Wine's, which it takes
// from TZ as it starts (Europe/Berlin: 2026-10-25T02:30:00.250+02:00 and
// 2026-12-13T08:45:34.123+01:00 for the two lines here).
void checkHistoryLocalTime(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\local-time";
    const std::string appData = folder + "\\appdata";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA(appData.c_str(), nullptr);
    CreateDirectoryA((appData + "\\Orvandel").c_str(), nullptr);
    const std::string save = folder + "\\hero.sav";
    const Bytes original = makeSave(demoRecord(), demoSaveLength, 2026);
    writeBytes(save, original);
    char full[MAX_PATH];
    GetFullPathNameA(save.c_str(), sizeof full, full, nullptr);
    // Saves that changed nothing: restore finds the save holding the record already. The first
    // is in summer time where there is one, the second in winter time.
    const char* const utc[] = {"2026-07-25T00:30:00.250Z", "2026-12-13T07:45:34.123Z"};
    std::string text;
    for (const char* time : utc) {
        HistoryLine line{};
        std::snprintf(line.entry.time, sizeof line.entry.time, "%s", time);
        line.entry.program = HistoryProgram::CommandLine;
        std::snprintf(line.save, sizeof line.save, "%s", full);
        line.entry.length = original.size();
        line.entry.before = line.entry.after = recordIn(original);
        char written[historyLineSize];
        text += std::string(written, formatHistoryLine(line, written, sizeof written));
    }
    writeFile(appData + "\\Orvandel\\history", text);
    char oldAppData[MAX_PATH] = "";
    GetEnvironmentVariableA("LOCALAPPDATA", oldAppData, sizeof oldAppData);
    SetEnvironmentVariableA("LOCALAPPDATA", appData.c_str());
    int runs = 0;
    auto run = [&](const std::string& arguments) {
        const std::string streams = folder + "\\run" + std::to_string(++runs);
        CreateDirectoryA(streams.c_str(), nullptr);
        return runProgram(quoted(cli) + " " + arguments, folder, "", false, streams);
    };
    std::vector<std::string> faults;
    const std::string listed[] = {windowsLocalTime(utc[0]), windowsLocalTime(utc[1])};
    Run shown = run("history " + quoted(save));
    for (int i = 0; i < 2; ++i) {
        const std::string line = "  @" + std::to_string(1 - i) + "  " + listed[i] + "  ";
        if (shown.out.find(line) == std::string::npos)
            faults.push_back("no \"" + line + "\" in \"" + visible(shown.out) + "\"");
    }
    for (const std::string& time : {listed[0], listed[1], std::string(utc[0])}) {
        Run restored = run("restore --at " + time + " " + quoted(save));
        if (restored.exitCode != 0 || restored.out.find("already") == std::string::npos)
            faults.push_back("restore --at " + time + " exits " +
                             std::to_string(restored.exitCode) + ": " + visible(restored.err));
    }
    // The same local time with another offset is another instant.
    std::string wrong = listed[1];
    wrong.replace(wrong.size() - 6, 6,
                  wrong.compare(wrong.size() - 6, 6, "+09:00") ? "+09:00" : "+08:00");
    if (run("restore --at " + wrong + " " + quoted(save)).exitCode != 2)
        faults.push_back("restore --at " + wrong + " names an entry");
    tell("cli history in local time: " + listed[0] + ", " + listed[1], faults);
    SetEnvironmentVariableA("LOCALAPPDATA", oldAppData);
}

// The completion scripts are written with LF line ends, as Git Bash's bash needs them (a CR is
// "command not found" there); the rest of what the program prints keeps CR LF.
void checkCompletionLineEnds(const std::string& cli, const std::string& work) {
    const std::string folder = work + "\\completion";
    CreateDirectoryA(folder.c_str(), nullptr);
    int runs = 0;
    for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
        const std::string streams = folder + "\\run" + std::to_string(++runs);
        CreateDirectoryA(streams.c_str(), nullptr);
        Run run = runProgram(quoted(cli) + " completion " + shell, folder, "", false, streams);
        std::vector<std::string> faults;
        if (run.exitCode != 0 || !run.err.empty())
            faults.push_back("exit code " + std::to_string(run.exitCode) + ": " + visible(run.err));
        if (run.out.find('\r') != std::string::npos)
            faults.push_back("a CR at byte " + std::to_string(run.out.find('\r')));
        if (run.out.find("orvandel-cli's completion for " + std::string(shell)) ==
                std::string::npos ||
            run.out.empty() || run.out.back() != '\n')
            faults.push_back("the script is not whole: \"" + visible(run.out.substr(0, 80)) + "\"");
        tell(std::string("cli completion ") + shell + ": LF line ends", faults);
    }
    const std::string streams = folder + "\\run-help";
    CreateDirectoryA(streams.c_str(), nullptr);
    Run help = runProgram(quoted(cli) + " completion --help", folder, "", false, streams);
    tell("cli completion --help: CR LF line ends",
         help.exitCode == 0 && help.out.find("\r\n") != std::string::npos &&
                 help.out.find("\r\n") == help.out.find('\n') - 1
             ? std::vector<std::string>{}
             : std::vector<std::string>{"\"" + visible(help.out.substr(0, 120)) + "\""});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--trim-child") == 0)
        return trimChild(argv[2], std::atoi(argv[3]), argv[4]);
    bool noChoosableCodePage = argc > 1 && std::strcmp(argv[1], "--no-choosable-code-page") == 0;
    if (noChoosableCodePage) --argc, ++argv;
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: orvandel-cli-driver [--no-choosable-code-page] CLI WORK "
                     "RESULTS [EXE...]\n");
        return 2;
    }
    std::string cli = argv[1], work = argv[2];
    results = std::fopen(argv[3], "wb");
    CreateDirectoryA(work.c_str(), nullptr);
    // The saves of every case are noted in a history of the run's own.
    const std::string appData = work + "\\appdata";
    CreateDirectoryA(appData.c_str(), nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", appData.c_str());

    // Wine run as root opens read-only files for writing; the read-only rows say so and skip.
    std::string probe = work + "\\read-only-probe";
    writeFile(probe, "x");
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE writable =
        CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    readOnlyFilesAreWritable = writable != INVALID_HANDLE_VALUE;
    if (readOnlyFilesAreWritable) CloseHandle(writable);
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(probe.c_str());

    int number = 0;
    if (noChoosableCodePage) {
        if (GetACP() != 932) {
            ++failed;
            say("FAILED: the system's code page is " + std::to_string(GetACP()) +
                ", not 932; start Wine with LC_ALL=ja_JP.UTF-8\n");
        } else {
            for (const CliCase& c : noChoosableCodePageCases) runCase(cli, work, ++number, c);
            checkSameSaveIdentity(true);
        }
    } else {
        for (const CliCase& c : cliCases) runCase(cli, work, ++number, c);
        checkCompiledCodePages();
        checkHistoryFileAccess(work);
        checkCliHistory(cli, work);
        checkSaveIdentity(cli, work);
        checkUnicodePaths(cli, work);
        checkSameSaveIdentity(false);
        checkHistoryOff(cli, work);
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        checkTrimKilled(self, work);
        checkPatterns(cli, work);
        checkCompletionLineEnds(cli, work);
        checkHistoryLocalTime(cli, work);
        for (int i = 4; i < argc; ++i) checkVersionResource(argv[i]);
    }

    say(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n");
    if (results) std::fclose(results);
    return failed == 0 ? 0 : 1;
}
