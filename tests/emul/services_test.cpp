// The host services as the 68k side sees them: results, and faults for bad addresses.
#include "arena_objects.h"
#include "host/emul/gate/services.h"
#include "host/exec/arena.h"
#include "support/file_io.h"
#include "vellum/traps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using emultest::ArenaString;
using host::emul::ServiceArgs;
using host::emul::ServiceResult;
using host::emul::Services;

namespace {

constexpr uint32_t kFailed = 0xFFFFFFFF;

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { host::arena::map(); }
    uint32_t d0(unsigned trap, uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1 = 0) {
        ServiceResult result = services.serve(trap, ServiceArgs{d0, d1, a0, a1});
        EXPECT_EQ(result.fault, nullptr) << result.fault;
        return result.d0;
    }
    ScratchDir scratch;
    const std::string dir = scratch.path();
    Services services;
};

} // namespace

TEST_F(ServicesTest, OnlyTheServiceTrapsAreServices) {
    for (unsigned trap = 0; trap < 16; ++trap)
        EXPECT_EQ(Services::isService(trap), trap >= VELLUM_TRAP_OPEN && trap <= VELLUM_TRAP_COMMIT) << trap;
}

// Copy moves the bytes as if through a buffer, so overlapping areas come out right either way.
TEST_F(ServicesTest, CopyAndFillWorkOnArenaMemory) {
    ArenaString text("0123456789abcdef");
    const uint32_t at = text.address();
    d0(VELLUM_TRAP_COPY, 10, 0, at + 4, at); // forwards over itself
    EXPECT_STREQ(text.c_str(), "01230123456789ef");
    ArenaString again("0123456789abcdef");
    d0(VELLUM_TRAP_COPY, 10, 0, again.address(), again.address() + 4); // backwards over itself
    EXPECT_STREQ(again.c_str(), "456789abcdabcdef");
    d0(VELLUM_TRAP_FILL, 3, 0x1200 | 'x', again.address() + 1);
    EXPECT_STREQ(again.c_str(), "4xxx89abcdabcdef");
    d0(VELLUM_TRAP_COPY, 0, 0, host::arena::kEnd, host::arena::kEnd); // nothing, at the very end
}

// Column stores: item i at to + i * stride, rows in order, from consecutive items (copy) or the
// one item (fill), stored or XORed in. Between them only the bytes of the items change.
TEST_F(ServicesTest, ColumnStoresWalkDownAtTheStride) {
    constexpr uint32_t kXor = VELLUM_COLUMN_XOR;
    struct Case {
        const char *name;
        unsigned trap;
        const char *before, *items;
        uint32_t stride, count, mode;
        const char *after;
    } cases[] = {
        {"bytes", VELLUM_TRAP_COLUMN_COPY, "................", "abcd", 4, 4, 1, "a...b...c...d..."},
        {"words", VELLUM_TRAP_COLUMN_COPY, "................", "abcdef", 5, 3, 2, "ab...cd...ef...."},
        {"longs filled", VELLUM_TRAP_COLUMN_FILL, "................", "wxyz", 6, 2, 4, "wxyz..wxyz......"},
        {"bytes XORed", VELLUM_TRAP_COLUMN_COPY, "      ", "ABC", 2, 3, 1 | kXor, "a b c "},
        {"words filled XORed", VELLUM_TRAP_COLUMN_FILL, "ABCDEFGH", "  ", 4, 2, 2 | kXor, "abCDefGH"},
        {"rows over each other, in order", VELLUM_TRAP_COLUMN_COPY, "....", "xyz", 0, 3, 1, "z..."},
        {"nothing", VELLUM_TRAP_COLUMN_FILL, "....", "x", 1, 0, 1, "...."},
    };
    for (const Case &c : cases) {
        ArenaString dest(c.before), items(c.items);
        ServiceResult result = services.serve(c.trap,
                                              ServiceArgs{c.count, c.stride, dest.address(), items.address(), c.mode});
        EXPECT_EQ(result.fault, nullptr) << c.name << ": " << result.fault;
        EXPECT_STREQ(dest.c_str(), c.after) << c.name;
    }
    // A span that ends on the arena's last byte is inside it.
    ArenaString item("#");
    uint8_t *tail = static_cast<uint8_t *>(host::arena::pointer(host::arena::kEnd - 9));
    const uint8_t saved[2] = {tail[0], tail[8]};
    ServiceResult result = services.serve(VELLUM_TRAP_COLUMN_FILL,
                                          ServiceArgs{2, 8, host::arena::kEnd - 9, item.address(), 1});
    EXPECT_EQ(result.fault, nullptr) << result.fault;
    EXPECT_EQ(tail[0], '#');
    EXPECT_EQ(tail[8], '#');
    tail[0] = saved[0];
    tail[8] = saved[1];
}

