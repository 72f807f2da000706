#include "cli/worker_pool.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/stop_signal.h"

namespace {

// The list and how far the workers are through it. Saves are handed out in the list's order; a
// save's lines are printed by the worker that makes the save, or by the one that later makes the
// last save before it, so that they come out in the list's order without a thread of their own.
class Batch {
  public:
    Batch(const std::vector<std::string>& files, const SaveFileOnWorker& save)
        : files_(files), save_(save), reports_(files.size()), made_(files.size(), false) {}

    // Worker `worker`'s share: the next save waiting, until none waits or a signal has come. It
    // takes its next save only once the lines of its last are out on standard output, so that a
    // run killed outright leaves at most one save per worker made and never reported.
    void work(std::size_t worker) {
        std::size_t last = 0;
        bool madeOne = false;
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (madeOne) printed_.wait(lock, [&] { return nextToPrint_ > last; });
                if (stopSignal() || nextToHand_ == files_.size()) return;
                index = nextToHand_++;
            }
            SaveReport report = saveCapturing(
                files_[index], [&](const std::string& file) { return save_(file, worker); });
            std::lock_guard<std::mutex> lock(mutex_);
            reports_[index] = std::move(report);
            made_[index] = true;
            printWhatIsReady();
            last = index;
            madeOne = true;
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
        printed_.notify_all();
    }

    const std::vector<std::string>& files_;
    const SaveFileOnWorker& save_;
    std::mutex mutex_;
    std::condition_variable printed_;  // nextToPrint_ has moved on
    std::vector<SaveReport> reports_;  // of saves made, until they are printed
    std::vector<bool> made_;
    std::size_t nextToHand_ = 0, nextToPrint_ = 0;
    BatchReport result_;
    std::vector<std::size_t> notMade_;
};

}  // namespace

BatchReport saveWithWorkers(const std::vector<std::string>& files, const SaveFileOnWorker& save,
                            std::size_t workers) {
    Batch batch(files, save);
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
