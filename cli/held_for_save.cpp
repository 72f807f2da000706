#include "cli/held_for_save.h"

#include <cstring>

namespace {

enum class Stage {
    None,     // nothing held
    Loading,  // opened for the load, which is reading it
    Waiting,  // the load has closed it: held for the save
    Saving,   // handed to the save, whose close closes it
};

// A thread's held file: the file seam passes no context, and a thread makes one save at a time.
struct Held {
    FileSlot slot;
    PlatformFile* file = nullptr;
    Stage stage = Stage::None;
    char path[savePathSize] = {};
};

const FileAccess* inner = nullptr;
FileAccess holding;
thread_local Held held;

void closeHeld() {
    if (held.file) inner->close(held.file);
    held.file = nullptr;
    held.stage = Stage::None;
}

RecordFileError openHolding(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    if (use == FileUse::Save && held.stage == Stage::Waiting && std::strcmp(path, held.path) == 0) {
        held.stage = Stage::Saving;
        *file = held.file;
        return RecordFileError::None;
    }
    closeHeld();
    const std::size_t length = std::strlen(path);
    if (use == FileUse::Load && length < sizeof held.path &&
        inner->open(path, FileUse::Save, &held.slot, &held.file) == RecordFileError::None) {
        if (inner->writersKeptOut(held.file)) {
            std::memcpy(held.path, path, length + 1);
            held.stage = Stage::Loading;
            *file = held.file;
            return RecordFileError::None;
        }
        closeHeld();  // taken only at rest, so the load asks about it as a load does
    }
    held.file = nullptr;
    return inner->open(path, use, slot, file);
}

void closeHolding(PlatformFile* file) {
    if (file != held.file) {
        inner->close(file);
    } else if (held.stage == Stage::Loading) {
        held.stage = Stage::Waiting;
    } else {
        closeHeld();
    }
}

}  // namespace

HoldingLoads::HoldingLoads(const FileAccess& files) {
    inner = &files;
    holding = files;
    holding.open = openHolding;
    holding.close = closeHolding;
}

HoldingLoads::~HoldingLoads() {
    inner = nullptr;
}

const FileAccess& HoldingLoads::files() const {
    return holding;
}

HeldForSave::~HeldForSave() {
    closeHeld();
}