// Long columns, their items apart from the span or inside it: each comes out as the loop that
// stores (or XORs) byte after byte, item after item, row after row. Memory is 512 bytes of a
// known pattern; the column starts at byte 100.
TEST_F(ServicesTest, LongColumnsStoreAsRowAfterRow) {
    constexpr uint32_t kXor = VELLUM_COLUMN_XOR, kStart = 100;
    struct Case {
        const char *name;
        bool fill;
        uint32_t width, xorMode, stride, count;
        int32_t items; // the items' place, from the column's start
    } cases[] = {
        {"bytes, items after the span", false, 1, 0, 3, 19, 70},
        {"words XORed, items before", false, 2, kXor, 5, 17, -90},
        {"longs, items before", false, 4, 0, 4, 9, -60},
        {"longs XORed, items after", false, 4, kXor, 6, 11, 80},
        {"bytes filled, item after", true, 1, 0, 2, 30, 70},
        {"words filled XORed, item before", true, 2, kXor, 7, 12, -10},
        {"bytes over their own items", false, 1, 0, 2, 20, 5},
        {"longs over their own items, stride 1", false, 4, kXor, 1, 16, 3},
        {"words filled from a row of the span", true, 2, 0, 3, 20, 9},
    };
    for (const Case &c : cases) {
        void *block = host::arena::alloc(512);
        uint8_t *memory = static_cast<uint8_t *>(block);
        for (uint32_t i = 0; i < 512; ++i) memory[i] = uint8_t(i * 7 + 3);
        std::vector<uint8_t> expected(memory, memory + 512);
        const uint32_t from = uint32_t(int32_t(kStart) + c.items);
        for (uint32_t i = 0; i < c.count; ++i)
            for (uint32_t k = 0; k < c.width; ++k) {
                uint8_t &to = expected[kStart + i * c.stride + k];
                const uint8_t item = expected[from + (c.fill ? 0 : i * c.width) + k];
                to = c.xorMode ? uint8_t(to ^ item) : item;
            }
        const uint32_t at = host::arena::address(block);
        ServiceResult result = services.serve(
            c.fill ? VELLUM_TRAP_COLUMN_FILL : VELLUM_TRAP_COLUMN_COPY,
            ServiceArgs{c.count, c.stride, at + kStart, at + from, c.width | c.xorMode});
        EXPECT_EQ(result.fault, nullptr) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(memory, memory + 512), expected) << c.name;
        host::arena::free(block);
    }
}

TEST_F(ServicesTest, ReadsAFileInPieces) {
    std::string path = dir + "/input";
    std::ofstream(path) << "0123456789";
    ArenaString name(path);
    uint32_t handle = d0(VELLUM_TRAP_OPEN, 0, 0, name.address());
    ASSERT_GT(handle, 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_SIZE, 0, handle, 0), 10u);
    void *buffer = host::arena::alloc(16);
    uint32_t at = host::arena::address(buffer);
    EXPECT_EQ(d0(VELLUM_TRAP_READ, 4, handle, at), 4u);
    EXPECT_EQ(d0(VELLUM_TRAP_READ, 16, handle, at + 4), 6u); // short at the end
    EXPECT_EQ(d0(VELLUM_TRAP_READ, 16, handle, at), 0u);     // then nothing
    EXPECT_EQ(std::string(static_cast<char *>(buffer), 10), "0123456789");
    EXPECT_EQ(d0(VELLUM_TRAP_READ, 0, handle, host::arena::kEnd), 0u); // an empty buffer may sit at the end
    d0(VELLUM_TRAP_CLOSE, 0, handle, 0);
    EXPECT_EQ(services.openFiles(), 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_READ, 4, handle, at), kFailed); // closed
    host::arena::free(buffer);
}

