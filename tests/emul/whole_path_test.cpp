// The whole path: a native call through the module's "main" interface, exec's EmulateTags and
// the tested 68k backend into the 68k library and back, for every operation.
#include "arena_objects.h"
#include "crafted.h"
#include "harness.h"
#include "host/exec/emulator.h"
#include "pictures.h"
#include "support/byterun1.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/save_failures.h"
#include "vellum_session.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/mman.h>

using namespace emultest;

namespace {

// The library's documented error values (IFFError).
enum : LONG {
    kNoFile = 1,
    kNotIff = 3,
    kTruncated = 4,
    kBadByteRun1 = 10,
    kBadBitMap = 11,
    kBadPosition = 14,
    kBadHandle = 17,
    kBadMode = 16,
    kBadArgument = 21,
    kNoRoom = 25,
    kNotPicture = 26
};

// A bitmap of random pixels, the same for every run.
void scribble(ArenaBitMap &bitmap, unsigned seed) {
    // The standard fixes the sequence mt19937 yields for a seed, so two bitmaps of one size
    // scribbled with the same seed are equal. Tests use such a twin as the "before" picture. The
    // modulus keeps pixels within the depth: 4 planes give 0 to 15.
    std::mt19937 random(seed);
    for (unsigned y = 0; y < bitmap.height(); ++y)
        for (unsigned x = 0; x < bitmap.width(); ++x) bitmap.setPixel(x, y, random() % (1u << bitmap.depth()));
}

// Distinct colours, each gun a 4-bit value.
void rainbow(ArenaColorTable &colors, unsigned count) {
    // The step 0x357 is odd, so no value repeats within 4096 entries after the mask. The table
    // starts 0x123, 0x47A, 0x7D1.
    for (unsigned i = 0; i < count; ++i) colors.set(i, uint16_t((i * 0x357 + 0x123) & 0x0FFF));
}

class WholePath : public VellumSession {
  protected:
    // The name is put into the arena because the 68k side can reach nothing else. That copy is
    // gone once open returns, even for a write handle still in use, so the library may rely on it
    // only during the call.
    APTR open(const std::string &path, LONG mode = VELL_MODE_READ) {
        ArenaString name(path);
        return IVellum->VELL_OpenIFF(IVellum, name.c_str(), mode);
    }

    // A valid 320 x 200 picture of 5 planes, ByteRun1-packed, for the tests that need one of
    // any content: written here, so they run in any clone.
    std::string lowResPicture() {
        const std::string path = dir + "/lores.iff";
        writeFile(path, ilbm(randomPicture(320, 200, 5, 7)));
        return path;
    }
};

} // namespace

// OpenLibrary takes the version from the image's Library record.
TEST_F(WholePath, OpensTheImageWithItsVersion) {
    // 34 bytes is the size of a Library record: the base must lie in the arena with the whole
    // record behind it.
    EXPECT_TRUE(host::arena::contains(host::arena::address(VellumBase), 34));
    EXPECT_GE(host::arena::address(VellumBase), host::arena::kLibraryImage);
    // Asking for 23 succeeds and asking for 24 fails, which pins the image's version to exactly
    // 23. A second open yields the same base and needs its own CloseLibrary; the first one is
    // closed by TearDown, and the refused one has nothing to close.
    struct Library *again = IExec->OpenLibrary(IExec, VELLUMNAME, 23);
    EXPECT_EQ(again, VellumBase);
    IExec->CloseLibrary(IExec, again);
    EXPECT_EQ(IExec->OpenLibrary(IExec, VELLUMNAME, 24), nullptr);
}

