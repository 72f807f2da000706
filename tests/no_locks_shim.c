// A file system without locks, for orvandel-cli's tests (LD_PRELOAD): every record lock that
// fcntl is asked to take, drop or test fails with ENOLCK, as on a share without a lock daemon,
// and a lease fails with EINVAL, as where leases are not supported. Every other command goes to
// the system as asked.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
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