// A created file takes the name's place only when committed; closed without a commit it is
// dropped. Either way no other file is left in the folder.
TEST_F(ServicesTest, CreatedFileReplacesTheOldOneOnlyWhenCommitted) {
    const std::string path = dir + "/output";
    const auto contents = [&] { return readText(path); };
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    };
    std::ofstream(path) << "old contents, longer";
    ArenaString name(path);
    ArenaString data("new");
    uint32_t dropped = d0(VELLUM_TRAP_OPEN, 0, 1, name.address());
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_WRITE, 3, dropped, data.address()), 3u);
    d0(VELLUM_TRAP_CLOSE, 0, dropped, 0);
    EXPECT_EQ(contents(), "old contents, longer") << "closed without a commit";
    EXPECT_EQ(entries(), 1);

    uint32_t handle = d0(VELLUM_TRAP_OPEN, 0, 1, name.address());
    ASSERT_GT(handle, 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_WRITE, 3, handle, data.address()), 3u);
    EXPECT_EQ(contents(), "old contents, longer") << "written, not yet committed";
    EXPECT_EQ(d0(VELLUM_TRAP_COMMIT, 0, handle, 0), 0u);
    EXPECT_EQ(contents(), "new");
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(services.openFiles(), 0u) << "the commit closes the handle";
    EXPECT_EQ(d0(VELLUM_TRAP_COMMIT, 0, handle, 0), kFailed) << "once";

    uint32_t reading = d0(VELLUM_TRAP_OPEN, 0, 0, name.address());
    EXPECT_EQ(d0(VELLUM_TRAP_COMMIT, 0, reading, 0), kFailed) << "a file opened for reading";
    EXPECT_EQ(d0(VELLUM_TRAP_WRITE, 3, reading, data.address()), kFailed);
    d0(VELLUM_TRAP_CLOSE, 0, reading, 0);
}

// A commit closes the handle whatever it is; a file opened for reading has nothing to commit.
TEST_F(ServicesTest, CommitClosesAReadHandleToo) {
    const std::string path = dir + "/input";
    std::ofstream(path) << "0123456789";
    ArenaString name(path);
    const uint32_t reading = d0(VELLUM_TRAP_OPEN, 0, 0, name.address());
    ASSERT_GT(reading, 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_COMMIT, 0, reading, 0), kFailed);
    EXPECT_EQ(services.openFiles(), 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_SIZE, 0, reading, 0), kFailed) << "closed";
    EXPECT_EQ(d0(VELLUM_TRAP_OPEN, 0, 0, name.address()), reading) << "its handle is free again";
}

