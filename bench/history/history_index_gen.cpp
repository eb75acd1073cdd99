// history_index_gen <index file> <entries> <hosts>: writes a history index
// of that size through the panels' writer.
#include <cstdio>
#include <cstdlib>

#include "bench/history/history_gen.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <index file> <entries> <hosts>\n", argv[0]);
        return 2;
    }
    const long entries = std::strtol(argv[2], nullptr, 10), hosts = std::strtol(argv[3], nullptr, 10);
    if (!historybench::GenerateIndex(argv[1], entries, hosts)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
