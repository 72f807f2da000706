// A file system without locks, for orvandel-cli's tests (LD_PRELOAD): every record lock that
// fcntl is asked to take, drop or test fails with ENOLCK, as on a share without a lock daemon,
// and a lease fails with EINVAL, as where leases are not supported. Every other command goes to
// the system as asked.
//
// With NO_LOCKS_PAUSE_RENAME=PATH, a rename also waits for the test just before and just after
// it, so that other programs can be run at those moments: it writes a byte to the FIFO PATH.ready
// and reads one from the FIFO PATH.go, each time.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

static int refusal(int command) {
    switch (command) {
        case F_SETLK:
        case F_SETLKW:
        case F_GETLK:
        case F_OFD_SETLK:
        case F_OFD_SETLKW:
        case F_OFD_GETLK:
            return ENOLCK;
        case F_SETLEASE:
            return EINVAL;
        default:
            return 0;
    }
}

// The third argument is an int or a pointer, or absent; either way it travels as a long.
static int fcntlOrRefuse(int descriptor, int command, unsigned long argument) {
    int error = refusal(command);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return (int)syscall(SYS_fcntl, descriptor, command, argument);
}

int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    unsigned long argument = va_arg(arguments, unsigned long);
    va_end(arguments);
    return fcntlOrRefuse(descriptor, command, argument);
}

int fcntl64(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    unsigned long argument = va_arg(arguments, unsigned long);
    va_end(arguments);
    return fcntlOrRefuse(descriptor, command, argument);
}

static void pauseForTheTest(const char* fifos) {
    char ready[4096], go[4096];
    snprintf(ready, sizeof ready, "%s.ready", fifos);
    snprintf(go, sizeof go, "%s.go", fifos);
    char byte = 0;
    int descriptor = open(ready, O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)!write(descriptor, &byte, 1);
        close(descriptor);
    }
    descriptor = open(go, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)!read(descriptor, &byte, 1);
        close(descriptor);
    }
}

int rename(const char* from, const char* to) {
    static int (*next)(const char*, const char*);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "rename");  // as POSIX's dlsym shows
    const char* fifos = getenv("NO_LOCKS_PAUSE_RENAME");
    if (fifos) pauseForTheTest(fifos);
    int result = next(from, to);
    int error = errno;
    if (fifos) pauseForTheTest(fifos);
    errno = error;
    return result;
}