// A still picture through every query: what each returns is read off the file itself.
TEST_F(WholePath, ReadsAPictureThroughEveryQuery) {
    // The widths 360 and 380 are no multiples of 16, so their planar rows end in padding that the
    // decoder has to step over correctly.
    struct Case {
        const char *file;
        unsigned width, height, planes;
        bool hires;
    } cases[] = {
        {"raytraced-lores.iff", 320, 200, 5, false},
        {"raytraced-hires.iff", 640, 200, 4, true},
        {"flower-garden-overscan.iff", 360, 288, 5, false},
        {"sample-pbm.iff", 380, 133, 8, false}, // a chunky PBM
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        FIXTURE(path, c.file);
        const Bytes file = readFile(path);
        // The FORM id, its length and its type take 12 bytes; the length at offset 4 is read below
        // without a further check.
        ASSERT_GT(file.size(), 12u);
        // Both offsets point at the chunk's id. Its length follows at +4 and its data at +8, which
        // is where the sums below come from.
        const size_t bmhd = chunkOffset(file, "BMHD"), cmap = chunkOffset(file, "CMAP");
        ASSERT_NE(bmhd, std::string::npos);
        ASSERT_NE(cmap, std::string::npos);

        APTR iff = open(path);
        ASSERT_NE(iff, nullptr) << IVellum->VELL_IFFError(IVellum);
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 0);
        const uint8_t *image = static_cast<const uint8_t *>(iff);
        // A FORM's length field does not count its own 8-byte header. Bytes after the form in the
        // file are left out of the comparison.
        const size_t formSize = 8 + be32(file, 4);
        EXPECT_EQ(memcmp(image, file.data(), formSize), 0); // the handle is the file's image

        struct BitMapHeader *header = IVellum->VELL_GetBMHD(IVellum, iff);
        // GetBMHD returns a pointer into the image, at the chunk's data, whereas FindChunk below
        // returns the chunk's header, 8 bytes earlier. The header is therefore valid only until
        // CloseIFF.
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(header), image + bmhd + 8);
        EXPECT_EQ(header->w, c.width);
        EXPECT_EQ(header->h, c.height);
        EXPECT_EQ(header->nPlanes, c.planes);
        EXPECT_EQ(IVellum->VELL_FindChunk(IVellum, iff, ID_FORM), nullptr); // a still holds no FORM
        EXPECT_EQ(IVellum->VELL_FindChunk(IVellum, iff, VELL_ID('B', 'M', 'H', 'D')), image + bmhd);
        // 0x8000 is the HIRES bit of the view modes.
        EXPECT_EQ((IVellum->VELL_GetViewModes(IVellum, iff) & 0x8000) != 0, c.hires);

        ArenaColorTable colors;
        LONG count = IVellum->VELL_GetColorTab(IVellum, iff, colors.table());
        // A CMAP stores three bytes a colour, so a length of 96 means 32 colours.
        EXPECT_EQ(count, LONG(be32(file, cmap + 4) / 3));
        for (LONG i = 0; i < count; ++i) {
            const uint8_t *rgb = reinterpret_cast<const uint8_t *>(file.data()) + cmap + 8 + 3 * i;
            // Each 8-bit gun keeps its upper four bits: the bytes F0 A7 3C become 0xFA3.
            EXPECT_EQ(colors[unsigned(i)], (rgb[0] >> 4) << 8 | (rgb[1] >> 4) << 4 | rgb[2] >> 4) << i;
        }

        ArenaBitMap bitmap(c.width, c.height, c.planes);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()), 1);
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 0);
        IVellum->VELL_CloseIFF(IVellum, iff);
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 0);
    }
}

// FORM types of pictures and data the library does not decode, each with a BMHD and a BODY an
// ILBM reader would take: DecodePic refuses them by their type, the bitmap untouched.
TEST_F(WholePath, DecodePicRefusesFormsItDoesNotDecode) {
    // 16 x 4, 2 planes, uncompressed: 4 rows of 2 planes of 2 bytes.
    const Bytes chunks = concat({chunk("BMHD", bmhd(16, 4, 2)), chunk("BODY", Bytes(16, 0x55))});
    // Each entry pairs a label with the file's bytes. The label is also what marks the one entry
    // expected to decode, so renaming it means changing the comparison in the loop too.
    std::vector<std::pair<std::string, Bytes>> files;
    // Lower-case "ilbm" is in the list because IFF ids are compared by case: it is another type
    // than ILBM.
    for (const char *type : {"RGBN", "RGB8", "DEEP", "YUVN", "ANIM", "8SVX", "ilbm"})
        files.emplace_back(type, form(type, {chunks}));
    if (fixtures::present()) files.emplace_back("a whole ANIM", readFile(fixtures::path("color-balls.anim")));
    // This is the control: the same chunks under the right type must decode, which shows that the
    // refusals above come from the type and not from a defect in the BMHD or BODY.
    files.emplace_back("the ILBM itself", form("ILBM", {chunks})); // decodes
    for (const auto &[what, bytes] : files) {
        writeFile(dir + "/form.iff", bytes);
        APTR iff = open(dir + "/form.iff");
        ASSERT_NE(iff, nullptr) << what << ": error " << IVellum->VELL_IFFError(IVellum);
        // Equal seeds make the two bitmaps equal, so any byte the decoder writes before refusing
        // shows up as a difference.
        ArenaBitMap bitmap(16, 4, 2), before(16, 4, 2);
        scribble(bitmap, 3);
        scribble(before, 3);
        const bool picture = what == "the ILBM itself";
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()), picture ? 1 : 0) << what;
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), picture ? 0 : kNotPicture) << what;
        EXPECT_EQ(bitmap.samePlanes(before), !picture) << what;
        IVellum->VELL_CloseIFF(IVellum, iff);
    }
    // The skip comes last so that the crafted forms are still checked when the fixtures are
    // absent; only then is the test reported as skipped.
    SKIP_WITHOUT_FIXTURES(); // the whole ANIM's case needs them
}

