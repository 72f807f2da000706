/* The floor for `orvandel-cli set` over many saves in one run with the save history: the same
   durable work in as many threads as the batch has workers, and nothing else. For each save: open
   it, read the 150-byte record that lies 10806 bytes before its end, append one history line (the
   time, `cli`, the save's full path, its length, the record before and after) with one write and
   flush the history, then write the record with Hit Points (2 bytes at offset 79) set to 50, flush
   the save, close it and report it on a line. --no-history leaves out the history line and its
   flush. No locks, no second open, no checks beyond what the work needs.

     history-floor [--no-history] HISTORY_FILE SAVE...                                         */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { recordSize = 150, recordFromEnd = 10806, hitPoints = 79 };
/* As the batch decides: a worker from 16 saves each on, at most 8; with fewer than 2, one. */
enum { fewestSavesPerWorker = 16, mostWorkers = 8 };

static char** saves;
static int saveCount;
static const char* historyPath; /* NULL: no history */
static int nextSave;            /* the next save a thread takes, as the batch hands them out */

static void fail(const char* what, const char* path) {
    fprintf(stderr, "history-floor: %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static char* appendHex(char* out, const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    return out;
}

/* Each byte below 0x20, 0x7F and '%' as '%' and two upper-case hex digits. */
static char* appendEscaped(char* out, const char* text) {
    for (; *text; ++text) {
        unsigned char byte = (unsigned char)*text;
        if (byte < 0x20 || byte == 0x7F || byte == '%')
            out += sprintf(out, "%%%02X", byte);
        else
            *out++ = (char)byte;
    }
    return out;
}

/* TIME, PROGRAM, SAVE, LENGTH, BEFORE, AFTER, separated by tabs; returns its length. */
static size_t historyLine(char* line, const char* path, off_t length, const unsigned char* before,
                          const unsigned char* after) {
    struct timespec now;
    struct tm utc;
    clock_gettime(CLOCK_REALTIME, &now);
    gmtime_r(&now.tv_sec, &utc);
    char* out = line + strftime(line, 32, "%Y-%m-%dT%H:%M:%S", &utc);
    out += sprintf(out, ".%03ldZ\tcli\t", now.tv_nsec / 1000000);
    out = appendEscaped(out, path);
    out += sprintf(out, "\t%lld\t", (long long)length);
    out = appendHex(out, before, recordSize);
    *out++ = '\t';
    out = appendHex(out, after, recordSize);
    *out++ = '\n';
    return (size_t)(out - line);
}

static void save(const char* path, int history) {
    int descriptor = open(path, O_RDWR);
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0) fail("cannot open", path);
    off_t offset = status.st_size - recordFromEnd;
    unsigned char before[recordSize], after[recordSize];
    if (offset < 0 || pread(descriptor, before, recordSize, offset) != recordSize)
        fail("no record in", path);
    memcpy(after, before, recordSize);
    after[hitPoints] = 50;
    after[hitPoints + 1] = 0;
    if (history >= 0) {
        char full[PATH_MAX], line[64 + 3 * PATH_MAX + 4 * recordSize];
        if (!realpath(path, full)) fail("cannot resolve", path);
        size_t length = historyLine(line, full, status.st_size, before, after);
        if (write(history, line, length) != (ssize_t)length || fdatasync(history) != 0)
            fail("cannot append to", historyPath);
    }
    if (pwrite(descriptor, after, recordSize, offset) != recordSize || fdatasync(descriptor) != 0)
        fail("cannot write", path);
    close(descriptor);
    printf("%s: File has been saved\n", path);
}

static void* saveSome(void* unused) {
    (void)unused;
    int history = -1;
    if (historyPath) {
        history = open(historyPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (history < 0) fail("cannot open", historyPath);
    }
    for (int index; (index = __atomic_fetch_add(&nextSave, 1, __ATOMIC_RELAXED)) < saveCount;)
        save(saves[index], history);
    if (history >= 0) close(history);
    return NULL;
}

/* The history's folder and those above it, 0700 where missing. */
static void makeFolders(const char* file) {
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", file);
    for (char* slash = strchr(folder + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        if (mkdir(folder, 0700) != 0 && errno != EEXIST) fail("cannot make", folder);
        *slash = '/';
    }
}

int main(int argc, char** argv) {
    int first = 1;
    int withHistory = !(argc > 1 && strcmp(argv[1], "--no-history") == 0);
    if (!withHistory) ++first;
    if (argc - first < 2) {
        fprintf(stderr, "usage: history-floor [--no-history] HISTORY_FILE SAVE...\n");
        return 2;
    }
    if (withHistory) {
        historyPath = argv[first];
        makeFolders(historyPath);
    }
    saves = argv + first + 1;
    saveCount = argc - first - 1;

    int workers = saveCount / fewestSavesPerWorker;
    if (workers > mostWorkers) workers = mostWorkers;
    if (workers < 2) {
        saveSome(NULL);
        return 0;
    }
    pthread_t threads[mostWorkers];
    for (int i = 0; i < workers; ++i)
        if (pthread_create(&threads[i], NULL, saveSome, NULL) != 0) {
            fprintf(stderr, "history-floor: cannot start a thread\n");
            return 1;
        }
    for (int i = 0; i < workers; ++i) pthread_join(threads[i], NULL);
    return 0;
}
