#include "cli/worker_pool.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/stop_signal.h"

namespace {

// How far the saves made may run ahead of those printed, per worker: two keep a worker busy while
// the save at the head of the list finishes its flush.
constexpr std::size_t savesAheadPerWorker = 2;

// The list and how far the workers are through it. Saves are handed out in the list's order; a
// save's lines are printed by the worker that makes the save, or by the one that later makes the
// last save before it, so that they come out in the list's order without a thread of their own.
class Batch {
  public:
    Batch(const std::vector<std::string>& files, const SaveFileOnWorker& save, std::size_t workers)
        : files_(files),
          save_(save),
          reports_(files.size()),
          made_(files.size(), false),
          ahead_(savesAheadPerWorker * workers) {}

    // Worker `worker`'s share: the next save waiting, until none waits or a signal has come. A
    // save is taken only while fewer than `ahead_` saves are made or in progress and not yet
    // printed, so that a run killed outright leaves at most that many saves made and never
    // reported; one slow save holds up the others only once they are that far ahead of it.
    void work(std::size_t worker) {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (nextToHand_ >= nextToPrint_ + ahead_) {
                    ++waiting_;
                    roomAhead_.wait(lock, [&] { return nextToHand_ < nextToPrint_ + ahead_; });
                    --waiting_;
                }
                if (stopSignal() || nextToHand_ == files_.size()) return;
                index = nextToHand_++;
            }
            SaveReport report = saveCapturing(
                files_[index], [&](const std::string& file) { return save_(file, worker); });
            std::lock_guard<std::mutex> lock(mutex_);
            reports_[index] = std::move(report);
            made_[index] = true;
            printWhatIsReady();
        }
    }

    // Once every worker has ended: the saves that none was handed were not made.
    BatchReport end() {
        for (std::size_t index = nextToPrint_; index < files_.size(); ++index) {
            ++result_.notMade;
            notMade_.push_back(index);
        }
        endRun(files_, notMade_, result_);
        return result_;
    }

  private:
    // Prints every save made whose saves before it are printed. With the lock held, so one
    // thread at a time writes the standard streams.
    void printWhatIsReady() {
        std::size_t first = nextToPrint_;
        while (nextToPrint_ < files_.size() && made_[nextToPrint_]) {
            SaveReport& report = reports_[nextToPrint_];
            printReport(report, result_);
            if (report.result == SaveResult::NotMade) notMade_.push_back(nextToPrint_);
            report = SaveReport{};
            ++nextToPrint_;
        }
        if (nextToPrint_ == first) return;
        std::cout.flush();
        if (waiting_ > 0) roomAhead_.notify_all();
    }

    const std::vector<std::string>& files_;
    const SaveFileOnWorker& save_;
    std::mutex mutex_;
    std::vector<SaveReport> reports_;  // of saves made, until they are printed
    std::vector<bool> made_;
    const std::size_t ahead_;
    std::condition_variable roomAhead_;  // nextToPrint_ has moved on
    std::size_t waiting_ = 0;            // workers waiting for it
    std::size_t nextToHand_ = 0, nextToPrint_ = 0;
    BatchReport result_;
    std::vector<std::size_t> notMade_;
};

}  // namespace

BatchReport saveWithWorkers(const std::vector<std::string>& files, const SaveFileOnWorker& save,
                            std::size_t workers) {
    Batch batch(files, save, workers);
    std::vector<std::thread> threads;
    for (std::size_t worker = 1; worker < workers; ++worker) {
        try {
            threads.emplace_back([&batch, worker] { batch.work(worker); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer workers share the list
        }
    }
    batch.work(0);
    for (std::thread& thread : threads) thread.join();
    return batch.end();
}
