// One load and one save of the file named on the command line through the core, nothing else:
// what strace counts as the core's own system calls.
#include <cstdio>

#include "record/character_record.h"
#include "record/file_access.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load-save-once SAVE\n");
        return 2;
    }
    CharacterRecord record, onDisk;
    FileStamp stamp{};
    RecordFileError error = readRecordFile(platformFileAccess, argv[1], record, onDisk, stamp);
    if (error == RecordFileError::None)
        error = writeRecordFile(platformFileAccess, argv[1], record, onDisk, stamp);
    if (error != RecordFileError::None) std::fprintf(stderr, "%s\n", recordFileErrorReason(error));
    return error == RecordFileError::None ? 0 : 1;
}
