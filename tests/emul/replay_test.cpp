// The fuzzer's seeds (the malformed files and the hand-worked positional deltas) and the shared
// real files through the 68k library on
// the tested backend, beside the same core compiled for the host: every result, every error
// value, every position (as an offset into the image), every byte of the bitmaps the same.
#include "arena_objects.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "hosted_sys.h"
#include "malformed_cases.h"
#include "positional_cases.h"
#include "support/fixtures.h"
#include "support/iff_read.h"
#include "vellum_core.h"
#include "vellum_session.h"

#include <filesystem>
#include <memory>
#include <sstream>

using namespace emultest;

namespace {

constexpr uint32_t kMaxBytesPerRow = 128, kMaxRows = 256; // bitmaps are capped: the library clips
// An id is its four ASCII letters with the first in the highest byte (F is 0x46), so it compares
// directly with what be32 reads from the image.
constexpr uint32_t kId_FORM = 0x464F524D, kId_ANIM = 0x414E494D, kId_DLTA = 0x444C5441;
// Bounds the walk through an animation: the loop counts from 1, so at most 199 steps are taken
// however many frames the file holds.
constexpr unsigned kMaxFrames = 200;

// One side of the comparison: the library's operations and the memory they work on.
class Library {
  public:
    virtual ~Library() = default;
    virtual uint8_t *open(const Bytes &file) = 0;
    virtual void close(uint8_t *image) = 0;
    virtual int32_t error() = 0;
    // With id 0 the caller steps from one position to the next instead of looking for a named
    // chunk; null ends the walk.
    virtual uint8_t *findChunk(uint8_t *form, uint32_t id) = 0;
    virtual const uint8_t *bmhd(uint8_t *form) = 0;
    virtual uint32_t modes(uint8_t *form) = 0;
    // Both sides empty the table and refill it with entries as host numbers, so the logged colours
    // compare whatever the byte order in memory.
    virtual int32_t colours(uint8_t *form, std::vector<uint16_t> &table) = 0;
    // Bitmap 0 or 1 of the given size (made anew), the operations on it, and its planes' bytes.
    virtual void makeBitmap(int which, uint32_t bytesPerRow, uint32_t rows, uint32_t depth) = 0;
    virtual int32_t decode(uint8_t *form, int which) = 0;
    virtual int32_t modify(uint8_t *form, int which) = 0;
    virtual int32_t saveClip(int which, bool packed, int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual std::vector<uint8_t> planes(int which) = 0;
    // ByteRun1 on blocks: the result and the bytes written.
    virtual int32_t compress(const Bytes &in, uint32_t capacity, Bytes &out) = 0;
    // The output keeps the full length asked for whatever the result, while compress cuts its
    // output to the bytes produced.
    virtual int32_t decompress(const Bytes &in, uint32_t length, Bytes &out) = 0;
};

// What the fuzzer does with a file, written down call by call.
std::string exercise(Library &lib, const Bytes &file) {
    std::ostringstream log;
    uint8_t *image = lib.open(file);
    // The operands of << are evaluated left to right (C++17), so the error value is read after the
    // call logged before it. The other log lines rely on this too.
    log << "open " << (image != nullptr) << " error " << lib.error() << "\n";
    if (image) {
        // In an animation the first picture is a form of its own, after the outer FORM id, the
        // length and the ANIM type: 4 + 4 + 4 = 12 bytes in. Any other file is its own first form.
        uint8_t *first = be32(image + 8) == kId_ANIM ? image + 12 : image;
        std::vector<uint16_t> table;
        log << "modes " << lib.modes(first) << " colours " << lib.colours(first, table) << " error " << lib.error();
        for (uint16_t c : table) log << " " << c;
        const uint8_t *bmhd = lib.bmhd(first);
        // Positions are logged as offsets because the two sides hold the image at different
        // addresses; -1 stands for null.
        log << "\nbmhd " << (bmhd ? bmhd - image : -1) << " error " << lib.error() << "\n";
        // Without a header there is no size to make bitmaps from, so decoding, the frames and the
        // saved clip are skipped. The close and the block calls still run.
        if (bmhd) {
            // A zero width or height becomes 1, which keeps the bitmaps non-empty and the
            // remainders below from dividing by zero.
            const uint32_t width = be16(bmhd) ? be16(bmhd) : 1, height = be16(bmhd + 2) ? be16(bmhd + 2) : 1;
            // Rows are rounded up to whole 16-pixel words: width 1 gives 2 bytes, 320 gives 40,
            // and 65535 gives 8192, which the cap brings down to 128.
            const uint32_t bytesPerRow = std::min((width + 15) / 16 * 2, kMaxBytesPerRow);
            const uint32_t rows = std::min(height, kMaxRows), depth = std::clamp<uint32_t>(bmhd[8], 1, 8);
            lib.makeBitmap(0, bytesPerRow, rows, depth);
            lib.makeBitmap(1, bytesPerRow, rows, depth);
            // Both bitmaps start from the first picture, since the first delta goes to bitmap 1
            // and the second to bitmap 0.
            log << "decode " << lib.decode(first, 0) << " " << lib.decode(first, 1) << " error " << lib.error() << "\n";
            uint8_t *frame = first;
            // The end comes from the length in the outer form's header, which does not count the 8
            // bytes of id and length.
            const uint8_t *end = image + 8 + be32(image + 4);
            for (unsigned k = 1; k < kMaxFrames; ++k) {
                frame = lib.findChunk(frame, 0);
                log << "frame " << (frame ? frame - image : -1) << " error " << lib.error();
                // The order matters: null is ruled out first, then fewer than four bytes left, and
                // only then is the id read. The log line is left open here, which is why the save
                // entry starts with a newline.
                if (!frame || end - frame < 4 || be32(frame) != kId_FORM) break;
                uint8_t *dlta = lib.findChunk(frame, kId_DLTA);
                // Odd steps change bitmap 1 and even steps bitmap 0, so each delta lands on the
                // picture from two frames back, as in double-buffered playback.
                log << " dlta " << (dlta ? dlta - image : -1) << " modify " << lib.modify(frame, int(k % 2))
                    << " error " << lib.error() << "\n";
            }
            // The file's last four bytes choose the clip, so the same file always gives the same
            // rectangle. The file must have at least four bytes; replay() passes over shorter
            // ones.
            const uint8_t *tail = file.data() + file.size() - 4;
            const int32_t left = tail[0] % (bytesPerRow * 8), top = tail[1] % rows;
            // Each size is taken from the room left after the corner, so the rectangle is at least
            // 1 by 1 and stays inside the bitmap. With 40 bytes per row (320 pixels), bytes 200
            // and 250 give left 200 and width 1 + 250 % 120 = 11, ending at 211.
            const int32_t w = 1 + tail[2] % (bytesPerRow * 8 - left), h = 1 + tail[3] % (rows - top);
            log << "\nsave " << lib.saveClip(0, tail[0] & 1, left, top, w, h) << " error " << lib.error() << "\n";
            for (int which = 0; which < 2; ++which) {
                const std::vector<uint8_t> bytes = lib.planes(which);
                uint64_t hash = 1469598103934665603ull; // FNV-1a
                // Folding the planes into one number keeps the log short; a difference in the
                // pixels shows up as a different hash.
                for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
                log << "planes " << which << " " << std::hex << hash << std::dec << "\n";
            }
        }
        lib.close(image);
        log << "closed error " << lib.error() << "\n";
    }
    // The block calls take the raw start of the file, at most 4096 bytes, and run even when the
    // file did not open, so a rejected file still tests them.
    const Bytes block(file.begin(), file.begin() + std::min<size_t>(file.size(), 4096));
    Bytes unpacked, packed;
    // The length asked for comes from the first byte and has no tie to the real unpacked size, so
    // short and overlong requests both occur: 200 gives 6400 % 4096 = 2304, and 128 gives 0.
    log << "decompress " << lib.decompress(block, block.empty() ? 0 : block[0] * 32u % 4096, unpacked);
    // Room for the worst case of ByteRun1, one control byte for every 128 literal bytes, with a
    // little over: 4096 bytes get 4096 + 32 + 2 = 4130.
    log << " compress " << lib.compress(block, uint32_t(block.size() + block.size() / 128 + 2), packed);
    log << " " << (unpacked == Bytes() ? 0 : unpacked.size()) << " " << (packed == block ? 1 : 0) << "\n";
    // The cast makes the stream print numbers; a uint8_t would go out as a character.
    for (uint8_t b : packed) log << int(b) << ",";
    return log.str();
}

// The core built for the host, with files served from memory.
class Native : public Library {
  public:
    uint8_t *open(const Bytes &file) override {
        // The name is only a key: it must be the same here, in OpenIFF and in withdrawFile.
        vellum::hosted::serveFile("replay", file.data(), file.size());
        return static_cast<uint8_t *>(vellum::OpenIFF("replay", 0));
    }
    void close(uint8_t *image) override {
        vellum::CloseIFF(image);
        vellum::hosted::withdrawFile("replay");
    }
    int32_t error() override { return vellum::IFFError(); }
    uint8_t *findChunk(uint8_t *form, uint32_t id) override {
        return static_cast<uint8_t *>(vellum::FindChunk(form, id));
    }
    const uint8_t *bmhd(uint8_t *form) override { return static_cast<const uint8_t *>(vellum::GetBMHD(form)); }
    uint32_t modes(uint8_t *form) override { return vellum::GetViewModes(form); }
    int32_t colours(uint8_t *form, std::vector<uint16_t> &table) override {
        // Room for 256 entries of two bytes. Reading them back with be16 gives the same numbers on
        // a host of either byte order.
        uint8_t t[512] = {}; // big-endian entries
        const int32_t n = vellum::GetColorTab(form, reinterpret_cast<uint16_t *>(t));
        table.clear();
        for (int32_t i = 0; i < n; ++i) table.push_back(be16(t + 2 * i));
        return n;
    }
    void makeBitmap(int which, uint32_t bytesPerRow, uint32_t rows, uint32_t depth) override {
        // Replaces and frees any earlier bitmap in this slot. The calls that take a bitmap
        // dereference the slot unchecked, so this must come before them.
        bitmaps_[which] = std::make_unique<GuardedBitMap>(bytesPerRow, rows, depth);
    }
    int32_t decode(uint8_t *form, int which) override { return vellum::DecodePic(form, bitmaps_[which]->record()); }
    int32_t modify(uint8_t *form, int which) override { return vellum::ModifyFrame(form, bitmaps_[which]->record()); }
    int32_t saveClip(int which, bool packed, int32_t left, int32_t top, int32_t width, int32_t height) override {
        // The clip goes to /dev/null, so no picture file is kept; what gets compared is the result
        // and the error value.
        return vellum::SaveClip("/dev/null", bitmaps_[which]->record(), nullptr, packed, left, top, width, height);
    }
    std::vector<uint8_t> planes(int which) override {
        std::vector<uint8_t> bytes;
        GuardedBitMap &b = *bitmaps_[which];
        for (uint32_t p = 0; p < b.depth(); ++p)
            bytes.insert(bytes.end(), b.plane(p), b.plane(p) + b.bytesPerRow() * b.rows());
        return bytes;
    }
    int32_t compress(const Bytes &in, uint32_t capacity, Bytes &out) override {
        out.assign(capacity, 0);
        const int32_t n = vellum::CompressBlock(in.data(), out.data(), uint32_t(in.size()), capacity);
        // A failed call leaves an empty output, not a buffer of zeros, matching what the emulated
        // side returns.
        out.resize(n > 0 ? size_t(n) : 0);
        return n;
    }
    int32_t decompress(const Bytes &in, uint32_t length, Bytes &out) override {
        out.assign(length, 0);
        return vellum::DecompressBlock(in.data(), out.data(), uint32_t(in.size()), length);
    }

