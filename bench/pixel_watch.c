/* Watches the screen of an X display and prints, each time it changes, which of the colours the
 * window benchmark looks for it shows, with the CLOCK_MONOTONIC time in nanoseconds:
 *
 *     pixel_watch SECONDS [!]RRGGBB=name...
 *
 * Samples a few rows across the whole root window every millisecond or so; a name is shown when
 * at least 64 sampled pixels have exactly its colour (with "!": any other colour). Prints
 * "start NS" once it watches. Ends after SECONDS or on SIGTERM. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_COLOURS 8
#define ROWS 9
#define ENOUGH 64

static volatile sig_atomic_t stop;

static void on_term(int sig) {
    (void)sig;
    stop = 1;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: pixel_watch SECONDS RRGGBB=name...\n");
        return 64;
    }
    double seconds = atof(argv[1]);
    unsigned long colours[MAX_COLOURS];
    int unlike[MAX_COLOURS];
    const char* names[MAX_COLOURS];
    int n = 0;
    for (int i = 2; i < argc && n < MAX_COLOURS; i++) {
        char* eq = strchr(argv[i], '=');
        if (eq == NULL) {
            return 64;
        }
        unlike[n] = argv[i][0] == '!';
        colours[n] = strtoul(argv[i] + unlike[n], NULL, 16);
        names[n] = eq + 1;
        n++;
    }
    signal(SIGTERM, on_term);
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