// A whole ANIM frame (operation 0) is read as its form, as DecodePic reads one: a chunky PBM
// frame fills the planes bit for bit as the format lays them out; an RGBN frame is refused by
// its type, the bitmap untouched.
TEST_F(WholePath, ModifyFrameReadsAWholeFrameAsItsForm) {
    // A width of 37 ends in the middle of a byte and of a word (2 x 16 + 5), which exercises the
    // row padding. The two seeds give different pictures, so output taken from the first frame
    // cannot pass for the second.
    const Indexed first = randomPicture(37, 5, 3, 11), next = randomPicture(37, 5, 3, 12);
    IlbmOptions firstFrame;
    firstFrame.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    const std::vector<Bytes> planes = toPlanes(next);
    for (const char *type : {"PBM ", "RGBN"}) {
        SCOPED_TRACE(type);
        // Both types get the same ANHD and BODY, so only the form type can cause the different
        // outcomes. The frame has no BMHD of its own.
        const Bytes frame = form(type, {chunk("ANHD", anhd(0, 0)), chunk("BODY", chunkyBody(next, true))});
        writeFile(dir + "/frames.anim", form("ANIM", {ilbm(first, firstFrame), frame}));
        APTR iff = open(dir + "/frames.anim");
        ASSERT_NE(iff, nullptr) << IVellum->VELL_IFFError(IVellum);
        // Adding 12 skips the id, length and type of the outer ANIM form and lands on the first
        // frame. FindChunk with id 0 then steps to whatever chunk comes next, here the second
        // frame.
        APTR second = IVellum->VELL_FindChunk(IVellum, static_cast<uint8_t *>(iff) + 12, 0);
        ArenaBitMap bitmap(37, 5, 3), before(37, 5, 3);
        scribble(bitmap, 4);
        scribble(before, 4);
        // Of the two types in the loop only "PBM " starts with a P, so this tells the frame to be
        // decoded from the one to be refused.
        const bool picture = type[0] == 'P';
        EXPECT_EQ(IVellum->VELL_ModifyFrame(IVellum, second, bitmap.record()), picture ? 1 : 0);
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), picture ? 0 : kNotPicture);
        if (picture) {
            for (unsigned p = 0; p < 3; ++p)
                EXPECT_EQ(Bytes(bitmap.plane(p), bitmap.plane(p) + planes[p].size()), planes[p]) << "plane " << p;
        } else {
            EXPECT_TRUE(bitmap.samePlanes(before));
        }
        IVellum->VELL_CloseIFF(IVellum, iff);
    }
}

TEST_F(WholePath, OpenFailuresSetTheErrorValue) {
    const std::string lores = lowResPicture();
    const Bytes picture = readFile(lores);
    writeFile(dir + "/cut.iff", Bytes(picture.begin(), picture.begin() + long(picture.size() / 2)));
    std::ofstream(dir + "/empty.iff", std::ios::binary);
    struct Case {
        std::string path;
        LONG mode, error;
    } cases[] = {
        {dir + "/missing.iff", VELL_MODE_READ, kNoFile},
        {dir, VELL_MODE_READ, kNoFile},
        {lores, 2, kBadMode},
        {VELLUM_LIBS_DIR "/vellum.library", VELL_MODE_READ, kNotIff},
        {dir + "/empty.iff", VELL_MODE_READ, kNotIff},
        {dir + "/cut.iff", VELL_MODE_READ, kTruncated},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(open(c.path, c.mode), nullptr) << c.path;
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), c.error) << c.path;
    }
    EXPECT_EQ(IVellum->VELL_OpenIFF(IVellum, nullptr, VELL_MODE_READ), nullptr);
    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), kNoFile);
}

