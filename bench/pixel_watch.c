/* Watches the screen of an X display and prints, each time it changes, which of the colours the
 * window benchmark looks for it shows, with the CLOCK_MONOTONIC time in nanoseconds:
 *
 *     pixel_watch SECONDS [!]RRGGBB=name...
 *
 * Samples a few rows across the whole root window every millisecond or so; a name is shown when
 * at least 64 sampled pixels have exactly its colour (with "!": any other colour). Prints
 * "start NS" once it watches. Ends after SECONDS or on SIGTERM. */
#include "screen_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define ROWS 9
#define ENOUGH 64

int main(int argc, char** argv) {
    struct watch_args args;
    if (read_watch_args(argc, argv, "pixel_watch", &args) != 0) {
        return 64;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "pixel_watch: no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int width = DisplayWidth(display, DefaultScreen(display));
    int height = DisplayHeight(display, DefaultScreen(display));
    long long end = now_ns() + (long long)(args.seconds * 1e9);
    unsigned last = ~0u;
    printf("start %lld\n", now_ns());
    fflush(stdout);
    while (!stop && now_ns() < end) {
        int counts[MAX_COLOURS] = {0};
        for (int r = 0; r < ROWS; r++) {
            int y = height * (r + 1) / (ROWS + 1);
            XImage* image = XGetImage(display, root, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
            if (image == NULL) {
                continue;
            }
            for (int x = 0; x < width; x++) {
                count_pixel(&args, XGetPixel(image, x, 0) & 0xffffff, counts);
            }
            XDestroyImage(image);
        }
        unsigned shown = seen_colours(&args, counts, ENOUGH);
        if (shown != last) {
            print_seen(&args, now_ns(), shown);
            last = shown;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 0;
}
