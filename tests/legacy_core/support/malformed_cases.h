// The table of malformed files: each a small file, the check that meets its fault, and the
// error value that check must end with (0: the file is odd but valid and must be accepted).
// malformed_test.cpp runs them; malformed_corpus writes them out to seed the fuzzer.
#ifndef TESTS_LEGACY_CORE_MALFORMED_CASES_H
#define TESTS_LEGACY_CORE_MALFORMED_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/iff_build.h"

enum class Check {
    open,   // OpenIFF only
    modes,  // OpenIFF, GetViewModes
    decode, // OpenIFF, GetBMHD, DecodePic into a bitmap of the picture's size
    play,   // OpenIFF, then the whole ANIM played with double buffering
};

struct MalformedCase {
    std::string name; // also the file name, without ".iff"
    Check check;
    int32_t expected;
    Bytes file;
};

std::vector<MalformedCase> malformedCases();

#endif
