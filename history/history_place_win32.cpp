// This user's history on Windows: in %LOCALAPPDATA%\Orvandel, the program's own folder in the
// user's profile that does not roam to other machines.
#include <windows.h>

#include "history/save_history.h"

HistoryPlace findUserHistory(SaveHistory& history, HistoryProgram program) {
    history = SaveHistory{};
    history.program = program;
    history.limit = defaultHistoryLimit;
    char setting[8];
    DWORD length = GetEnvironmentVariableA(historySwitchVariable, setting, sizeof setting);
    bool off = length == 3 && lstrcmpiA(setting, "off") == 0;
    const char rest[] = "\\Orvandel\\history";
    length = GetEnvironmentVariableA("LOCALAPPDATA", history.file, sizeof history.file);
    if (length > 0 && length + sizeof rest <= sizeof history.file) {
        lstrcpyA(history.file + length, rest);
        return off ? HistoryPlace::Off : HistoryPlace::On;
    }
    history.file[0] = '\0';
    history.unplaced =
        length == 0 ? "LOCALAPPDATA is not set" : "the path of the history would be too long";
    return HistoryPlace::Unplaced;
}
