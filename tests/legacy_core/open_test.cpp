// OpenIFF, CloseIFF, IFFError and FindChunk: files into memory, handles, positions.
#include <gtest/gtest.h>

#include <vector>

#include "errors.h"
#include "harness.h"
#include "hosted_sys.h"
#include "support/iff_read.h"
#include "sys.h"
#include "vellum_core.h"

namespace {

using vellum::hosted::liveBlocks;
using vellum::hosted::openFiles;

// These tests open small generated pictures and animations through the library and check the
// pointers, error values and resource counts that come back. An image starts at its outer FORM, so
// a file offset added to the handle gives a position for FindChunk, and the expected positions are
// worked out that way. Failure injection and the counts of live blocks and open files belong to
// the host services and outlast a single test, so tests restore the first and compare the second
// with a value taken beforehand.
Bytes smallIlbm() { return ilbm(randomPicture(16, 4, 2, 1)); }

// Restores the services' failure injection whatever a test does.
struct InjectionReset {
    // A destructor also runs when an ASSERT leaves the test early; -1 switches an injection off,
    // so later tests see working services.
    ~InjectionReset() {
        vellum::hosted::failAllocationsAfter(-1);
        vellum::hosted::failReadsAfter(-1);
    }
};

TEST(OpenIFF, ReadsTheWholeFormIntoMemory) {
    const size_t blocks = liveBlocks();
    ScratchDir dir;
    const Bytes file = smallIlbm();
    writeFile(dir.file("picture.iff"), file);
    {
        // The inner scope closes the image before the blocks are counted again.
        OpenedImage image(dir.file("picture.iff").c_str());
        ASSERT_TRUE(image);
        EXPECT_EQ(vellum::IFFError(), 0);
        EXPECT_EQ(Bytes(image.get(), image.get() + file.size()), file);
        EXPECT_EQ(openFiles(), 0u) << "the file is closed once read";
    }
    EXPECT_EQ(liveBlocks(), blocks) << "CloseIFF gives the image back";
}

TEST(OpenIFF, AcceptsAMissingFinalPadAndIgnoresTrailingBytes) {
    // An odd FORM length whose pad byte the file lacks: the buffer still has it, as zero.
    Bytes odd = form("TEST", {chunk("ABCD", {1, 2, 3})});
    ASSERT_EQ(odd.size() % 2, 0u);
    odd.pop_back();                   // the chunk's pad byte...
    odd[7] = uint8_t(odd.size() - 8); // ...is not counted: FORM length 4 + 8 + 3 = 15
    ASSERT_EQ(odd[7] & 1, 1);
    ServedFile f("odd.iff", odd);
    OpenedImage image(f.name());
    ASSERT_TRUE(image) << vellum::IFFError();
    // The file has 23 bytes, so index 23 is the first one behind them: the library must supply
    // that byte itself.
    EXPECT_EQ(image.get()[odd.size()], 0) << "the pad byte is there and zero";

    // The FORM length does not cover these three bytes, so the file is longer than its form.
    Bytes longer = concat({smallIlbm(), {'x', 'y', 'z'}});
    ServedFile g("longer.iff", longer);
    OpenedImage second(g.name());
    EXPECT_TRUE(second) << vellum::IFFError();
}

TEST(OpenIFF, ModesOtherThanReadAndWriteAreRefused) {
    ServedFile f("p.iff", smallIlbm());
    for (int32_t mode : {2, -1, 1000}) {
        EXPECT_EQ(vellum::OpenIFF(f.name(), mode), nullptr) << mode;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffBadMode) << mode;
    }
    // The mode is valid here, so the missing name alone decides the error.
    EXPECT_EQ(vellum::OpenIFF(nullptr, 0), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile);
}

TEST(OpenIFF, ClearsTheErrorAndReadingItChangesNothing) {
    ServedFile f("p.iff", smallIlbm());
    EXPECT_EQ(vellum::OpenIFF("no such file", 0), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile) << "reading the error leaves it";
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    EXPECT_EQ(vellum::IFFError(), 0);
    // A later failure sets it again; a later success of another operation does not clear it.
    EXPECT_EQ(vellum::FindChunk(image.get() + 1, 0), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadPosition);
    // The call succeeds and the old error stays, so a caller must judge success by the returned
    // pointer and not by IFFError.
    EXPECT_NE(vellum::GetBMHD(image.get()), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadPosition);
}

