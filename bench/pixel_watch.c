/* Watches the screen of an X display and prints, each time it changes, which of the colours the
 * window benchmark looks for it shows, with the CLOCK_MONOTONIC time in nanoseconds:
 *
 *     pixel_watch SECONDS [!]RRGGBB=name...
 *
 * Samples a few rows across the whole root window every millisecond or so; a name is shown when
 * at least 64 sampled pixels have exactly its colour (with "!": any other colour). Prints
 * "start NS" once it watches. Ends after SECONDS or on SIGTERM. */
#include "watch_args.h"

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
    const double seconds = args.seconds;
    const unsigned long* colours = args.colours;
    const int* unlike = args.unlike;
    const char* const* names = args.names;
    const int n = args.n;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "pixel_watch: no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int width = DisplayWidth(display, DefaultScreen(display));
    int height = DisplayHeight(display, DefaultScreen(display));
    long long end = now_ns() + (long long)(seconds * 1e9);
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
                unsigned long pixel = XGetPixel(image, x, 0) & 0xffffff;
                for (int c = 0; c < n; c++) {
                    if ((pixel == colours[c]) != unlike[c]) {
                        counts[c]++;
                    }
                }
            }
            XDestroyImage(image);
        }
        unsigned shown = 0;
        for (int c = 0; c < n; c++) {
            if (counts[c] >= ENOUGH) {
                shown |= 1u << c;
            }
        }
        if (shown != last) {
            printf("%lld", now_ns());
            for (int c = 0; c < n; c++) {
                if (shown & (1u << c)) {
                    printf(" %s", names[c]);
                }
            }
            printf("\n");
            fflush(stdout);
            last = shown;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 0;
}