// Wrong handles, positions and bitmaps: each call fails with its error; the library goes on.
// Memory of the program's that lies above 4 GiB (a 64-bit host) reaches no arena memory that
// its low 32 bits name: the library's store to it ends the program with a fault report.
TEST_F(WholePath, MemoryAbove4GiBIsAFaultNotTheArenaBelowIt) {
    if (sizeof(void *) <= 4) GTEST_SKIP() << "every address fits the word here";
    APTR iff = open(lowResPicture());
    ASSERT_NE(iff, nullptr);
    ArenaColorTable victim; // what a table cut to 32 bits would overwrite
    const uintptr_t page = (uintptr_t(0x3000) << 32) |
                           (uintptr_t(host::arena::address(victim.data())) & ~uintptr_t(4095));
    void *high = mmap(reinterpret_cast<void *>(page), 8192, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (high == MAP_FAILED) GTEST_SKIP() << "no memory to be had at 0x" << std::hex << page;
    UWORD *table = reinterpret_cast<UWORD *>(page | (uintptr_t(host::arena::address(victim.data())) & 4095));
    EXPECT_EXIT(IVellum->VELL_GetColorTab(IVellum, iff, table), ::testing::ExitedWithCode(3), "outside the arena");
    munmap(high, 8192);
    IVellum->VELL_CloseIFF(IVellum, iff);
}

TEST_F(WholePath, BadArgumentsFailCleanly) {
    const std::string lores = lowResPicture();
    APTR iff = open(lores);
    ASSERT_NE(iff, nullptr);
    ArenaBlock elsewhere(64); // arena memory that is no image
    APTR bogus = elsewhere.data();
    ArenaBitMap bitmap(320, 200, 5);
    ArenaBitMap flat(320, 200, 5);
    flat.record()->Depth = 0;
    ArenaColorTable colors;
    struct Case {
        const char *name;
        std::function<ULONG()> call;
        ULONG result;
        LONG error;
    } cases[] = {
        {"GetBMHD of no image", [&] { return ULONG(IPTR(IVellum->VELL_GetBMHD(IVellum, bogus))); }, 0, kBadPosition},
        {"GetBMHD of null", [&] { return ULONG(IPTR(IVellum->VELL_GetBMHD(IVellum, nullptr))); }, 0, kBadPosition},
        {"FindChunk of no image", [&] { return ULONG(IPTR(IVellum->VELL_FindChunk(IVellum, bogus, 0))); }, 0,
         kBadPosition},
        {"GetColorTab of no image", [&] { return ULONG(IVellum->VELL_GetColorTab(IVellum, bogus, colors.table())); }, 0,
         kBadPosition},
        {"DecodePic of no image", [&] { return ULONG(IVellum->VELL_DecodePic(IVellum, bogus, bitmap.record())); }, 0,
         kBadPosition},
        {"DecodePic without bitmap", [&] { return ULONG(IVellum->VELL_DecodePic(IVellum, iff, nullptr)); }, 0,
         kBadBitMap},
        {"DecodePic into depth 0", [&] { return ULONG(IVellum->VELL_DecodePic(IVellum, iff, flat.record())); }, 0,
         kBadBitMap},
        {"ModifyFrame of a still", [&] { return ULONG(IVellum->VELL_ModifyFrame(IVellum, iff, bitmap.record())); }, 0,
         0},
        {"CloseIFF of no handle",
         [&] {
             IVellum->VELL_CloseIFF(IVellum, bogus);
             return ULONG(0);
         },
         0, kBadHandle},
        {"PushChunk on a reader", [&] { return ULONG(IVellum->VELL_PushChunk(IVellum, iff, 0, ID_FORM)); },
         ULONG(kBadHandle), kBadHandle},
        {"PopChunk on no handle", [&] { return ULONG(IVellum->VELL_PopChunk(IVellum, bogus)); }, ULONG(kBadHandle),
         kBadHandle},
        {"WriteChunkBytes on no handle", [&] { return ULONG(IVellum->VELL_WriteChunkBytes(IVellum, bogus, bogus, 4)); },
         ULONG(-kBadHandle), kBadHandle},
        {"SaveBitMap without bitmap",
         [&] {
             ArenaString n(dir + "/x.iff");
             return ULONG(IVellum->VELL_SaveBitMap(IVellum, n.c_str(), nullptr, nullptr, 0));
         },
         0, kBadBitMap},
        {"SaveClip outside the bitmap",
         [&] {
             ArenaString n(dir + "/x.iff");
             return ULONG(IVellum->VELL_SaveClip(IVellum, n.c_str(), bitmap.record(), nullptr, 0, 300, 0, 21, 10));
         },
         0, kBadArgument},
        {"CompressBlock into no room",
         [&] { return ULONG(IVellum->VELL_CompressBlock(IVellum, elsewhere.data(), elsewhere.data() + 32, 32, 1)); }, 0,
         kNoRoom},
    };
    for (const Case &c : cases) {
        IVellum->VELL_OpenIFF(IVellum, nullptr, 2); // sets an error value of its own first
        EXPECT_EQ(c.call(), c.result) << c.name;
        if (c.error) {
            EXPECT_EQ(IVellum->VELL_IFFError(IVellum), c.error) << c.name;
        } else {
            EXPECT_NE(IVellum->VELL_IFFError(IVellum), 0) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.iff"));
    EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()), 1); // the image is still good
    IVellum->VELL_CloseIFF(IVellum, iff);
}

// The four-argument save, read back by the library and by netpbm: planes, colours, modes.
TEST_F(WholePath, SaveBitMapRoundTrips) {
    for (ULONG packing : {0UL, VELL_SAVE_BYTERUN1}) {
        SCOPED_TRACE(packing);
        ArenaBitMap source(48, 20, 4);
        scribble(source, 7);
        ArenaColorTable colors;
        rainbow(colors, 16);
        const std::string path = dir + "/saved.iff";
        ArenaString name(path);
        // The view modes travel in the upper half of the last argument and the packing in the
        // lower: with no packing the call passes 0x80040000.
        const ULONG modes = 0x8004; // HIRES | LACE, written as CAMG
        ASSERT_EQ(
            IVellum->VELL_SaveBitMap(IVellum, name.c_str(), source.record(), colors.table(), modes << 16 | packing), 1);

        APTR iff = open(path);
        ASSERT_NE(iff, nullptr) << IVellum->VELL_IFFError(IVellum);
        EXPECT_EQ(IVellum->VELL_GetViewModes(IVellum, iff) & 0xFFFF, modes);
        ArenaColorTable back;
        EXPECT_EQ(IVellum->VELL_GetColorTab(IVellum, iff, back.table()), 16);
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(back[i], colors[i]) << i;
        ArenaBitMap decoded(48, 20, 4);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, decoded.record()), 1);
        // Planes can be compared directly here because width and depth are the same on both sides
        // and 48 pixels fill three whole words.
        EXPECT_TRUE(decoded.samePlanes(source));
        IVellum->VELL_CloseIFF(IVellum, iff);

        // A writer and a reader that share one mistake would still agree with each other. Decoding
        // the file with a separate program and comparing it with a rendering of the source catches
        // that.
        EXPECT_TRUE(samePicture(ilbmToPpm(path), render(source, colors, DisplayMode::Plain)));
    }
}