  private:
    std::unique_ptr<GuardedBitMap> bitmaps_[2];
};

// The 68k library through its "main" interface, on the tested backend.
class Emulated : public Library {
  public:
    // The interface is borrowed and must outlive this object; the folder is where each input is
    // written before it is opened.
    Emulated(struct VellumIFace *vellum, std::string dir) : v_(vellum), dir_(std::move(dir)) {}
    uint8_t *open(const Bytes &file) override {
        const std::string path = dir_ + "/replay.iff";
        // Each input overwrites the same file, since this side opens a real file by path. The name
        // is copied into the arena, where the 68k code can read it.
        writeFile(path, file);
        ArenaString name(path);
        return static_cast<uint8_t *>(v_->VELL_OpenIFF(v_, name.c_str(), VELL_MODE_READ));
    }
    void close(uint8_t *image) override { v_->VELL_CloseIFF(v_, image); }
    int32_t error() override { return v_->VELL_IFFError(v_); }
    uint8_t *findChunk(uint8_t *form, uint32_t id) override {
        return static_cast<uint8_t *>(v_->VELL_FindChunk(v_, form, id));
    }
    const uint8_t *bmhd(uint8_t *form) override {
        return reinterpret_cast<const uint8_t *>(v_->VELL_GetBMHD(v_, form));
    }
    uint32_t modes(uint8_t *form) override { return v_->VELL_GetViewModes(v_, form); }
    int32_t colours(uint8_t *form, std::vector<uint16_t> &table) override {
        ArenaColorTable t;
        const int32_t n = v_->VELL_GetColorTab(v_, form, t.table());
        table.clear();
        for (int32_t i = 0; i < n; ++i) table.push_back(t[unsigned(i)]);
        return n;
    }
    void makeBitmap(int which, uint32_t bytesPerRow, uint32_t rows, uint32_t depth) override {
        // ArenaBitMap takes its width in pixels where GuardedBitMap takes bytes per row, hence the
        // factor of 8: 40 bytes become 320 pixels.
        bitmaps_[which] = std::make_unique<ArenaBitMap>(bytesPerRow * 8, rows, depth);
    }
    int32_t decode(uint8_t *form, int which) override {
        return v_->VELL_DecodePic(v_, form, bitmaps_[which]->record());
    }
    int32_t modify(uint8_t *form, int which) override {
        return v_->VELL_ModifyFrame(v_, form, bitmaps_[which]->record());
    }
    int32_t saveClip(int which, bool packed, int32_t left, int32_t top, int32_t width, int32_t height) override {
        ArenaString name("/dev/null");
        return v_->VELL_SaveClip(v_, name.c_str(), bitmaps_[which]->record(), nullptr, packed, left, top, width,
                                 height);
    }
    std::vector<uint8_t> planes(int which) override {
        std::vector<uint8_t> bytes;
        ArenaBitMap &b = *bitmaps_[which];
        // Plane after plane, each as rows times bytes per row, the same order as the host side, or
        // the hashes could not be compared.
        for (unsigned p = 0; p < b.depth(); ++p)
            bytes.insert(bytes.end(), b.plane(p), b.plane(p) + b.bytesPerRow() * b.height());
        return bytes;
    }
    int32_t compress(const Bytes &in, uint32_t capacity, Bytes &out) override {
        // The extra byte keeps the blocks from having size zero when the input is empty or no
        // output is asked for.
        ArenaBlock source(uint32_t(in.size()) + 1), dest(capacity + 1);
        std::copy(in.begin(), in.end(), source.data());
        const int32_t n = v_->VELL_CompressBlock(v_, source.data(), dest.data(), uint32_t(in.size()), capacity);
        out.assign(dest.data(), dest.data() + (n > 0 ? n : 0));
        return n;
    }
    int32_t decompress(const Bytes &in, uint32_t length, Bytes &out) override {
        ArenaBlock source(uint32_t(in.size()) + 1), dest(length + 1);
        std::copy(in.begin(), in.end(), source.data());
        const int32_t n = v_->VELL_DecompressBlock(v_, source.data(), dest.data(), uint32_t(in.size()), length);
        // Copies the whole requested length even after a failure, so the size logged agrees with
        // the host side.
        out.assign(dest.data(), dest.data() + length);
        return n;
    }

