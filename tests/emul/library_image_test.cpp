// The 68k library image as the loader and the jump table see it, on the real emulator.
#include "code68k.h"
#include "host/emul/gate/elf_image.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/emul/gate/low_memory.h"
#include "support/file_io.h"
#include "support/iff_build.h"
#include "support/iff_read.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace emultest;
using host::emul::peek16;
using host::emul::peek32;

namespace {

const std::string kImagePath = VELLUM_LIBS_DIR "/vellum.library";

constexpr uint32_t kImageStart = host::arena::kLibraryImage;
constexpr uint32_t kImageEnd = host::arena::kLibraryImage + host::arena::kLibraryImageSize;

// The operations' entry offsets, as the operation table gives them; every other offset from -6 to -150 does
// nothing.
constexpr int32_t kOperations[] = {
#define VELL_OP(slot, name, offset, result, ...) offset,
#include <libraries/vellum_ops.def>
#undef VELL_OP
};

bool isOperation(int32_t offset) {
    return std::find(std::begin(kOperations), std::end(kOperations), offset) != std::end(kOperations);
}

std::vector<int32_t> unusedOffsets() {
    std::vector<int32_t> unused;
    for (int32_t offset = -6; offset >= -150; offset -= 6)
        if (!isOperation(offset)) unused.push_back(offset);
    return unused;
}
const std::vector<int32_t> kUnused = unusedOffsets();

class LibraryImage : public ::testing::TestWithParam<host::Options::Cpu> {
  protected:
    void SetUp() override {
        host::arena::map();
        emulator = host::makeEmulator(GetParam());
        std::string error;
        ASSERT_TRUE(emulator->loadLibrary(kImagePath, library, error)) << error;
        regs = freshRegisters(*emulator);
    }
    std::unique_ptr<host::Emulator68k> emulator;
    host::LoadedLibrary library;
    EmulatorRegisters regs;
};

} // namespace

// The classic Library record: node type 9 (a library), its name, the sizes, version 23 or later.
TEST_P(LibraryImage, HasALibraryRecordOfVersion23OrLater) {
    uint32_t base = library.base;
    EXPECT_TRUE(base >= kImageStart && base + 34 <= kImageEnd);
    EXPECT_EQ(base % 2, 0u);
    EXPECT_EQ(library.version, peek16(base + 20));
    EXPECT_GE(library.version, 23);
    EXPECT_EQ(*static_cast<const uint8_t *>(host::arena::pointer(base + 8)), 9); // ln_Type
    uint32_t name = peek32(base + 10);
    ASSERT_TRUE(name >= kImageStart && name < kImageEnd);
    EXPECT_STREQ(static_cast<const char *>(host::arena::pointer(name)), "vellum.library");
    EXPECT_GE(peek16(base + 16), 150); // lib_NegSize covers the whole table
    EXPECT_GE(peek16(base + 18), 34);  // lib_PosSize covers the record
    uint32_t id = peek32(base + 24);
    ASSERT_TRUE(id >= kImageStart && id < kImageEnd);
    EXPECT_NE(strstr(static_cast<const char *>(host::arena::pointer(id)), "vellum.library"), nullptr);
}

// Every entry from -6 to -150 is JMP abs.l into the image's code; the operations all differ.
TEST_P(LibraryImage, HasAJumpEntryAtEveryOffset) {
    std::vector<uint32_t> targets;
    for (int32_t offset = -6; offset >= -150; offset -= 6) {
        uint32_t entry = library.base + uint32_t(offset);
        EXPECT_EQ(peek16(entry), 0x4EF9) << offset;
        uint32_t target = peek32(entry + 2);
        EXPECT_TRUE(target >= kImageStart && target < kImageEnd && target % 2 == 0) << offset;
        if (isOperation(offset)) targets.push_back(target);
    }
    ASSERT_EQ(targets.size(), std::size(kOperations));
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(std::unique(targets.begin(), targets.end()), targets.end());
}

// The unused entries return 0 and, as every entry must, keep D2-D7 and A2-A6.
TEST_P(LibraryImage, UnusedEntriesReturnZeroAndPreserveTheCallersRegisters) {
    for (int32_t offset : kUnused) {
        for (unsigned i = 0; i < 15; ++i) regs.R[i] = 0x5A000000u | i;
        uint32_t stack = regs.R[host::A7];
        EXPECT_EQ(call(*emulator, library.base, offset, regs), 0u) << offset;
        for (unsigned i = host::D2; i <= host::D7; ++i) EXPECT_EQ(regs.R[i], 0x5A000000u | i) << offset;
        for (unsigned i = host::A2; i <= host::A6; ++i) EXPECT_EQ(regs.R[i], 0x5A000000u | i) << offset;
        EXPECT_EQ(regs.R[host::A7], stack);
    }
}