TEST_F(ServicesTest, OpenFailsWithZero) {
    struct Case {
        std::string name;
        uint32_t mode;
    } cases[] = {
        {dir + "/missing", 0},     // no such file
        {dir, 0},                  // a folder is no file
        {"/dev/null", 0},          // nor is a device
        {dir + "/fifo", 0},        // nor a FIFO: refused at once, with no writer at its other end
        {dir + "/missing", 2},     // an unknown mode
        {dir + "/no/such/dir", 1}, // no folder to create it in
        {dir, 1},                  // what exists and is not a regular file is not replaced
        {dir + "/fifo", 1},
        {"/dev/null", 1},
    };
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    for (const Case &c : cases) {
        ArenaString name(c.name);
        EXPECT_EQ(d0(VELLUM_TRAP_OPEN, 0, c.mode, name.address()), 0u) << c.name << " mode " << c.mode;
    }
    EXPECT_EQ(services.openFiles(), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "nothing but the FIFO";
}

TEST_F(ServicesTest, BadHandlesFailWithoutFault) {
    void *buffer = host::arena::alloc(16);
    uint32_t at = host::arena::address(buffer);
    for (uint32_t handle : {0u, 1u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(d0(VELLUM_TRAP_READ, 4, handle, at), kFailed) << handle;
        EXPECT_EQ(d0(VELLUM_TRAP_WRITE, 4, handle, at), kFailed) << handle;
        EXPECT_EQ(d0(VELLUM_TRAP_SIZE, 0, handle, 0), kFailed) << handle;
        EXPECT_EQ(d0(VELLUM_TRAP_COMMIT, 0, handle, 0), kFailed) << handle;
        d0(VELLUM_TRAP_CLOSE, 0, handle, 0);
    }
    host::arena::free(buffer);
}

TEST_F(ServicesTest, AllocHandsOutZeroedArenaMemoryAndNeverAborts) {
    size_t before = host::arena::bytesInUse();
    uint32_t block = d0(VELLUM_TRAP_ALLOC, 100, 0, 0);
    ASSERT_TRUE(host::arena::contains(block, 100));
    EXPECT_EQ(block % 4, 0u);
    const uint8_t *p = static_cast<const uint8_t *>(host::arena::pointer(block));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(d0(VELLUM_TRAP_ALLOC, 0, 0, 0), 0u);
    EXPECT_EQ(d0(VELLUM_TRAP_ALLOC, 0xFFFFFFF0u, 0, 0), 0u); // more than the arena holds
    EXPECT_EQ(services.blocksHeld(), 1u);
    d0(VELLUM_TRAP_FREE, 0, 0, block);
    d0(VELLUM_TRAP_FREE, 0, 0, 0);
    EXPECT_EQ(host::arena::bytesInUse(), before);
}

TEST_F(ServicesTest, WhatTheLibraryLeavesIsReleasedWithIt) {
    size_t before = host::arena::bytesInUse();
    std::string path = dir + "/kept";
    std::ofstream(path) << "x";
    {
        Services other;
        ArenaString name(path);
        ASSERT_GT(other.serve(VELLUM_TRAP_OPEN, ServiceArgs{0, 0, name.address()}).d0, 0u);
        ASSERT_NE(other.serve(VELLUM_TRAP_ALLOC, ServiceArgs{64, 0, 0}).d0, 0u);
    }
    EXPECT_EQ(host::arena::bytesInUse(), before);
}

// Addresses from the 68k side that would reach outside the arena, or an arena block that was
// never handed out: faults, and the host's memory is not touched.
TEST_F(ServicesTest, BadAddressesAreFaults) {
    void *block = host::arena::alloc(16);
    uint32_t at = host::arena::address(block);
    std::string path = dir + "/input";
    std::ofstream(path) << "data";
    ArenaString name(path);
    uint32_t handle = d0(VELLUM_TRAP_OPEN, 0, 0, name.address());

    // The arena's last byte, not a NUL: a name that runs off the end.
    uint8_t *last = static_cast<uint8_t *>(host::arena::pointer(host::arena::kEnd - 1));
    uint8_t saved = *last;
    *last = 'x';
    struct Case {
        unsigned trap;
        ServiceArgs args;
        uint32_t address;
    } cases[] = {
        {VELLUM_TRAP_OPEN, {0, 0, 0x100}, 0x100},
        {VELLUM_TRAP_OPEN, {0, 0, host::arena::kEnd}, host::arena::kEnd},
        {VELLUM_TRAP_OPEN, {0, 0, host::arena::kEnd - 1}, host::arena::kEnd - 1},
        {VELLUM_TRAP_READ, {4, handle, 0x100}, 0x100},
        {VELLUM_TRAP_READ, {8, handle, host::arena::kEnd - 4}, host::arena::kEnd - 4},
        {VELLUM_TRAP_READ, {0xFFFFFFFF, handle, at}, at},
        {VELLUM_TRAP_WRITE, {4, handle, 0x0FFFFFFE}, 0x0FFFFFFE},
        {VELLUM_TRAP_FREE, {0, 0, at}, at}, // the test's block, not the library's
        {VELLUM_TRAP_FREE, {0, 0, 0x100}, 0x100},
        {VELLUM_TRAP_COPY, {8, 0, 0x100, at}, 0x100},
        {VELLUM_TRAP_COPY, {8, 0, at, 0x100}, 0x100},
        {VELLUM_TRAP_COPY, {16, 0, host::arena::kEnd - 8, at}, host::arena::kEnd - 8},
        {VELLUM_TRAP_FILL, {8, 0, 0x0FFFFFFC}, 0x0FFFFFFC},
        {VELLUM_TRAP_FILL, {0xFFFFFFFF, 0, at}, at},
        // Columns: the whole strided span, and the items, must lie in the arena.
        {VELLUM_TRAP_COLUMN_COPY, {2, 8, 0x100, at, 1}, 0x100},
        {VELLUM_TRAP_COLUMN_COPY, {3, 8, host::arena::kEnd - 16, at, 1}, host::arena::kEnd - 16},
        {VELLUM_TRAP_COLUMN_FILL, {2, 8, host::arena::kEnd - 10, at, 4}, host::arena::kEnd - 10},
        {VELLUM_TRAP_COLUMN_FILL, {0x10000, 0x10000, at, at, 1}, at},
        {VELLUM_TRAP_COLUMN_COPY, {0xFFFFFFFF, 1, at, at, 1}, at},
        {VELLUM_TRAP_COLUMN_COPY, {4, 1, at, host::arena::kEnd - 3, 1}, host::arena::kEnd - 3},
        {VELLUM_TRAP_COLUMN_FILL, {4, 1, at, host::arena::kEnd - 2, 4}, host::arena::kEnd - 2},
        {VELLUM_TRAP_COLUMN_COPY, {1, 1, at, at, 3}, at},
        {VELLUM_TRAP_COLUMN_FILL, {1, 1, at, at, 0}, at},
        {VELLUM_TRAP_COLUMN_FILL, {1, 1, at, at, 1 | 0x200}, at},
    };
    for (const Case &c : cases) {
        ServiceResult result = services.serve(c.trap, c.args);
        EXPECT_NE(result.fault, nullptr) << "trap " << c.trap << " at " << std::hex << c.address;
        EXPECT_EQ(result.faultAddress, c.address);
    }
    *last = saved;
    EXPECT_EQ(static_cast<uint8_t *>(block)[0], 0); // nothing was read into the test's block
    d0(VELLUM_TRAP_CLOSE, 0, handle, 0);
    host::arena::free(block);
}
