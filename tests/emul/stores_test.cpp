// The 68k stores the library makes for each frame of the shared animation, counted by Unicorn's
// write hook: every store is the emulator's slowest step, so their number sets flipbook's speed.
// Only Unicorn counts them, so these tests run on Unicorn whatever backend the run tests.
// The bounds are what the library needs today with some room; a change that makes the hot loops
// store more (a stream pointer kept in memory, a stack slot misaligned) fails here.
#include "arena_objects.h"
#include "host/emul/unicorn/unicorn.h"
#include "pictures.h"
#include "support/fixtures.h"
#include "vellum_session.h"

using namespace emultest;

namespace {

// Measured: 226 per frame, 196 of them on the stack (956 and 926 while the delta reader kept its
// place in memory); 1543 for the first picture (3617 then). The picture's runs are now the
// library's own long-word and byte moves, not host calls: 12200 stores, 680 of them on the stack,
// so for the picture only the stack's count tells a hot loop that spills (or a call per row).
constexpr uint64_t kMostPerFrame = 260;
constexpr uint64_t kMostOnTheStackPerFrame = 230;
constexpr uint64_t kMostOnTheStackPerPicture = 750; // the first frame, a ByteRun1 picture, by DecodePic

class LibraryStores : public VellumSession {
    host::Options::Cpu cpu() const override { return host::Options::Cpu::Unicorn; }
};

// Frame after frame as flipbook plays them: the next position, then the frame into the screen
// that holds the picture two frames back.
TEST_F(LibraryStores, FewPerFrameOfTheSharedAnimation) {
    FIXTURE(path, "color-balls.anim");
    ArenaString name(path);
    uint8_t *image = static_cast<uint8_t *>(IVellum->VELL_OpenIFF(IVellum, name.c_str(), VELL_MODE_READ));
    ASSERT_NE(image, nullptr);
    ArenaBitMap a(320, 256, 4), b(320, 256, 4);
    uint8_t *position = image + 12;
    host::StoreCount picture;
    ASSERT_TRUE(host::countStores(*exec->emulator(), &picture));
    ASSERT_EQ(IVellum->VELL_DecodePic(IVellum, position, a.record()), 1);
    host::countStores(*exec->emulator(), nullptr);
    ASSERT_EQ(IVellum->VELL_DecodePic(IVellum, position, b.record()), 1);

    constexpr unsigned kFrames = 13; // every delta frame once
    host::StoreCount count;
    ASSERT_TRUE(host::countStores(*exec->emulator(), &count));
    struct BitMap *buffers[2] = {a.record(), b.record()};
    for (unsigned k = 0; k < kFrames; ++k) {
        position = static_cast<uint8_t *>(IVellum->VELL_FindChunk(IVellum, position, 0));
        ASSERT_NE(position, nullptr);
        ASSERT_EQ(IVellum->VELL_ModifyFrame(IVellum, position, buffers[(k + 1) % 2]), 1) << "frame " << k + 1;
    }
    host::countStores(*exec->emulator(), nullptr);

    const uint64_t perFrame = (count.stack + count.other) / kFrames, onStack = count.stack / kFrames;
    RecordProperty("stores_per_frame", std::to_string(perFrame));
    RecordProperty("stack_stores_per_frame", std::to_string(onStack));
    EXPECT_LE(perFrame, kMostPerFrame) << onStack << " of them on the stack";
    EXPECT_LE(onStack, kMostOnTheStackPerFrame);
    RecordProperty("stores_per_picture", std::to_string(picture.stack + picture.other));
    EXPECT_LE(picture.stack, kMostOnTheStackPerPicture) << "of " << picture.stack + picture.other;
    IVellum->VELL_CloseIFF(IVellum, image);
}

} // namespace
