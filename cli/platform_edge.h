// Where the command line meets its platform. Inside, every text is UTF-8, paths included, as on
// Linux; on Windows the arguments arrive in UTF-16, the file calls take UTF-16 and the console
// has a code page of its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The arguments, program name first, as UTF-8.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The system's ANSI code page, which names are read in when none is chosen: GetACP() on Windows,
// 1252 (the game's Western releases) elsewhere.
unsigned systemCodePage();

// The saves that `files` name, each argument whose last component holds * or ? replaced by the
// files it matches, sorted, folders left out, as a Windows command-line program takes them:
// Windows hands a program its patterns as they were typed. The patterns that match no file are
// put in `unmatched`. Elsewhere the shell has expanded them, and nothing changes.
void expandFilePatterns(std::vector<std::string>& files, std::vector<std::string>* unmatched);

// Whether `utf8` names something that exists (a dangling symbolic link included).
bool pathExists(const std::string& utf8);

// Opens the file `utf8` to read its bytes, as fopen does; nullptr with errno set when it cannot
// (EILSEQ: the path is not Unicode).
std::FILE* openToRead(const std::string& utf8);

// The columns of the terminal or console that standard output is; 0 when it is none, or its
// width cannot be read.
int terminalColumns();

// From here on, standard output is written byte for byte: on Windows "\n" stays LF, as a script
// for a POSIX shell needs, where a text-mode stream would make it CR LF. What was written before
// is flushed first.
void standardOutputInBinary();

// How far local time is ahead of UTC at `utcSeconds` since 1970, in seconds (negative west of
// Greenwich), with daylight saving time as it was then; false when the platform cannot tell for
// that instant.
bool localOffsetAt(long long utcSeconds, long long* offsetSeconds);

// While it lives, a console on standard output or standard error shows UTF-8.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    unsigned previousCodePage = 0;  // 0: left as it was
};