// The injected number is how many calls still succeed before one fails: 0 fails the first, and 1
// lets the header be read and fails the body. Each case must bring memory and files back to where
// they were before the open.
TEST(OpenIFF, ServiceFailuresLeaveNothingBehind) {
    InjectionReset reset;
    ServedFile f("p.iff", smallIlbm());
    const size_t blocks = liveBlocks();
    const struct {
        const char *what;
        long allocations, reads;
        int32_t expected;
    } cases[] = {
        {"no memory for the image", 0, -1, vellum::kIffNoMemory},
        {"the header cannot be read", -1, 0, vellum::kIffReadError},
        {"the body cannot be read", -1, 1, vellum::kIffReadError},
    };
    for (const auto &c : cases) {
        // Both injections are set on every pass, which also replaces what the previous case left
        // of its countdown.
        vellum::hosted::failAllocationsAfter(c.allocations);
        vellum::hosted::failReadsAfter(c.reads);
        EXPECT_EQ(vellum::OpenIFF(f.name(), 0), nullptr) << c.what;
        EXPECT_EQ(vellum::IFFError(), c.expected) << c.what;
        EXPECT_EQ(liveBlocks(), blocks) << c.what;
        EXPECT_EQ(openFiles(), 0u) << c.what;
    }
}

TEST(OpenIFF, HoldsAtMostThirtyTwoImages) {
    ServedFile f("p.iff", smallIlbm());
    std::vector<void *> images;
    for (int i = 0; i < 32; ++i) {
        images.push_back(vellum::OpenIFF(f.name(), 0));
        ASSERT_NE(images.back(), nullptr) << i;
    }
    EXPECT_EQ(vellum::OpenIFF(f.name(), 0), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffTooMany);
    // Closing one of the 32 is enough for the next open to succeed, so the limit is on images open
    // at once, not on opens made.
    vellum::CloseIFF(images.back());
    images.back() = vellum::OpenIFF(f.name(), 0);
    EXPECT_NE(images.back(), nullptr) << "a closed slot is free again";
    // These are raw handles that no destructor closes; left open, they would take slots from later
    // tests in the same process.
    for (void *image : images) vellum::CloseIFF(image);
}

TEST(CloseIFF, SomethingThatIsNoHandleHarmsNothing) {
    ServedFile f("p.iff", smallIlbm());
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    int onStack = 0;
    // The second pointer lies inside an open image, at its first chunk: only the start of an image
    // counts as its handle.
    for (void *notHandle : {static_cast<void *>(&onStack), static_cast<void *>(image.get() + 12)}) {
        vellum::CloseIFF(notHandle);
        EXPECT_EQ(vellum::IFFError(), vellum::kIffBadHandle);
    }
    EXPECT_NE(vellum::GetBMHD(image.get()), nullptr) << "the image is still open";
}

// An ANIM of three frames, with the offset of every frame.
struct Anim {
    Bytes bytes;
    std::vector<size_t> frames;
};

Anim threeFrames() {
    // Each picture is changed from the one before it, so the frames form a chain of differences.
    const Indexed a = randomPicture(32, 8, 2, 3), b = changedPicture(a, 4), c = changedPicture(b, 5);
    // The leading :: is needed because the variable being declared hides the function of the same
    // name.
    Anim anim{::anim({a, b, c}, DeltaKind::byteVertical), {}};
    // The chunks directly inside the outer FORM are the frames, and their offsets count from the
    // start of the file.
    for (const IffChunk &frame : listChunks(anim.bytes)) anim.frames.push_back(frame.offset);
    return anim;
}

// Identifier 0 asks for the position just behind the given FORM. Behind the last frame that is the
// end of the image, not null, so a walk has to compare with the end to know when to stop.
TEST(FindChunk, StepsFromFrameToFrameAndEndsAtTheOuterEnd) {
    const Anim anim = threeFrames();
    ASSERT_EQ(anim.frames.size(), 3u);
    ServedFile f("a.anim", anim.bytes);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    uint8_t *base = image.get();
    uint8_t *p = base + 12;
    for (size_t k = 1; k < anim.frames.size(); ++k) {
        p = static_cast<uint8_t *>(vellum::FindChunk(p, 0));
        ASSERT_EQ(p, base + anim.frames[k]) << "frame " << k;
    }
    EXPECT_EQ(vellum::FindChunk(p, 0), base + anim.bytes.size()) << "after the last frame: the end";
    // Any frame may be asked for again, out of order (the player's restart).
    EXPECT_EQ(vellum::FindChunk(base + anim.frames[1], 0), base + anim.frames[2]);
    EXPECT_EQ(vellum::FindChunk(base + anim.frames[0], 0), base + anim.frames[1]);
    EXPECT_EQ(vellum::FindChunk(base, 0), base + anim.bytes.size()) << "the outer FORM itself";
    EXPECT_EQ(vellum::IFFError(), 0);
}

