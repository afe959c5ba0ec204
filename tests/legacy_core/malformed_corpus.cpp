// Writes the malformed files of the test table and the hand-worked positional deltas into a
// folder: the fuzzer's seeds.
#include <cstdio>
#include <filesystem>

#include "harness.h"
#include "malformed_cases.h"
#include "positional_cases.h"

#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: malformed_corpus FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    bool written = true;
    for (const MalformedCase &c : malformedCases())
        written = writeFile((std::filesystem::path(argv[1]) / (c.name + ".iff")).string(), c.file) && written;
    int n = 0;
    for (const PositionalCase &c : positionalCases())
        written = writeFile((std::filesystem::path(argv[1]) / ("positional-" + std::to_string(n++) + ".iff")).string(),
                            positionalFile(c)) &&
                  written;
    return written ? 0 : 1;
}
