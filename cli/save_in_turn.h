// What every run of saves does with a save: makes it with its lines kept, prints them whole and
// counts the save; what it does at its end: sets the exit code and, when a signal ended it, names
// the saves not made. And the run that makes its saves one after another in this process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/output_capture.h"
#include "cli/save_workers.h"

// Saves one file, the run's file access bound.
using SaveFile = std::function<SaveResult(const std::string& file)>;

// One save's result and what it printed.
struct SaveReport {
    SaveResult result = SaveResult::NotMade;
    std::vector<Printed> printed;
};

// Makes the save of `file` with what it prints kept in its report.
SaveReport saveCapturing(const std::string& file, const SaveFile& save);

// Prints a save's report, keeping the order of its lines across the two streams, and counts it
// in `batch`.
void printReport(const SaveReport& report, BatchReport& batch);

// Ends the run of `files`: when a signal ended it, a last line that says how many saves were not
// made and which (`notMade`: their places in `files`, in order) and its exit code, 128 + the
// signal; otherwise 1 when any save failed, was not made or is not known.
void endRun(const std::vector<std::string>& files, const std::vector<std::size_t>& notMade,
            BatchReport& batch);

// Makes each save in turn in this process, each one's lines out before the next starts.
BatchReport saveInTurn(const std::vector<std::string>& files, const SaveFile& save);