// The eight-argument save: a rectangle at an odd left edge, through the last four registers.
TEST_F(WholePath, SaveClipRoundTrips) {
    ArenaBitMap source(64, 24, 3);
    scribble(source, 11);
    ArenaColorTable colors;
    rainbow(colors, 8);
    // The whole bitmap comes first, then a clip that starts and ends inside bytes (columns 5 to
    // 25), then one that touches the right edge on the last row (17 + 47 = 64), and last the
    // single rightmost column.
    struct Case {
        LONG left, top, width, height;
    } cases[] = {{0, 0, 64, 24}, {5, 3, 21, 9}, {17, 23, 47, 1}, {63, 0, 1, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        const std::string path = dir + "/clip.iff";
        ArenaString name(path);
        ASSERT_EQ(IVellum->VELL_SaveClip(IVellum, name.c_str(), source.record(), colors.table(), VELL_SAVE_BYTERUN1,
                                         c.left, c.top, c.width, c.height),
                  1);
        APTR iff = open(path);
        ASSERT_NE(iff, nullptr);
        struct BitMapHeader *header = IVellum->VELL_GetBMHD(IVellum, iff);
        ASSERT_NE(header, nullptr);
        // The file must carry the size of the clip, not that of the 64 x 24 source.
        EXPECT_EQ(header->w, unsigned(c.width));
        EXPECT_EQ(header->h, unsigned(c.height));
        ArenaBitMap decoded(unsigned(c.width), unsigned(c.height), 3);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, decoded.record()), 1);
        IVellum->VELL_CloseIFF(IVellum, iff);
        // The clip's pixels sit at other bit positions than in the source, so planes cannot be
        // compared as bytes. Pixel 0,0 of the clip at 5,3 must be the source's pixel 5,3.
        for (unsigned y = 0; y < unsigned(c.height); ++y)
            for (unsigned x = 0; x < unsigned(c.width); ++x)
                ASSERT_EQ(decoded.pixel(x, y), source.pixel(unsigned(c.left) + x, unsigned(c.top) + y))
                    << x << "," << y;
    }
}

// Each way a save can fail on the file system (support/save_failures.h), for the two saves and
// the chunk writer, through the real library's write services: the error value, the older file
// byte for byte as it was, and nothing else in the folder.
TEST_F(WholePath, SaveFailuresLeaveTheOlderFileAsItWas) {
    ArenaBitMap source(32, 8, 3);
    scribble(source, 5);
    ArenaColorTable colors;
    rainbow(colors, 8);
    ArenaString bytes("abc");
    // Each saver returns 0 on success and otherwise the error value, so that the same check serves
    // all three. Their arguments are valid, the clip included (3 + 20 <= 32, 1 + 5 <= 8), which
    // leaves the file system as the cause of a failure.
    const struct {
        const char *name;
        std::function<LONG(const char *)> save; // IFFError once it is over
    } savers[] = {
        {"SaveBitMap",
         [&](const char *name) {
             return IVellum->VELL_SaveBitMap(IVellum, name, source.record(), colors.table(), VELL_SAVE_BYTERUN1)
                        ? 0
                        : IVellum->VELL_IFFError(IVellum);
         }},
        {"SaveClip",
         [&](const char *name) {
             return IVellum->VELL_SaveClip(IVellum, name, source.record(), colors.table(), 0, 3, 1, 20, 5)
                        ? 0
                        : IVellum->VELL_IFFError(IVellum);
         }},
        {"the chunk writer",
         [&](const char *name) {
             APTR w = IVellum->VELL_OpenIFF(IVellum, name, VELL_MODE_WRITE);
             // Without a handle there is nothing to write to or close, and the error of the open
             // is the result.
             if (!w) return IVellum->VELL_IFFError(IVellum);
             // The results of the single steps are ignored on purpose: whichever step fails, the
             // error has to be readable after CloseIFF, the last point at which a caller can ask.
             IVellum->VELL_PushChunk(IVellum, w, VELL_ID('T', 'E', 'S', 'T'), ID_FORM);
             IVellum->VELL_PushChunk(IVellum, w, 0, VELL_ID('D', 'A', 'T', 'A'));
             IVellum->VELL_WriteChunkBytes(IVellum, w, bytes.data(), 3);
             IVellum->VELL_PopChunk(IVellum, w);
             IVellum->VELL_PopChunk(IVellum, w);
             IVellum->VELL_CloseIFF(IVellum, w);
             return IVellum->VELL_IFFError(IVellum);
         }},
    };
    for (const auto &saver : savers) {
        for (const SaveFailure &failure : kSaveFailures) {
            SCOPED_TRACE(std::string(saver.name) + ", " + failure.what);
            // Every pair of saver and failure gets a scene of its own, built before the save
            // because the target name comes from it.
            SaveScene scene(dir + "/saves", failure);
            ArenaString name(scene.target());
            scene.check(saver.save(name.c_str()));
        }
    }
}

