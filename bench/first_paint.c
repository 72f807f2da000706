/* Starts a window program and measures the time from its start to its first painted window,
   then ends it and reports its peak memory.

     first-paint RUNS PROGRAM [ARGUMENTS...]

   Meant for an X server started with a black root (Xvfb -br) and no window manager: a new
   top-level window shows black until its program paints it, so the first pixel at its centre
   that is not black marks the first paint. Prints, per run, the milliseconds from fork to that
   paint and the peak resident set in kilobytes (from wait4, as /usr/bin/time reports it). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0; /* the window may go away between the map and the look */
}

static int painted(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel != 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: first-paint RUNS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first-paint: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);

    for (int run = 0; run < runs; ++run) {
        XSync(display, True); /* forget the previous run's events */
        double start = now();
        pid_t child = fork();
        if (child == 0) {
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        Window window = 0;
        double paintedAt = -1;
        while (paintedAt < 0 && now() - start < 10000) {
            while (!window && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && event.xmap.event == root) window = event.xmap.window;
            }
            if (window && painted(display, window))
                paintedAt = now();
            else {
                struct timespec pause = {0, 100000}; /* 0.1 ms between looks */
                nanosleep(&pause, NULL);
            }
        }
        kill(child, SIGTERM);
        int status;
        struct rusage usage;
        wait4(child, &status, 0, &usage);
        if (paintedAt < 0) {
            fprintf(stderr, "first-paint: %s painted no window within 10 s\n", argv[2]);
            return 1;
        }
        printf("%.2f %ld\n", paintedAt - start, usage.ru_maxrss);
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
