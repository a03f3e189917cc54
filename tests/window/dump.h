/* tests/window/dump.h — what look and probe share: the clock their deadlines run on, the
   runner's `dump` file, and where X keeps a colour's bits in a pixel. */
#pragma once
#include <stdio.h>
#include <time.h>

enum { kW = 320, kH = 200, kDumpBytes = kW * kH + 768 };

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The 64000 frame-buffer bytes, then the 768 DAC bytes; 0 when the file is no such dump. */
static int ReadDump(const char* path, unsigned char bytes[kDumpBytes]) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    size_t n = fread(bytes, 1, kDumpBytes, f);
    fclose(f);
    return n == kDumpBytes;
}

/* A pixel's colour as the game shows it: the DAC's 6 bits to 8 as v*255/63. */
static unsigned char DumpColour(const unsigned char bytes[kDumpBytes], int x, int y, int c) {
    return (unsigned char)((bytes[kW * kH + 3 * bytes[y * kW + x] + c] & 63) * 255 / 63);
}

static int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}