// A file written chunk by chunk: the bytes are the IFF layout, lengths patched, odd data padded.
TEST_F(WholePath, WritesChunksThroughAWriteHandle) {
    const std::string path = dir + "/chunks.iff";
    APTR w = open(path, VELL_MODE_WRITE);
    ASSERT_NE(w, nullptr) << IVellum->VELL_IFFError(IVellum);
    ArenaString data("hello");
    // A FORM passes its type along with ID_FORM; a plain chunk passes 0 as the type and its own
    // id.
    EXPECT_EQ(IVellum->VELL_PushChunk(IVellum, w, VELL_ID('T', 'E', 'S', 'T'), ID_FORM), 0);
    EXPECT_EQ(IVellum->VELL_PushChunk(IVellum, w, 0, VELL_ID('A', 'B', 'C', 'D')), 0);
    EXPECT_EQ(IVellum->VELL_WriteChunkBytes(IVellum, w, data.data(), 5), 5);
    EXPECT_EQ(IVellum->VELL_PopChunk(IVellum, w), 0);
    EXPECT_EQ(IVellum->VELL_PopChunk(IVellum, w), 0);
    IVellum->VELL_CloseIFF(IVellum, w);
    // CloseIFF has no return value, so this is the only way to learn whether finishing the file
    // worked. The bytes are read back only after it.
    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 0);
    // The explicit length of 26 is needed because the text contains NULs. The inner length is 5,
    // without the pad byte; the outer one is 0x12 = 18: type 4, chunk header 8, data 5, pad 1.
    const std::string expected("FORM\0\0\0\x12TESTABCD\0\0\0\x05hello\0", 26);
    const Bytes written = readFile(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
}

// Floods the 68k library must refuse at once rather than read through: every plane pointer on
// one stream of columns full of ops that move no row, and a BODY of no-op bytes.
TEST_F(WholePath, FloodsAreRefusedAtOnce) {
    const Indexed first = randomPicture(320, 100, 8, 1); // a column of 255 ops is more than twice its rows
    const struct {
        const char *name;
        DeltaKind kind;
        uint32_t opsPerColumn;
    } kinds[] = {
        {"5", DeltaKind::byteVertical, 255},      {"7 short", DeltaKind::shortSeparate, 255},
        {"7 long", DeltaKind::longSeparate, 255}, {"8 short", DeltaKind::shortInline, 65535},
        {"8 long", DeltaKind::longInline, 40000},
    };
    ArenaBitMap bitmap(320, 100, 8);
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        // A row of 320 pixels is 40 bytes, so there are 40 columns of bytes, 20 of shorts or 10 of
        // longs. For "8 short" that makes 20 columns x 65535 ops x 8 planes, over ten million ops
        // that draw nothing, from one small shared stream.
        const std::vector<RawColumn> columns(40 / itemBytes(k.kind), idleOps(k.opsPerColumn));
        const std::string path = dir + "/flood.anim";
        writeFile(path, animOfDelta(first, k.kind, sharedStreamDelta(k.kind, columns, 0xFF)));
        APTR iff = open(path);
        ASSERT_NE(iff, nullptr) << IVellum->VELL_IFFError(IVellum);
        uint8_t *firstFrame = static_cast<uint8_t *>(iff) + 12;
        // The first frame has to decode, so that the failure that follows belongs to the delta
        // alone.
        ASSERT_EQ(IVellum->VELL_DecodePic(IVellum, firstFrame, bitmap.record()), 1);
        APTR second = IVellum->VELL_FindChunk(IVellum, firstFrame, 0);
        EXPECT_EQ(IVellum->VELL_ModifyFrame(IVellum, second, bitmap.record()), 0);
        EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 13);
        IVellum->VELL_CloseIFF(IVellum, iff);
    }
    const std::string path = dir + "/flood.iff";
    // The picture needs 40 x 100 x 8 = 32000 bytes, but the BODY is 15 MiB of 0x80, the ByteRun1
    // no-op, and never yields one of them.
    writeFile(path, form("ILBM", {chunk("BMHD", bmhd(320, 100, 8, 0, 1)), chunk("BODY", Bytes(15 << 20, 0x80))}));
    APTR iff = open(path);
    ASSERT_NE(iff, nullptr) << IVellum->VELL_IFFError(IVellum);
    EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()), 0);
    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 10);
    IVellum->VELL_CloseIFF(IVellum, iff);
}

