// libFuzzer target over the host build of vellum.library's core.
//
// Each input is served as a file from memory and taken through what the programs do with a
// file: open it, read its header, modes and colours, decode the first picture into two bitmaps,
// walk the frames and apply each one to the bitmap two frames back. Then a rectangle of the
// result is saved (to /dev/null) and the raw input goes through the ByteRun1 block routines.
// Anything the core leaves allocated after CloseIFF is reported as a leak.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosted_sys.h"
#include "vellum_core.h"

namespace {

constexpr uint32_t kMaxBytesPerRow = 128; // bitmaps are capped: the core clips to them
constexpr uint32_t kMaxRows = 256;
constexpr uint32_t kPlaneBytes = kMaxBytesPerRow * kMaxRows;
constexpr uint32_t kId_FORM = 0x464F524D;
constexpr uint32_t kId_ANIM = 0x414E494D;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

// Planes for two bitmaps, below 4 GiB so their addresses fit the BitMap record.
uint8_t *planePool() {
    static uint8_t *pool = [] {
        void *m = mmap(nullptr, 2 * 8 * kPlaneBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT,
                       -1, 0);
        if (m == MAP_FAILED) {
            std::perror("iff_fuzzer: mmap");
            std::abort();
        }
        return static_cast<uint8_t *>(m);
    }();
    return pool;
}

// A 40-byte big-endian BitMap record over buffer `which` of the pool.
void makeBitMap(uint8_t *record, int which, uint32_t bytesPerRow, uint32_t rows, uint32_t depth) {
    std::memset(record, 0, 40);
    record[0] = uint8_t(bytesPerRow >> 8);
    record[1] = uint8_t(bytesPerRow);
    record[2] = uint8_t(rows >> 8);
    record[3] = uint8_t(rows);
    record[5] = uint8_t(depth);
    for (uint32_t p = 0; p < depth; ++p) {
        const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(planePool() + (which * 8 + p) * kPlaneBytes));
        for (int i = 0; i < 4; ++i) record[8 + 4 * p + i] = uint8_t(address >> (24 - 8 * i));
    }
}

void exercise(uint8_t *image, const uint8_t *data, size_t size) {
    const uint8_t *end = image + 8 + be32(image + 4);
    uint8_t *first = be32(image + 8) == kId_ANIM ? image + 12 : image;
    uint16_t colours[256];
    vellum::GetViewModes(first);
    const int32_t count = vellum::GetColorTab(first, colours);
    const uint8_t *bmhd = static_cast<const uint8_t *>(vellum::GetBMHD(first));
    if (!bmhd) return;
    const uint32_t width = be16(bmhd) ? be16(bmhd) : 1, height = be16(bmhd + 2) ? be16(bmhd + 2) : 1;
    uint32_t bytesPerRow = (width + 15) / 16 * 2, rows = height, depth = bmhd[8];
    if (bytesPerRow > kMaxBytesPerRow) bytesPerRow = kMaxBytesPerRow;
    if (rows > kMaxRows) rows = kMaxRows;
    if (depth == 0) depth = 1;
    if (depth > 8) depth = 8;
    uint8_t bitmaps[2][40];
    makeBitMap(bitmaps[0], 0, bytesPerRow, rows, depth);
    makeBitMap(bitmaps[1], 1, bytesPerRow, rows, depth);
    vellum::DecodePic(first, bitmaps[0]);
    vellum::DecodePic(first, bitmaps[1]);

    uint8_t *frame = first;
    for (int k = 1; k < 100000; ++k) {
        frame = static_cast<uint8_t *>(vellum::FindChunk(frame, 0));
        if (!frame || end - frame < 4 || be32(frame) != kId_FORM) break;
        vellum::FindChunk(frame, 0x444C5441); // DLTA
        vellum::ModifyFrame(frame, bitmaps[k % 2]);
    }

    // A rectangle chosen by the input's last bytes, saved with or without packing.
    const uint8_t *tail = data + size - 4;
    const int32_t left = tail[0] % (bytesPerRow * 8), top = tail[1] % rows;
    const int32_t w = 1 + tail[2] % (bytesPerRow * 8 - left), h = 1 + tail[3] % (rows - top);
    vellum::SaveClip("/dev/null", bitmaps[0], count > 0 ? colours : nullptr, tail[0] & 1, left, top, w, h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vellum::hosted::serveFile("fuzz-input", data, size);
    if (void *image = vellum::OpenIFF("fuzz-input", 0)) {
        exercise(static_cast<uint8_t *>(image), data, size);
        vellum::CloseIFF(image);
    }
    vellum::hosted::withdrawFile("fuzz-input");

    static uint8_t block[8192];
    static uint8_t packed[8192 + 64];
    const uint32_t n = uint32_t(size < sizeof block ? size : sizeof block);
    if (n > 0) {
        vellum::DecompressBlock(data, block, n, data[0] * 32u % sizeof block);
        const int32_t written = vellum::CompressBlock(data, packed, n, sizeof packed);
        if (written <= 0 || vellum::DecompressBlock(packed, block, uint32_t(written), n) != int32_t(n) ||
            std::memcmp(block, data, n) != 0) {
            std::fprintf(stderr, "iff_fuzzer: ByteRun1 round trip failed\n");
            std::abort();
        }
    }
    if (vellum::hosted::liveBlocks() != 0 || vellum::hosted::openFiles() != 0) {
        std::fprintf(stderr, "iff_fuzzer: %zu blocks and %zu files left behind\n", vellum::hosted::liveBlocks(),
                     vellum::hosted::openFiles());
        std::abort();
    }
    return 0;
}
