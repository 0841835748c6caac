/* The window benchmark's second screen watcher, independent of pixel_watch's polling: it waits
 * for the X server's damage events on the root window (every drawing into any window), and
 * samples only the rectangles each event reports, one pixel in 8 each way. It prints, with the
 * CLOCK_MONOTONIC time in nanoseconds, the names of the colours seen in at least 16 samples of
 * one batch of damage, in pixel_watch's format:
 *
 *     damage_watch SECONDS [!]RRGGBB=name...
 *
 * Prints "start NS" once it watches. Ends after SECONDS or on SIGTERM. */
#include "screen_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#define STEP 8
#define ENOUGH 16

int main(int argc, char** argv) {
    struct watch_args args;
    if (read_watch_args(argc, argv, "damage_watch", &args) != 0) {
        return 64;
    }
    Display* display = XOpenDisplay(NULL);
    int damage_event = 0, damage_error = 0, fixes_event = 0, fixes_error = 0;
    if (display == NULL || !XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
        fprintf(stderr, "damage_watch: no display with the DAMAGE and XFIXES extensions\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int width = DisplayWidth(display, DefaultScreen(display));
    int height = DisplayHeight(display, DefaultScreen(display));
    Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XserverRegion parts = XFixesCreateRegion(display, NULL, 0);
    XSync(display, False);
    long long end = now_ns() + (long long)(args.seconds * 1e9);
    printf("start %lld\n", now_ns());
    fflush(stdout);
    int fd = ConnectionNumber(display);
    while (!stop && now_ns() < end) {
        if (XPending(display) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            struct timeval wait = {0, 100000};
            select(fd + 1, &readable, NULL, NULL, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != damage_event + XDamageNotify) {
            continue;
        }
        long long seen_at = now_ns();
        XDamageSubtract(display, damage, None, parts);
        int count = 0;
        XRectangle* rects = XFixesFetchRegion(display, parts, &count);
        int counts[MAX_COLOURS] = {0};
        for (int r = 0; r < count; r++) {
            int x0 = rects[r].x < 0 ? 0 : rects[r].x, y0 = rects[r].y < 0 ? 0 : rects[r].y;
            int x1 = rects[r].x + rects[r].width, y1 = rects[r].y + rects[r].height;
            x1 = x1 > width ? width : x1;
            y1 = y1 > height ? height : y1;
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            XImage* image = XGetImage(display, root, x0, y0, (unsigned)(x1 - x0),
                                      (unsigned)(y1 - y0), AllPlanes, ZPixmap);
            if (image == NULL) {
                continue;
            }
            for (int y = 0; y < y1 - y0; y += STEP) {
                for (int x = 0; x < x1 - x0; x += STEP) {
                    count_pixel(&args, XGetPixel(image, x, y) & 0xffffff, counts);
                }
            }
            XDestroyImage(image);
        }
        if (rects != NULL) {
            XFree(rects);
        }
        unsigned seen = seen_colours(&args, counts, ENOUGH);
        if (seen != 0) {
            print_seen(&args, seen_at, seen);
        }
    }
    XFixesDestroyRegion(display, parts);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
