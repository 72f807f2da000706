// This user's history on Linux: in $XDG_STATE_HOME, or ~/.local/state where that is not set, as
// the freedesktop.org base directories place state that outlives a run (history among it).
#include <cstdlib>
#include <cstring>

#include "history/save_history.h"

namespace {

// Only an absolute path counts: a relative XDG_STATE_HOME is ignored, as desktops ignore it.
bool absolute(const char* path) {
    return path && path[0] == '/';
}

bool joined(char* into, std::size_t size, const char* folder, const char* rest) {
    std::size_t first = std::strlen(folder), second = std::strlen(rest);
    if (first + second >= size) return false;
    std::memcpy(into, folder, first);
    std::memcpy(into + first, rest, second + 1);
    return true;
}

}  // namespace

HistoryPlace findUserHistory(SaveHistory& history, HistoryProgram program) {
    history = SaveHistory{};
    history.program = program;
    history.limit = defaultHistoryLimit;
    const char* setting = std::getenv(historySwitchVariable);
    bool off = setting && std::strcmp(setting, "off") == 0;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    bool placed = absolute(state)
                      ? joined(history.file, sizeof history.file, state, "/orvandel/history")
                      : absolute(home) && joined(history.file, sizeof history.file, home,
                                                 "/.local/state/orvandel/history");
    if (placed) return off ? HistoryPlace::Off : HistoryPlace::On;
    history.file[0] = '\0';
    history.unplaced = absolute(state) || absolute(home)
                           ? "the path of the history would be too long"
                           : "neither XDG_STATE_HOME nor HOME names a folder";
    return off ? HistoryPlace::Off : HistoryPlace::Unplaced;
}
