/*
 * Makes repeatable picture sequences and decodes an ANIM back into colour indices, so that a
 * writer's output can be compared with the frames it was given. The decoder unpacks the first
 * frame's BODY into a plane buffer and copies it to a second one. From then on the deltas change
 * the two buffers in turn, each adding to the picture of two frames back, and the buffer just
 * changed is turned into one byte a pixel. The first fault ends the decoding with its reason in
 * `error`.
 */
#include "tests/tools/anim_frames.h"

#include <random>

#include "support/byterun1.h"
#include "tests/tools/support.h"

namespace testing_tools {

using iffwrite::Picture;

// The seeds are fixed, so the same arguments give the same frames on each run.
std::vector<Picture> makeFrames(Motion motion, int w, int h, int depth, int count) {
    std::vector<Picture> frames;
    Picture base = patternPicture(w, h, depth, 77);
    unsigned colours = 1u << depth;
    std::mt19937 rng(11);
    for (int k = 0; k < count; ++k) {
        Picture p = base;
        switch (motion) {
        case Motion::moving: {
            // The rectangle wraps round as a whole and is clipped at the edges: in a 16 by 8
            // picture, k = 2 puts it at (14, 2), and two of its nine columns are drawn.
            int rx = (k * 7) % w, ry = (k * 5) % h;
            for (int y = ry; y < std::min(h, ry + 6); ++y)
                for (int x = rx; x < std::min(w, rx + 9); ++x) p.at(x, y) = uint8_t(unsigned(k) % colours);
            // k * 3 % w is taken first, so nx stays within 0 to w - 1: w = 16 and k = 2 give 15 -
            // 6 = 9.
            int nx = (w - 1 - k * 3 % w), ny = (k * 11) % h;
            for (int y = ny; y < std::min(h, ny + 4); ++y)
                for (int x = nx; x < std::min(w, nx + 4); ++x) p.at(x, y) = uint8_t(rng() % colours);
            break;
        }
        case Motion::dense: p = patternPicture(w, h, depth, uint32_t(100 + k)); break;
        case Motion::alternating:
            for (int y = 0; y < h; y += 2)
                for (int x = 0; x < w; ++x) p.at(x, y) = uint8_t(unsigned(k + x + y / 2) % colours);
            break;
        case Motion::runs:
            // x / 8 gives the eight pixels of a byte column one colour, so each plane's byte there
            // is 0x00 or 0xFF from top to bottom.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) p.at(x, y) = uint8_t(unsigned(k + x / 8) % colours);
            break;
        // k / 2 % 2 runs 0, 0, 1, 1, 0: from frame 2 on, the pixel differs from the one two frames
        // back, which is what a delta is made against.
        case Motion::corner: p.at(w - 1, h - 1) = uint8_t(k / 2 % 2 ? colours - 1 : 0); break;
        case Motion::still: break;
        }
        frames.push_back(std::move(p));
    }
    return frames;
}

// The wrap frames repeat the first two pictures, one for each buffer of a double-buffered player;
// wrap needs at least two frames.
std::vector<Picture> shownFrames(const std::vector<Picture> &frames, bool wrap) {
    std::vector<Picture> shown = frames;
    if (wrap) {
        shown.push_back(frames[0]);
        shown.push_back(frames[1]);
    }
    return shown;
}

namespace {

// Bitplanes as in a BODY: for each row, each plane's row of rowBytes.
struct Planes {
    int width = 0, height = 0, depth = 0, rowBytes = 0;
    std::vector<uint8_t> bits;
};

// The caller sizes p.bits first, as that size says how many bytes the body must yield. A plain
// body may be longer; the rest is ignored.
bool unpackBody(std::span<const uint8_t> body, bool packed, Planes &p) {
    size_t need = p.bits.size();
    if (!packed) {
        if (body.size() < need) return false;
        std::copy(body.begin(), body.begin() + long(need), p.bits.begin());
        return true;
    }
    std::optional<std::vector<uint8_t>> bits = unpackByteRun1(body, need);
    if (!bits) return false;
    p.bits = std::move(*bits);
    return true;
}

// Byte vertical delta: per plane an offset (0: unchanged), per byte column a count of ops.
bool applyOp5(std::span<const uint8_t> dlta, bool xorMode, Planes &p) {
    // The data opens with a table of 16 four-byte offsets, whatever the depth.
    if (dlta.size() < 64) return false;
    // The distance from a byte to the one below it in the same plane: 48 pixels by 2 planes give 6
    // * 2 = 12.
    size_t pitch = size_t(p.rowBytes) * size_t(p.depth);
    for (int plane = 0; plane < p.depth; ++plane) {
        // The offset counts from the start of the DLTA. The cursor then runs on through the
        // plane's columns, whose op lists follow one another.
        size_t i = be32(&dlta[size_t(plane) * 4]);
        if (i == 0) continue;
        auto next = [&](uint8_t &v) {
            if (i >= dlta.size()) return false;
            v = dlta[i++];
            return true;
        };
        for (int col = 0; col < p.rowBytes; ++col) {
            size_t row = 0;
            uint8_t ops = 0;
            if (!next(ops)) return false;
            auto store = [&](uint8_t v) {
                if (row >= size_t(p.height)) return false;
                uint8_t &dst = p.bits[row * pitch + size_t(plane) * size_t(p.rowBytes) + size_t(col)];
                dst = xorMode ? uint8_t(dst ^ v) : v;
                ++row;
                return true;
            };
            for (int k = 0; k < ops; ++k) {
                uint8_t op = 0, n = 0, v = 0;
                if (!next(op)) return false;
                // The three kinds of op: 0, n, v stores v in n rows; 1 to 0x7f skips that many
                // rows; 0x83 stores the three bytes that follow it.
                if (op == 0) {
                    if (!next(n) || !next(v)) return false;
                    while (n--)
                        if (!store(v)) return false;
                } else if (op < 0x80) {
                    // No range check here: a skip past the bottom fails at the next store, if
                    // there is one.
                    row += op;
                } else {
                    for (int m = 0; m < (op & 0x7f); ++m)
                        if (!next(v) || !store(v)) return false;
                }
            }
        }
    }
    return true;
}

// Plane 0 gives the lowest bit of the index, and a byte's highest bit is its leftmost pixel: x =
// 10 is bit 5 of byte 1.
std::vector<uint8_t> indices(const Planes &p) {
    std::vector<uint8_t> out(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int plane = 0; plane < p.depth; ++plane) {
            const uint8_t *row = &p.bits[(size_t(y) * size_t(p.depth) + size_t(plane)) * size_t(p.rowBytes)];
            for (int x = 0; x < p.width; ++x)
                if (row[x / 8] >> (7 - x % 8) & 1) out[size_t(y) * size_t(p.width) + size_t(x)] |= uint8_t(1 << plane);
        }
    return out;
}

} // namespace

std::optional<std::vector<std::vector<uint8_t>>> decodeOp5Anim(std::span<const uint8_t> file, std::string &error) {
    auto fail = [&error](std::string why) {
        error = std::move(why);
        return std::nullopt;
    };
    std::string type;
    auto frames = formChunks(file, &type);
    if (!frames || type != "ANIM") return fail("not a FORM ANIM");
    std::vector<std::vector<uint8_t>> shown;
    Planes buffers[2];
    for (size_t k = 0; k < frames->size(); ++k) {
        const ChunkView &f = (*frames)[k];
        // formChunks wants the whole FORM: the chunk's header sits just before its contents.
        std::span<const uint8_t> form(f.contents.data() - 8, f.contents.size() + 8);
        auto chunks = formChunks(form, &type);
        if (f.id != "FORM" || !chunks || type != "ILBM") return fail("frame is not a FORM ILBM");
        if (k == 0) {
            const ChunkView *bmhd = findChunk(*chunks, "BMHD");
            const ChunkView *body = findChunk(*chunks, "BODY");
            if (!bmhd || bmhd->contents.size() < 20 || !body) return fail("first frame lacks BMHD or BODY");
            const uint8_t *h = bmhd->contents.data();
            Planes &p = buffers[0];
            p.width = be16(h);
            p.height = be16(h + 2);
            p.depth = h[8];
            // Rows are padded to whole 16-bit words: a width of 33 gives 48 / 16 * 2 = 6 bytes.
            p.rowBytes = (p.width + 15) / 16 * 2;
            p.bits.assign(size_t(p.rowBytes) * size_t(p.depth) * size_t(p.height), 0);
            if (h[9] == 1) return fail("mask planes are not read here");
            if (!unpackBody(body->contents, h[10] == 1, p)) return fail("BODY is short");
            // Frame 1 has no picture two back, so its delta applies to this copy of the first.
            buffers[1] = p;
            shown.push_back(indices(p));
            continue;
        }
        const ChunkView *anhd = findChunk(*chunks, "ANHD");
        const ChunkView *dlta = findChunk(*chunks, "DLTA");
        // 24 bytes reach just to the end of the flags word read from offset 20.
        if (!anhd || anhd->contents.size() < 24 || !dlta) return fail("delta lacks ANHD or DLTA");
        if (anhd->contents[0] != 5) return fail("not operation 5");
        bool xorMode = be32(&anhd->contents[20]) & 2;
        // Frame 2 changes buffer 0, which holds frame 0; frame 3 changes buffer 1, which holds
        // frame 1.
        Planes &target = buffers[k % 2];
        if (!applyOp5(dlta->contents, xorMode, target))
            return fail("DLTA of frame " + std::to_string(k) + " is malformed");
        shown.push_back(indices(target));
    }
    return shown;
}

} // namespace testing_tools