// ByteRun1 as the ILBM standard defines it: n >= 0 copies n + 1 bytes, -127..-1 repeats the
// next byte 1 - n times, -128 is nothing.
TEST_F(WholePath, PacksAndUnpacksByteRun1Blocks) {
    ArenaBlock packed(64), unpacked(64);
    // Traced: 02 copies the three bytes abc, FD is -3 and repeats x four times, 80 does nothing,
    // 00 copies the single z. That is 3 + 4 + 1 = 8 bytes from 9.
    const uint8_t sample[] = {0x02, 'a', 'b', 'c', 0xFD, 'x', 0x80, 0x00, 'z'};
    memcpy(packed.data(), sample, sizeof sample);
    EXPECT_EQ(IVellum->VELL_DecompressBlock(IVellum, packed.data(), unpacked.data(), sizeof sample, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(unpacked.data()), 8), "abcxxxxz");
    // With three input bytes the first op promises three literals and only two are there, so the
    // call returns 0 instead of a partial count.
    EXPECT_EQ(IVellum->VELL_DecompressBlock(IVellum, packed.data(), unpacked.data(), 3, 8), 0); // cut short

    ArenaBlock source(300), out(400), back(300);
    // 200 equal bytes are followed by 100 in which neighbours always differ by 7 modulo 256, so
    // one part is all run and the other has no run at all.
    for (unsigned i = 0; i < 300; ++i) source.data()[i] = uint8_t(i < 200 ? 'r' : i * 7);
    LONG length = IVellum->VELL_CompressBlock(IVellum, source.data(), out.data(), 300, 400);
    ASSERT_GT(length, 0);
    // One pair covers at most 128 bytes, so the run splits into 128 + 72 and takes 4 bytes. The
    // 100 literals need one control byte, 101 in all, and the ideal total is 105; the bound leaves
    // a little room.
    EXPECT_LT(length, 120); // the run of 200 takes two pairs
    EXPECT_EQ(IVellum->VELL_DecompressBlock(IVellum, out.data(), back.data(), ULONG(length), 300), 300);
    EXPECT_EQ(memcmp(back.data(), source.data(), 300), 0);
}

// Runs of every length of both kinds, each starting at another alignment, unpack as the format
// says; so does the same data with a no-op byte amid it, ending with either kind. A length that
// ends inside the last run, or data cut short, is refused.
TEST_F(WholePath, UnpacksByteRun1RunsOfEveryLength) {
    for (const bool endsWithRepeat : {false, true}) {
        Bytes packed, expected;
        size_t middle = 0; // a run's start, half way
        const auto literal = [&](unsigned n, unsigned seed) {
            packed.push_back(uint8_t(n - 1));
            for (unsigned i = 0; i < n; ++i) {
                const uint8_t byte = uint8_t(seed * 31 + i * 7 + 1);
                packed.push_back(byte);
                expected.push_back(byte);
            }
        };
        const auto repeat = [&](unsigned n, uint8_t byte) {
            packed.insert(packed.end(), {uint8_t(1 - int(n)), byte});
            expected.insert(expected.end(), n, byte);
        };
        for (unsigned n = 1; n <= 128; ++n) {
            literal(n % 3 + 1, n); // moves the next run's start along
            literal(n, n + 500);
            if (n >= 2) repeat(n, uint8_t(n * 3));
            literal(n % 4 + 1, n + 1000);
            if (n == 64) middle = packed.size();
        }
        if (endsWithRepeat) repeat(5, 0xA5); // which a length one short cuts
        else literal(5, 7);
        Bytes withNoOp = packed;
        withNoOp.insert(withNoOp.begin() + ptrdiff_t(middle), 0x80);
        // Data followed by more than a row can take, as in a picture's body, or ending with the row.
        const size_t more = 2 * expected.size();
        struct Case {
            const char *what;
            const Bytes &data;
            size_t dataLength, length;
            bool decodes;
        } cases[] = {
            {"all runs", packed, packed.size(), expected.size(), true},
            {"all runs, more data after", packed, packed.size() + more, expected.size(), true},
            {"a no-op amid them", withNoOp, withNoOp.size() + more, expected.size(), true},
            {"a length that ends inside the last run", packed, packed.size() + more, expected.size() - 1, false},
            {"the same, no data after", packed, packed.size(), expected.size() - 1, false},
            {"the data cut short", packed, packed.size() - 1, expected.size(), false},
        };
        for (const Case &c : cases)
            for (unsigned offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(std::string(c.what) + (endsWithRepeat ? ", ending with a repeat" : "") + ", offset " +
                             std::to_string(offset));
                ArenaBlock source(uint32_t(c.data.size() + more)), out(uint32_t(expected.size() + 8));
                memcpy(source.data(), c.data.data(), c.data.size());
                uint8_t *to = out.data() + offset;
                const LONG result = IVellum->VELL_DecompressBlock(IVellum, source.data(), to, ULONG(c.dataLength),
                                                                  ULONG(c.length));
                if (!c.decodes) {
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), kBadByteRun1);
                    continue;
                }
                ASSERT_EQ(result, LONG(c.length));
                EXPECT_EQ(Bytes(to, to + c.length), expected);
                EXPECT_EQ(to[c.length], 0) << "a byte past the end was written";
            }
    }
}