// The image the build made passes the loader's checks: its segments sit in the library region.
TEST(LibraryImageFile, FitsItsArenaRegion) {
    std::vector<uint8_t> file = readFile(kImagePath);
    host::emul::ImageLayout layout;
    std::string error;
    ASSERT_TRUE(host::emul::parseImage(file.data(), file.size(), kImageStart, kImageEnd - kImageStart, layout, error))
        << error;
    for (const host::emul::ImageSegment &segment : layout.segments) {
        EXPECT_GE(segment.address, kImageStart);
        EXPECT_LE(uint64_t(segment.address) + segment.memorySize, kImageEnd);
    }
}

// Broken files: each one refused with a reason, nothing run; the emulator loads a good one after.
class LibraryFile : public ::testing::TestWithParam<host::Options::Cpu> {};

TEST_P(LibraryFile, BrokenFilesAreRefusedWithAReason) {
    host::arena::map();
    const std::vector<uint8_t> good = readFile(kImagePath);
    ASSERT_GT(good.size(), 52u + 32u);
    const uint32_t phoff = be32(good, 28); // the first program header (the build's text segment)
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> damage;
        const char *reason;
    } cases[] = {
        {"empty", [](auto &f) { f.clear(); }, "not an ELF file"},
        {"bad magic", [](auto &f) { f[1] = 'X'; }, "not an ELF file"},
        {"64-bit", [](auto &f) { f[4] = 2; }, "not a 32-bit"},
        {"little-endian", [](auto &f) { f[5] = 1; }, "not a big-endian"},
        {"shared object", [&](auto &f) { set16(f, 16, 3); }, "not an executable"},
        {"other machine", [&](auto &f) { set16(f, 18, 20); }, "not a 68k"},
        {"no program headers", [&](auto &f) { set16(f, 44, 0); }, "no program headers"},
        {"odd header size", [&](auto &f) { set16(f, 42, 28); }, "program header size"},
        {"headers past the end", [&](auto &f) { set32(f, 28, uint32_t(f.size()) - 16); }, "beyond the end"},
        {"truncated", [&](auto &f) { f.resize(phoff + 32 + 4); }, "beyond the end"},
        {"below the region", [&](auto &f) { set32(f, phoff + 8, kImageStart - 0x100); },
         "outside the library image region"},
        {"past the region", [&](auto &f) { set32(f, phoff + 20, host::arena::kLibraryImageSize + 2); },
         "outside the library image region"},
        {"wrapping size", [&](auto &f) { set32(f, phoff + 20, 0xFFFFFFF0u); }, "outside the library image region"},
        {"file larger than memory", [&](auto &f) { set32(f, phoff + 16, be32(f, phoff + 20) + 1); },
         "larger in the file"},
        {"entry outside", [&](auto &f) { set32(f, 24, kImageEnd - 2); }, "entry point"},
        {"odd entry", [&](auto &f) { set32(f, 24, be32(f, 24) + 1); }, "entry point"},
    };
    auto emulator = host::makeEmulator(GetParam());
    ScratchDir scratch;
    const std::string path = scratch.file("broken.library");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        c.damage(file);
        writeFile(path, file);
        host::LoadedLibrary out;
        std::string error;
        EXPECT_FALSE(emulator->loadLibrary(path, out, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(out.base, 0u);
    }
    host::LoadedLibrary out;
    std::string error;
    EXPECT_FALSE(emulator->loadLibrary(scratch.file("no-such.library"), out, error));
    EXPECT_EQ(error, "cannot open the file: No such file or directory");
    // A FIFO is refused unopened. The test holds it open at both ends, so a loader that opened it
    // would find it empty rather than wait.
    const std::string fifo = scratch.file("fifo.library");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int bothEnds = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(bothEnds, 0);
    EXPECT_FALSE(emulator->loadLibrary(fifo, out, error));
    EXPECT_EQ(error, "not a regular file");
    close(bothEnds);
    EXPECT_TRUE(emulator->loadLibrary(kImagePath, out, error)) << error;
    EXPECT_GE(out.version, 23);
}

// ELF lets the program header table lie anywhere in the file: one moved to the file's end, far
// past its first page, still loads.
TEST_P(LibraryFile, ProgramHeadersAtTheEndOfTheFileAreFound) {
    host::arena::map();
    std::vector<uint8_t> file = readFile(kImagePath);
    const uint32_t phoff = be32(file, 28);
    const size_t tableSize = size_t(be16(file, 42)) * be16(file, 44);
    ASSERT_LE(phoff + tableSize, file.size());
    while (file.size() % 4 != 0 || file.size() < 8192) file.push_back(0);
    const uint32_t moved = uint32_t(file.size());
    file.insert(file.end(), file.begin() + phoff, file.begin() + phoff + tableSize);
    set32(file, 28, moved);
    ScratchDir scratch;
    const std::string path = scratch.file("moved.library");
    writeFile(path, file);
    auto emulator = host::makeEmulator(GetParam());
    host::LoadedLibrary out;
    std::string error;
    ASSERT_TRUE(emulator->loadLibrary(path, out, error)) << error;
    EXPECT_GE(out.version, 23);
}

INSTANTIATE_TEST_SUITE_P(Backends, LibraryImage, bothCpus(), cpuParamName);
INSTANTIATE_TEST_SUITE_P(Backends, LibraryFile, bothCpus(), cpuParamName);
