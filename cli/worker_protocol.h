// The bytes between the parent and its save workers (worker_pool.h), as plain functions over
// bytes; the pipes are the pool's.
//
// The parent hands a worker one save at a time, as the save's place in the list (a turn, 4 bytes)
// down the worker's command pipe. A worker answers through its report pipe with frames: the
// pieces that a save printed, then the save's end with its result; when its command pipe closes,
// its own end, with the signal that stopped it, if one did. A frame is a header, the save's place
// (4 bytes), the kind (1 byte) and the length of the body (4 bytes), then the body. Both ends are
// one program on one machine: numbers go in its own byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_capture.h"
#include "cli/save_workers.h"

constexpr std::size_t turnSize = 4;

// The turn that hands a worker the save at `index`, and the index that `turnSize` bytes hand.
std::string turnBytes(std::uint32_t index);
std::uint32_t turnIndex(const char* bytes);

enum class FrameKind : std::uint8_t { PrintedOut, PrintedError, SaveEnd, WorkerEnd };

// A frame as the parent reads it.
struct Frame {
    FrameKind kind;
    std::uint32_t index;  // the save's place in the list; 0 for WorkerEnd
    std::string text;     // PrintedOut, PrintedError: a piece of what the save printed
    SaveResult result;    // SaveEnd
    int signal;           // WorkerEnd: the signal that stopped the worker, 0 if none did
};

// The frames of the save at `index` once it is made or given up: each piece it printed, then its
// end with its result.
std::string saveFrames(std::uint32_t index, const std::vector<Printed>& printed, SaveResult result);

// The frame of a worker's own end; `signal` is the one that stopped it, 0 if none did.
std::string workerEndFrame(int signal);

// Takes the whole frames at the start of `received` off it and returns them, in order; a frame
// not yet whole stays, to be completed by the bytes still to come. A frame of an unknown kind, or
// a save's end without its result, is passed over; a result that is none of Saved and NotMade
// reads as Failed.
std::vector<Frame> takeFrames(std::string& received);