  private:
    struct VellumIFace *v_;
    std::string dir_;
    std::unique_ptr<ArenaBitMap> bitmaps_[2];
};

class Replay : public VellumSession {
  protected:
    void replay(const std::vector<std::pair<std::string, Bytes>> &inputs) {
        // One pair of libraries serves the whole list, so any state a file leaves behind carries
        // over to the next on both sides.
        Native native;
        Emulated emulated(IVellum, dir);
        for (const auto &[name, file] : inputs) {
            SCOPED_TRACE(name);
            if (file.size() < 4) continue; // the fuzzer's rectangle needs the last four bytes
            // The whole logs are compared as text, so a mismatch shows the first call that
            // differs. EXPECT lets the remaining files run, and the trace above names the file.
            EXPECT_EQ(exercise(emulated, file), exercise(native, file));
        }
    }
};

} // namespace

TEST_F(Replay, TheFuzzersSeedsGoAsOnTheHost) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const MalformedCase &c : malformedCases()) inputs.emplace_back(c.name, c.file);
    // Guards against a list that has shrunk by accident: replay() passes when it has nothing to
    // compare.
    ASSERT_GT(inputs.size(), 20u);
    replay(inputs);
}

// Each one a place where an operation is easy to get wrong (cursor rule, spills, steps into the
// next plane's row), and the faults of each.
TEST_F(Replay, TheHandWorkedDeltasGoAsOnTheHost) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const PositionalCase &c : positionalCases()) inputs.emplace_back(c.name, positionalFile(c));
    replay(inputs);
}

