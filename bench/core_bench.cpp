// The core's work, measured: the two walks over a form held in memory, the decimal conversions,
// and one load and one save of a real file (where the system calls dominate).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fields/decimal.h"
#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "record/file_access.h"
#include "tests/fixtures/save_fixture.h"

namespace {

// One form shared by the walk benchmarks; each of them calls initMemoryForm on it before timing,
// so a run does not depend on which benchmark used the form before.
MemoryForm memory;

void showRecordBench(benchmark::State& state) {
    initMemoryForm(memory);
    // The record is built once, outside the timed loop, so each iteration times only the walk into
    // the form.
    const CharacterRecord record = demoRecord();
    for (auto _ : state) {
        showRecord(record, memory.form);
        // The walk only writes into the form, so the writes are forced to memory to keep them from
        // being dropped as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(showRecordBench);

void collectRecordBench(benchmark::State& state) {
    initMemoryForm(memory);
    CharacterRecord record = demoRecord();
    // Shown once first, so the collect walk reads the record's own values back rather than the
    // empty fields initMemoryForm leaves.
    showRecord(record, memory.form);
    for (auto _ : state) {
        collectRecord(memory.form, record);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(collectRecordBench);

// Values with 0, 1, 5 and 10 digits.
void formatDecimalBench(benchmark::State& state) {
    std::uint32_t value = static_cast<std::uint32_t>(state.range(0));
    // Room for the ten digits of 4294967295, the largest value a uint32_t holds, and a NUL.
    char text[11];
    for (auto _ : state) {
        // Hides the value from the compiler on each pass, so the conversion of a constant cannot
        // be worked out once, outside the loop.
        benchmark::DoNotOptimize(value);
        formatDecimal(value, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(formatDecimalBench)->Arg(0)->Arg(7)->Arg(48250)->Arg(4294967295);

void parseDecimalBench(benchmark::State& state) {
    // Arg(0) gives the empty text, not "0", so that case is timed; Arg(48250) gives "48250".
    const std::string text = state.range(0) == 0 ? "" : std::to_string(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(parseDecimal(text.c_str()));
}
BENCHMARK(parseDecimalBench)->Arg(0)->Arg(7)->Arg(48250)->Arg(4294967295);

void readRecordFileBench(benchmark::State& state) {
    // The save is made once, before the loop, so only the reading is timed.
    TempFile file(makeSave(demoRecord(), 100000));
    CharacterRecord record, onDisk;
    FileStamp stamp{};
    for (auto _ : state)
        if (readRecordFile(platformFileAccess, file.path.c_str(), record, onDisk, stamp) !=
            RecordFileError::None)
            state.SkipWithError("cannot read");
}
BENCHMARK(readRecordFileBench);

void writeRecordFileBench(benchmark::State& state) {
    TempFile file(makeSave(demoRecord(), 100000));
    CharacterRecord record, onDisk;
    FileStamp stamp{};
    // One read before the loop fills the record, its copy as on disk and the stamp that each write
    // is then given; every iteration writes that same record back over the same file.
    readRecordFile(platformFileAccess, file.path.c_str(), record, onDisk, stamp);
    for (auto _ : state)
        if (writeRecordFile(platformFileAccess, file.path.c_str(), record, onDisk, stamp) !=
            RecordFileError::None)
            state.SkipWithError("cannot write");
}
BENCHMARK(writeRecordFileBench);

}  // namespace

BENCHMARK_MAIN();
