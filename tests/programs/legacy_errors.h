// The legacy library's error values that the programs' last line shows, as legacy/README.md
// documents them.
#ifndef TESTS_PROGRAMS_LEGACY_ERRORS_H
#define TESTS_PROGRAMS_LEGACY_ERRORS_H

constexpr long kErrorNone = 0;
constexpr long kErrorNoFile = 1;         // the file cannot be opened
constexpr long kErrorNoBitmapHeader = 7; // the FORM holds no BMHD
constexpr long kErrorBadBody = 10;       // the BODY's ByteRun1 data does not make the picture
constexpr long kErrorBadDelta = 13;      // a DLTA offset or count beyond the chunk or the plane
constexpr long kErrorNotPicture = 26;    // a FORM other than ILBM, PBM and ACBM handed to DecodePic

#endif
