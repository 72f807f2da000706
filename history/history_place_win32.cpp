// This user's history on Windows: in %LOCALAPPDATA%\Orvandel, the program's own folder in the
// user's profile that does not roam to other machines. Read in UTF-16 and kept in UTF-8, as every
// path is, so that a profile whose name the ANSI code page cannot spell has its history too.
#include <windows.h>

#include "history/save_history.h"
#include "record/unicode_path.h"

namespace {

// Whether `text` is the lower-case `word` in any case. Written out rather than lstrcmpiA, as is the
// copy below: the window imports each function it calls, and these take less as loops.
bool isWordInAnyCase(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word)
        if ((*text | 0x20) != *word) return false;
    return *text == '\0';
}

}  // namespace

HistoryPlace findUserHistory(SaveHistory& history, HistoryProgram program) {
    history = SaveHistory{};
    history.program = program;
    history.limit = defaultHistoryLimit;
    char setting[8];
    DWORD length = GetEnvironmentVariableA(historySwitchVariable, setting, sizeof setting);
    bool off = length == 3 && isWordInAnyCase(setting, "off");
    const char rest[] = "\\Orvandel\\history";
    wchar_t folder[savePathSize];
    length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, savePathSize);
    std::size_t utf8Length = 0;
    UnicodeText text = length > 0 && length < savePathSize
                           ? utf8FromUtf16(folder, history.file, sizeof history.file, &utf8Length)
                           : UnicodeText::TooLong;
    if (length > 0 && text == UnicodeText::Converted &&
        utf8Length + sizeof rest <= sizeof history.file) {
        for (std::size_t i = 0; i < sizeof rest; ++i) history.file[utf8Length + i] = rest[i];
        return off ? HistoryPlace::Off : HistoryPlace::On;
    }
    history.file[0] = '\0';
    history.unplaced = length == 0 ? "LOCALAPPDATA is not set"
                       : text == UnicodeText::NotUnicode
                           ? "LOCALAPPDATA is not valid Unicode"
                           : "the path of the history would be too long";
    return off ? HistoryPlace::Off : HistoryPlace::Unplaced;
}