TEST_F(Replay, TheSharedFilesGoAsOnTheHost) {
    SKIP_WITHOUT_FIXTURES();
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const auto &entry : std::filesystem::directory_iterator(fixtures::folder()))
        if (entry.path().extension() == ".iff" || entry.path().extension() == ".anim")
            inputs.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    // A folder without matching files must fail here, as an empty list would pass unnoticed. The
    // extensions are matched by exact case.
    ASSERT_FALSE(inputs.empty());
    replay(inputs);
}

// A folder of files given by VELLUM_REPLAY_DIR (scripts/replay-corpus: the fuzzer's corpus):
// every input the fuzzer has found, through the 68k library's hand-written loops.
TEST_F(Replay, AFolderOfFilesGoesAsOnTheHost) {
    const char *folder = getenv("VELLUM_REPLAY_DIR");
    // Unset and empty both count as no folder and skip the test. A name that does not exist gets
    // past this, and directory_iterator then throws.
    if (!folder || !*folder) GTEST_SKIP() << "VELLUM_REPLAY_DIR names no folder (scripts/replay-corpus sets it)";
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            inputs.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    // Once a folder is named, finding no files in it is a failure and not a skip, so a wrong path
    // cannot look like a passed run.
    ASSERT_FALSE(inputs.empty()) << folder << " holds no files";
    replay(inputs);
}
