// The error values of vellum.library, as IFFError returns them.
//
// Stable: programs print them and tests expect them. Each failure sets one; a new OpenIFF clears
// the value to 0, nothing else does (reading it leaves it as it is). legacy/README.md has the
// same table.
#ifndef VELLUM_CORE_ERRORS_H
#define VELLUM_CORE_ERRORS_H

#include <stdint.h>

namespace vellum {

enum IffErrorCode : int32_t {
    kIffOk = 0,
    kIffNoFile = 1,            // the file cannot be opened (or created, for writing); no name; a name
                               // that is not a regular file
    kIffReadError = 2,         // reading the file failed
    kIffNotIff = 3,            // it does not start with "FORM", or the FORM cannot hold its type
    kIffTruncated = 4,         // the file is shorter than its FORM says
    kIffTooBig = 5,            // beyond the 16 MiB cap, or a length that overflows
    kIffNoMemory = 6,          // an allocation failed
    kIffNoBmhd = 7,            // the FORM has no BMHD
    kIffBadBmhd = 8,           // BMHD shorter than 20 bytes; zero size, 0 or > 8 planes, unknown
                               // compression or masking (for the form: ACBM is never packed, a PBM
                               // has no mask plane)
    kIffNoBody = 9,            // the FORM has no BODY (an ACBM no ABIT)
    kIffBadByteRun1 = 10,      // a run past the row or the data; no-ops past three times a row's
                               // length; BODY (or ABIT) shorter than the picture
    kIffBadBitMap = 11,        // no BitMap, depth 0 or > 8, no rows or no bytes per row
    kIffUnknownDelta = 12,     // an ANHD operation other than 0, 2, 3, 4, 5, 7, 8, J, d, e and l; d or e
                               // with bit 6 of `bits` set
    kIffBadDelta = 13,         // DLTA too short; a pointer, op or run past the chunk or the picture;
                               // a column of more than twice as many ops as rows; an unknown command
                               // or flag (J); repeats past twice the plane's items (2, 3, 4, d, e, l)
    kIffBadPosition = 14,      // a form position outside every open image, or no FORM there
    kIffBadChunk = 15,         // a chunk longer than its parent, or a header cut off
    kIffBadMode = 16,          // OpenIFF with a mode other than 0 or 1
    kIffBadHandle = 17,        // not a handle that OpenIFF returned and CloseIFF did not yet take
    kIffWriteError = 18,       // writing the file failed: a write, the flush to the disk, or the
                               // rename over the older file
    kIffNoAnhd = 19,           // a frame without ANHD, or one shorter than 24 bytes
    kIffNoDelta = 20,          // a delta frame without DLTA
    kIffBadArgument = 21,      // a null pointer, a negative length, a rectangle outside the bitmap,
                               // an identifier that is not four printable characters
    kIffNesting = 22,          // PopChunk with nothing open, data outside a plain chunk, a chunk
                               // where the IFF rules allow none, more than 16 levels
    kIffTooMany = 23,          // too many open images (32) or write handles (8)
    kIffBadCamg = 24,          // CAMG shorter than 4 bytes
    kIffNoRoom = 25,           // CompressBlock: the destination is too small
    kIffNotPicture = 26,       // DecodePic or a whole ANIM frame (operation 0): not a picture form
                               // that the library decodes (a FORM other than ILBM, PBM and ACBM)
    kIffDeltaPastPicture = 27, // a delta (2, 3, 4, J, d, e, l) that places an item outside the
                               // picture: an offset past its plane, a run past its last row
    kIffDeltaUnended = 28,     // a delta list (2, 3, 4, l) that runs out of the chunk before its
                               // end mark
};

} // namespace vellum

#endif
