/* What the screen watchers share: the end on SIGTERM, the monotonic clock in nanoseconds, and
 * their arguments, SECONDS and the colours [!]RRGGBB=name to look for. */
#ifndef TRAMIL_BENCH_WATCH_ARGS_H
#define TRAMIL_BENCH_WATCH_ARGS_H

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

#endif