TEST(FindChunk, FindsChunksByIdentifierInsideOneForm) {
    // FORM TEST { ODD1 (3 bytes + pad), NEST { FORM INNR { DEEP } }, LAST }
    const Bytes inner = form("INNR", {chunk("DEEP", {7})});
    // ODD1 takes 8 + 3 + 1 = 12 bytes from offset 12, so the nested FORM starts at 24. That is 12
    // + 8 + 1 + 1 = 22 bytes long, which puts LAST at 46.
    const Bytes file = form("TEST", {chunk("ODD1", {1, 2, 3}), inner, chunk("LAST", {9, 9})});
    ServedFile f("t.iff", file);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    uint8_t *base = image.get();
    EXPECT_EQ(vellum::FindChunk(base, id4("ODD1")), base + 12);
    EXPECT_EQ(vellum::FindChunk(base, id4("FORM")), base + 12 + 12) << "behind the pad byte";
    EXPECT_EQ(vellum::FindChunk(base, id4("LAST")), base + 24 + inner.size());
    // Null alone does not tell an absent chunk from a bad position; the error value does, as it
    // stays 0 here.
    EXPECT_EQ(vellum::FindChunk(base, id4("DEEP")), nullptr) << "only the form's own chunks";
    EXPECT_EQ(vellum::IFFError(), 0) << "a chunk that is not there is no error";
    EXPECT_EQ(vellum::FindChunk(base + 24, id4("DEEP")), base + 36) << "inside the nested FORM";
    EXPECT_EQ(vellum::FindChunk(base + 24, 0), base + 24 + inner.size());
}

TEST(FindChunk, PositionsThatAreNoFormOfAnOpenImageGiveZero) {
    const Anim anim = threeFrames();
    ServedFile f("a.anim", anim.bytes);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    uint8_t *base = image.get();
    void *closed = nullptr;
    {
        OpenedImage other(f.name());
        // Only the address outlives the block. The memory behind it has been given back, so the
        // position must be refused without being read.
        closed = other.get() + 12;
    }
    int onStack = 0;
    const struct {
        const char *what;
        void *position;
    } cases[] = {
        {"null", nullptr},
        {"outside every image", &onStack},
        {"inside the outer header", base + 4},
        {"inside a frame's header", base + anim.frames[1] + 2},
        {"a chunk that is no FORM", base + anim.frames[0] + 12},
        {"inside a chunk's data", base + anim.frames[1] + 40},
        {"the end of the image", base + anim.bytes.size() - 1},
        {"an image that is closed", closed},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vellum::FindChunk(c.position, 0), nullptr) << c.what;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffBadPosition) << c.what;
        // A search by identifier must refuse the same positions as a step does.
        EXPECT_EQ(vellum::FindChunk(c.position, id4("ANHD")), nullptr) << c.what;
    }
}

TEST(FindChunk, AChunkLongerThanItsParentStopsTheWalk) {
    Anim anim = threeFrames();
    // The second frame claims to run past the end of the ANIM.
    const size_t at = anim.frames[1] + 4;
    // The length is big-endian, so these two high bytes make it at least 0x00100000, over a
    // million bytes, far more than three frames of 32 by 8 pixels.
    anim.bytes[at] = 0x00;
    anim.bytes[at + 1] = 0x10;
    ServedFile f("a.anim", anim.bytes);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    // This step uses only the first frame's length, which is intact, so the damage shows one step
    // later.
    uint8_t *second = static_cast<uint8_t *>(vellum::FindChunk(image.get() + 12, 0));
    ASSERT_EQ(second, image.get() + anim.frames[1]) << "its position is still found";
    EXPECT_EQ(vellum::FindChunk(second, 0), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadChunk);
    // The third frame's own header is sound, but its position is reached only by walking over the
    // second.
    EXPECT_EQ(vellum::FindChunk(image.get() + anim.frames[2], 0), nullptr) << "frames behind it are unreachable";
}

// The host build's services: a commit closes the handle whatever it is, and only a file being
// written can be committed.
TEST(HostServices, CommitClosesAReadHandleToo) {
    ScratchDir dir;
    writeFile(dir.file("picture.iff"), smallIlbm());
    ServedFile served("served.iff", smallIlbm());
    // One name is a file on disk and the other a served one: both kinds of handle must behave
    // alike.
    for (const std::string &name : {dir.file("picture.iff"), std::string(served.name())}) {
        const size_t before = openFiles();
        const int32_t handle = vellum::sys::open(name.c_str(), vellum::sys::ReadOnly);
        ASSERT_GT(handle, 0) << name;
        // The commit reports failure and still uses up the handle, so a caller must not close or
        // read it afterwards.
        EXPECT_FALSE(vellum::sys::commit(handle)) << name;
        EXPECT_EQ(openFiles(), before) << name;
        uint8_t byte;
        EXPECT_EQ(vellum::sys::read(handle, &byte, 1), -1) << name << ": closed";
    }
}

} // namespace
