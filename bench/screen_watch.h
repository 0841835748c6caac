/* What the screen watchers share: the end on SIGTERM, the monotonic clock in nanoseconds, their
 * arguments (SECONDS and the colours [!]RRGGBB=name to look for), the count of the pixels of each
 * colour and the line naming those seen. */
#ifndef TRAMIL_BENCH_SCREEN_WATCH_H
#define TRAMIL_BENCH_SCREEN_WATCH_H

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_COLOURS 8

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

struct watch_args {
    double seconds;
    int n;                              /* colours given */
    unsigned long colours[MAX_COLOURS]; /* 0xRRGGBB */
    int unlike[MAX_COLOURS];            /* "!": any other colour counts */
    const char* names[MAX_COLOURS];
};

/* Reads the arguments and sets up the end on SIGTERM; 0, or 64 after a usage line. */
static int read_watch_args(int argc, char** argv, const char* program, struct watch_args* out) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s SECONDS RRGGBB=name...\n", program);
        return 64;
    }
    out->seconds = atof(argv[1]);
    out->n = 0;
    for (int i = 2; i < argc && out->n < MAX_COLOURS; i++) {
        char* eq = strchr(argv[i], '=');
        if (eq == NULL) {
            fprintf(stderr, "usage: %s SECONDS RRGGBB=name...\n", program);
            return 64;
        }
        out->unlike[out->n] = argv[i][0] == '!';
        out->colours[out->n] = strtoul(argv[i] + out->unlike[out->n], NULL, 16);
        out->names[out->n] = eq + 1;
        out->n++;
    }
    signal(SIGTERM, on_term);
    return 0;
}

/* Counts `pixel` (0xRRGGBB) for every colour it stands for. */
static void count_pixel(const struct watch_args* args, unsigned long pixel, int counts[]) {
    for (int c = 0; c < args->n; c++) {
        if ((pixel == args->colours[c]) != args->unlike[c]) {
            counts[c]++;
        }
    }
}

/* The colours counted at least `enough` times, one bit each. */
static unsigned seen_colours(const struct watch_args* args, const int counts[], int enough) {
    unsigned seen = 0;
    for (int c = 0; c < args->n; c++) {
        if (counts[c] >= enough) {
            seen |= 1u << c;
        }
    }
    return seen;
}

/* One line: the time, then the name of every colour in `seen`. */
static void print_seen(const struct watch_args* args, long long at, unsigned seen) {
    printf("%lld", at);
    for (int c = 0; c < args->n; c++) {
        if (seen & (1u << c)) {
            printf(" %s", args->names[c]);
        }
    }
    printf("\n");
    fflush(stdout);
}

#endif
