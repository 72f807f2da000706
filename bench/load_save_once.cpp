// One load and one save of the file named on the command line through the core, nothing else:
// what strace counts as the core's own system calls.
#include <cstdio>

#include "record/character_record.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load-save-once SAVE\n");
        return 2;
    }
    RecordFileError error = readRecordFile(argv[1], characterRecord, recordOnDisk);
    if (error == RecordFileError::None)
        error = writeRecordFile(argv[1], characterRecord, recordOnDisk);
    if (error != RecordFileError::None) std::fprintf(stderr, "%s\n", recordFileErrorReason(error));
    return error == RecordFileError::None ? 0 : 1;
}
