#include "cli/save_in_turn.h"

#include <iostream>

#include "cli/commands.h"
#include "cli/stop_signal.h"

namespace {

// The run's last line when a signal ended it: how many saves were not made, and which. Those
// left at the end of the list are named by the first of them; any before, which a worker gave
// back while others went on, are each named too.
void reportStop(const std::vector<std::string>& files, const std::vector<std::size_t>& notMade,
                int signal, BatchReport& batch) {
    std::size_t left = batch.notMade;
    if (left == 0) return;  // it came after the last save was handed out: the run is whole
    std::size_t lastRun = notMade.size();  // where the run that ends the list begins
    while (lastRun > 0 && notMade[lastRun - 1] == files.size() - (notMade.size() - lastRun + 1))
        --lastRun;
    std::string which;
    for (std::size_t i = 0; i < lastRun; ++i) which += (i ? ", " : ": ") + files[notMade[i]];
    if (lastRun == 0)
        which = ", the first of them " + files[notMade[0]];
    else if (lastRun < notMade.size())
        which += ", and every save from " + files[notMade[lastRun]] + " on";
    std::cout.flush();
    reportError("stopped by signal " + std::to_string(signal) + ": " + std::to_string(left) +
                " of the " + std::to_string(files.size()) +
                (left == 1 ? " saves was" : " saves were") + " not made" + which);
    batch.exitCode = 128 + signal;
}

}  // namespace

SaveReport saveCapturing(const std::string& file, const SaveFile& save) {
    SaveReport report;
    report.printed = capturePrinted([&] { report.result = save(file); });
    return report;
}

void printReport(const SaveReport& report, BatchReport& batch) {
    printPieces(report.printed);
    switch (report.result) {
        case SaveResult::Saved:
            ++batch.saved;
            break;
        case SaveResult::Failed:
            ++batch.failed;
            break;
        case SaveResult::NotMade:
            ++batch.notMade;
            break;
    }
}

void endRun(const std::vector<std::string>& files, const std::vector<std::size_t>& notMade,
            BatchReport& batch) {
    if (int signal = stopSignal()) reportStop(files, notMade, signal, batch);
    if (batch.exitCode == 0 && (batch.failed || batch.notMade)) batch.exitCode = ExitFileFailed;
}

BatchReport saveInTurn(const std::vector<std::string>& files, const SaveFile& save) {
    BatchReport batch;
    std::vector<std::size_t> notMade;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SaveReport report;
        if (!stopSignal()) report = saveCapturing(files[i], save);
        if (report.result == SaveResult::NotMade) notMade.push_back(i);
        printReport(report, batch);
        std::cout.flush();  // a save's line is out before the next save starts
    }
    endRun(files, notMade, batch);
    return batch;
}
