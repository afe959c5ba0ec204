// Writes the malformed files of the test table into a folder: the fuzzer's seeds.
#include <cstdio>
#include <filesystem>

#include "harness.h"
#include "malformed_cases.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: malformed_corpus FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    bool written = true;
    for (const MalformedCase &c : malformedCases())
        written = writeFile((std::filesystem::path(argv[1]) / (c.name + ".iff")).string(), c.file) && written;
    return written ? 0 : 1;
}