// Random packed blocks, short runs and long, well formed or not, with or without data after them,
// unpack as the test side's own unpacker says, and never past the length asked for.
TEST_F(WholePath, UnpacksRandomByteRun1BlocksAsTheFormatSays) {
    std::mt19937 random(7);
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    for (int round = 0; round < 400; ++round) {
        const uint32_t length = 16 + pick(round % 4 ? 200 : 2000);
        Bytes packed;
        for (uint32_t out = 0; out < length + pick(8);) {
            const uint32_t kind = pick(64);
            if (kind == 0) {
                packed.push_back(0x80);
                continue;
            }
            const uint32_t n = kind < 40 ? 1 + pick(12) : 1 + pick(128);
            if (kind % 2) {
                packed.push_back(uint8_t(n - 1));
                for (uint32_t i = 0; i < n; ++i) packed.push_back(uint8_t(random()));
            } else {
                const uint32_t count = n < 2 ? 2 : n;
                packed.insert(packed.end(), {uint8_t(1 - int(count)), uint8_t(random())});
                out += count - n;
            }
            out += n;
        }
        size_t used = 0, noOps = 0;
        const bool more = round % 3 != 0; // data after the block, as in a picture's body
        const size_t dataLength = more ? packed.size() + 2 * length : packed.size() - pick(3);
        packed.resize(packed.size() + 2 * length, uint8_t(random()));
        const std::optional<Bytes> expected = unpackByteRun1(std::span(packed.data(), dataLength), length, &used,
                                                             &noOps);
        if (noOps && used > 3 * length) continue; // the library refuses floods of no-ops
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(length) + " bytes");
        ArenaBlock source(uint32_t(packed.size())), out(length + 8);
        memcpy(source.data(), packed.data(), packed.size());
        memset(out.data(), 0xEE, length + 8);
        uint8_t *to = out.data() + round % 4;
        const LONG result = IVellum->VELL_DecompressBlock(IVellum, source.data(), to, ULONG(dataLength), length);
        if (expected) {
            ASSERT_EQ(result, LONG(length));
            EXPECT_EQ(Bytes(to, to + length), *expected);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(IVellum->VELL_IFFError(IVellum), kBadByteRun1);
        }
        EXPECT_EQ(to[length], 0xEE) << "a byte past the length was written";
    }
}

// Whatever the routine, the caller's D2-D7 and A2-A6 come back as they were; the module saves
// D2-D4, A2 and A6 around the requests that load them, the library keeps the rest.
TEST_F(WholePath, CallersRegistersSurviveEveryOperation) {
    const std::string lores = lowResPicture();
    APTR iff = open(lores);
    ASSERT_NE(iff, nullptr);
    ArenaBitMap bitmap(320, 200, 5);
    ArenaColorTable colors;
    ArenaBlock block(256);
    const std::string path = dir + "/regs.iff";
    ArenaString name(path);
    APTR w = open(dir + "/regs-chunks.iff", VELL_MODE_WRITE);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"OpenIFF", [&] { IVellum->VELL_OpenIFF(IVellum, name.c_str(), VELL_MODE_READ); }},
        {"GetBMHD", [&] { IVellum->VELL_GetBMHD(IVellum, iff); }},
        {"GetViewModes", [&] { IVellum->VELL_GetViewModes(IVellum, iff); }},
        {"GetColorTab", [&] { IVellum->VELL_GetColorTab(IVellum, iff, colors.table()); }},
        {"FindChunk", [&] { IVellum->VELL_FindChunk(IVellum, iff, 0); }},
        {"DecodePic", [&] { IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()); }},
        {"ModifyFrame", [&] { IVellum->VELL_ModifyFrame(IVellum, iff, bitmap.record()); }},
        {"SaveBitMap", [&] { IVellum->VELL_SaveBitMap(IVellum, name.c_str(), bitmap.record(), colors.table(), 1); }},
        {"SaveClip",
         [&] { IVellum->VELL_SaveClip(IVellum, name.c_str(), bitmap.record(), colors.table(), 1, 1, 2, 30, 40); }},
        {"IFFError", [&] { IVellum->VELL_IFFError(IVellum); }},
        {"PushChunk", [&] { IVellum->VELL_PushChunk(IVellum, w, VELL_ID('T', 'E', 'S', 'T'), ID_FORM); }},
        {"WriteChunkBytes", [&] { IVellum->VELL_WriteChunkBytes(IVellum, w, block.data(), 4); }},
        {"PopChunk", [&] { IVellum->VELL_PopChunk(IVellum, w); }},
        {"CompressBlock", [&] { IVellum->VELL_CompressBlock(IVellum, block.data(), block.data() + 128, 64, 128); }},
        {"DecompressBlock", [&] { IVellum->VELL_DecompressBlock(IVellum, block.data() + 128, block.data(), 8, 64); }},
        {"CloseIFF", [&] { IVellum->VELL_CloseIFF(IVellum, w); }},
    };
    const std::vector<unsigned> kept = {host::D2, host::D3, host::D4, host::D5, host::D6, host::D7,
                                        host::A2, host::A3, host::A4, host::A5, host::A6};
    EmulatorRegisters &regs = registers();
    for (const Case &c : cases) {
        for (unsigned r : kept) regs.R[r] = 0xC0DE0000u | r;
        const uint32_t stack = regs.R[host::A7];
        c.call();
        for (unsigned r : kept) EXPECT_EQ(regs.R[r], 0xC0DE0000u | r) << c.name << " register " << r;
        EXPECT_EQ(regs.R[host::A7], stack) << c.name;
    }
    IVellum->VELL_CloseIFF(IVellum, iff);
}
