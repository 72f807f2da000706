// A set, an import or a restore loads a save and writes it back a moment later. Through
// HoldingLoads' files, the load opens the file as the save will (for writing, its lock and its
// lease taken) and, when that lease is granted, leaves it open for the save of the same path that
// follows: one open, one lock and one lease for both. Another program's open of the file waits
// meanwhile, until the file is closed or the system's lease-break time runs out (45 s by default
// on Linux), which a save held for a moment never reaches; a rename over the path is not kept
// out, and the save looks for one. Where no such lease is granted, the load and the save each
// open the file as they always do, and each asks about the file afresh.
#pragma once

#include "record/file_access.h"

// For a run: `inner`, but for the opening and closing of saves. One lives at a time; the threads
// of a run each hold their own file.
class HoldingLoads {
  public:
    explicit HoldingLoads(const FileAccess& inner);
    ~HoldingLoads();
    HoldingLoads(const HoldingLoads&) = delete;
    HoldingLoads& operator=(const HoldingLoads&) = delete;

    const FileAccess& files() const;
};

// Around one load and the save that follows it, on this thread: a file still held at its end
// (the load failed, or no save followed) is closed.
class HeldForSave {
  public:
    HeldForSave() = default;
    ~HeldForSave();
    HeldForSave(const HeldForSave&) = delete;
    HeldForSave& operator=(const HeldForSave&) = delete;
};
