// Loading and saving allocate nothing: the record, the form's texts and the file handle all live
// in fixed storage. Every heap allocation of the process is counted (malloc replaced, or the
// sanitizer's allocator hooks in a sanitizer build, since operator new comes through malloc),
// and the count must stay at zero across a load and a save.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "tests/fixtures/editor_fixture.h"
#include "tests/fixtures/save_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVANDEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANDEL_ASAN 1
#endif
#endif

namespace {

// The save that the tests open and save.
EditSession session;

bool counting;
std::size_t allocations;

void noteAllocation() {
    if (counting) ++allocations;
}

}  // namespace

#ifdef ORVANDEL_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t) { noteAllocation(); }, [](const volatile void*) {});
}  // namespace
#else
// glibc lets a program replace malloc; its own allocator stays reachable under these names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    __libc_free(pointer);
}
}
namespace {
const int hooksInstalled = 1;
}  // namespace
#endif

namespace {

struct CountAllocations {
    CountAllocations() {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
    std::size_t count() const { return allocations; }
};

void* volatile escaped;  // keeps the compiler from eliding the allocations below

// Without this the zero below could mean only that nothing was counted.
TEST(NoAllocation, TheCounterSeesMallocAndNew) {
    ASSERT_NE(hooksInstalled, 0);
    CountAllocations counter;
    void* block = std::malloc(16);
    escaped = block;
    int* number = new int(7);
    escaped = number;
    std::size_t counted = counter.count();
    delete number;
    std::free(block);
    EXPECT_EQ(counted, 2u);
}

TEST(NoAllocation, LoadingAndSavingAllocateNothing) {
    TempFile file(makeSave(demoRecord(), 50000));
    MemoryForm memory;
    initMemoryForm(memory);
    EditorMessage message{};
    CharacterRecord record{}, onDisk{};
    FileStamp stamp{};

    {
        CountAllocations counter;
        ASSERT_EQ(readRecordFile(platformFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        showRecord(record, memory.form);
        EXPECT_EQ(counter.count(), 0u) << "readRecordFile and showRecord";
    }
    setFieldText(&memory.fields[HitPointsField], "99");
    setFieldText(&memory.fields[NameField], "Someone Else");
    {
        CountAllocations counter;
        collectRecord(memory.form, record);
        ASSERT_EQ(writeRecordFile(platformFileAccess, file.path.c_str(), record, onDisk, stamp),
                  RecordFileError::None);
        EXPECT_EQ(counter.count(), 0u) << "collectRecord and writeRecordFile";
    }
    // The commands the windows run, the failure messages included.
    startSession(session, platformFileAccess, nullptr, nullptr);
    {
        CountAllocations counter;
        ASSERT_EQ(openAndTell(session, file.path.c_str(), memory.form, &message),
                  EditorOutcome::Loaded);
        ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved);
        EXPECT_EQ(openAndTell(session, "/nonexistent/x.sav", memory.form, &message),
                  EditorOutcome::OpenFailed);
        EXPECT_EQ(counter.count(), 0u) << "openSavedGame and saveSavedGame";
    }
}

}  // namespace
