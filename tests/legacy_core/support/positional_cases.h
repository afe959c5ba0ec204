// Hand-worked frames of the deltas that name each place they change (operations 2, 3, 4, J, d,
// e and l): a few bytes of DLTA each, worked out from the operations' layouts, with the planes
// expected after them. positional_delta_test.cpp checks the planes; the 68k library's replay
// test plays the same files on both backends.
#ifndef TESTS_LEGACY_CORE_POSITIONAL_CASES_H
#define TESTS_LEGACY_CORE_POSITIONAL_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "support/iff_build.h"

struct PositionalCase {
    const char *name;
    uint32_t operation, bits;
    uint32_t width, height, depth;
    uint8_t background; // every byte of the bitmap before the frame
    Bytes dlta;
    std::vector<std::string> planes; // expected, row after row (ignored when the frame fails)
    int32_t error = vellum::kIffOk;
};

std::vector<PositionalCase> positionalCases();

// An ANIM of the case: a first picture of the case's size, then the delta frame.
Bytes positionalFile(const PositionalCase &c);

// Hex digits, spaces ignored.
Bytes hex(const std::string &text);

#endif
