/*
 * Assembles IFF data from the inside out: the put functions append big-endian fields, chunk and
 * form put an identifier and a length in front of finished contents, and the picture functions
 * supply those contents. An Indexed picture goes through toPlanes for the planar forms, or is
 * copied row by row for PBM. Contents are complete before they are framed, so chunk can take the
 * length from their size. Nothing is shared between calls, and the pictures depend on their
 * arguments alone, so a seed gives the same bytes on every run.
 */
#include "support/iff_build.h"

#include "support/byterun1.h"
#include "support/iff_read.h"

#include <algorithm>
#include <stdexcept>

void put8(Bytes &out, uint32_t v) { out.push_back(uint8_t(v)); }
void put16(Bytes &out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// put16 keeps the low 16 bits of what it is given, so the lower half needs no mask.
void put32(Bytes &out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v);
}

// A size other than 1 or 2 writes four bytes.
void putSized(Bytes &out, uint32_t size, uint32_t v) {
    if (size == 1) put8(out, v);
    else if (size == 2) put16(out, v);
    else put32(out, v);
}

Bytes words(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) put16(out, v);
    return out;
}

Bytes longs(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) put32(out, v);
    return out;
}

void set16(Bytes &out, size_t at, uint32_t v) {
    out.at(at) = uint8_t(v >> 8);
    out.at(at + 1) = uint8_t(v);
}

void set32(Bytes &out, size_t at, uint32_t v) {
    set16(out, at, v >> 16);
    set16(out, at + 2, v);
}

// The length is checked first because be32 reads four bytes without a bound. Short names need
// their spaces, as in "PBM ".
uint32_t id4(std::string_view id) {
    if (id.size() != 4) throw std::invalid_argument("an IFF identifier has four characters");
    return be32(reinterpret_cast<const uint8_t *>(id.data()));
}

// The pad byte follows the real size of the contents, not the claimed length, and is not counted
// in the length field. Three bytes of contents with pad make 8 + 3 + 1 = 12 bytes.
Bytes chunkClaiming(std::string_view id, uint32_t length, const Bytes &contents, bool pad) {
    Bytes out;
    put32(out, id4(id));
    put32(out, length);
    out.insert(out.end(), contents.begin(), contents.end());
    if (pad && (contents.size() & 1)) out.push_back(0);
    return out;
}

Bytes chunk(std::string_view id, const Bytes &contents) {
    return chunkClaiming(id, uint32_t(contents.size()), contents);
}

Bytes concat(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The type counts towards the FORM's length: around one chunk of 12 bytes the length field says 16
// and the whole takes 24.
Bytes form(std::string_view type, const std::vector<Bytes> &chunks) {
    Bytes contents;
    put32(contents, id4(type));
    const Bytes rest = concat(chunks);
    contents.insert(contents.end(), rest.begin(), rest.end());
    return chunk("FORM", contents);
}

namespace {

// A linear congruential generator modulo 2^32, relying on unsigned wrap-around. Its lowest bits
// repeat after a few steps, so next() drops eight of them before callers take small remainders.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

} // namespace

// The depth may be 8 at most, since an index is kept in one byte.
Indexed randomPicture(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed) {
    Indexed p;
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.pixels.resize(size_t(width) * height);
    Random rng{seed * 2654435761u + 1};
    const uint32_t colours = 1u << depth;
    uint8_t value = 0;
    for (uint8_t &px : p.pixels) {
        // A new index is drawn for about one pixel in four and otherwise the last one repeats,
        // which makes the runs. They carry on across row ends.
        if (rng.next() % 4 == 0) value = uint8_t(rng.next() % colours);
        px = value;
    }
    // A braced list is evaluated left to right, so red, green and blue take their draws in a fixed
    // order with every compiler.
    for (uint32_t i = 0; i < colours; ++i)
        p.palette.push_back(Colour{uint8_t(rng.next()), uint8_t(rng.next()), uint8_t(rng.next())});
    return p;
}

// Width and height must not be zero, as both serve as divisors below. Rectangles may overlap, and
// a drawn index may equal the old one.
Indexed changedPicture(const Indexed &from, uint32_t seed) {
    Indexed p = from;
    Random rng{seed * 40503u + 7};
    const uint32_t colours = 1u << from.depth;
    for (int r = 0; r < 6; ++r) {
        // At least 1 keeps the remainder defined for narrow pictures: width 2 gives 2 / 3 = 0,
        // raised to 1, so w is 1. Width 30 gives w from 1 to 10.
        const uint32_t w = 1 + rng.next() % std::max(1u, from.width / 3);
        const uint32_t h = 1 + rng.next() % std::max(1u, from.height / 3);
        const uint32_t x0 = rng.next() % from.width, y0 = rng.next() % from.height;
        // Solid rectangles give the delta encoders same runs, the noisy ones in between give them
        // uniq runs.
        const bool solid = r % 2 == 0;
        const uint8_t c = uint8_t(rng.next() % colours);
        for (uint32_t y = y0; y < std::min(from.height, y0 + h); ++y)
            for (uint32_t x = x0; x < std::min(from.width, x0 + w); ++x)
                p.pixels[size_t(y) * from.width + x] = solid ? c : uint8_t(rng.next() % colours);
    }
    return p;
}

// Rows are rounded up to whole 16-bit words: width 16 takes 2 bytes, width 17 takes 4.
uint32_t rowBytesOf(uint32_t width) { return (width + 15) / 16 * 2; }

std::vector<Bytes> toPlanes(const Indexed &picture) {
    const uint32_t rowBytes = rowBytesOf(picture.width);
    // The planes start as zeros, so the loop below has only the set bits to write. The leftmost
    // pixel is the top bit: index 5 at x = 10 sets 0x20 in byte 1 of planes 0 and 2.
    std::vector<Bytes> planes(picture.depth, Bytes(size_t(rowBytes) * picture.height));
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            for (uint32_t p = 0; p < picture.depth; ++p)
                if (picture.at(x, y) >> p & 1) planes[p][size_t(y) * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return planes;
}

// The 20 bytes in the format's order; the fields without a parameter are position 0, transparent
// colour 0, a 10:11 pixel aspect and a page as large as the picture.
Bytes bmhd(uint32_t width, uint32_t height, uint32_t planes, uint32_t masking, uint32_t compression) {
    Bytes b;
    put16(b, width);
    put16(b, height);
    put16(b, 0);
    put16(b, 0);
    put8(b, planes);
    put8(b, masking);
    put8(b, compression);
    put8(b, 0);
    put16(b, 0);
    put8(b, 10);
    put8(b, 11);
    put16(b, width);
    put16(b, height);
    return b;
}

Bytes cmap(const std::vector<Colour> &palette) {
    Bytes b;
    for (const Colour &c : palette) {
        b.push_back(c.r);
        b.push_back(c.g);
        b.push_back(c.b);
    }
    return b;
}

Bytes body(const Indexed &picture, bool byteRun1, bool maskPlane) {
    const uint32_t rowBytes = rowBytesOf(picture.width);
    const std::vector<Bytes> planes = toPlanes(picture);
    const Bytes mask(rowBytes, 0xFF);
    Bytes out;
    for (uint32_t y = 0; y < picture.height; ++y) {
        // The loop runs one step past the last plane; that extra step is the mask row.
        for (uint32_t p = 0; p <= picture.depth; ++p) {
            if (p == picture.depth && !maskPlane) break;
            const uint8_t *row = p < picture.depth ? planes[p].data() + size_t(y) * rowBytes : mask.data();
            if (byteRun1) {
                // Each plane row is packed on its own, so no run crosses into the next row and a
                // decoder can unpack row by row.
                const Bytes packed = packByteRun1(row, rowBytes);
                out.insert(out.end(), packed.begin(), packed.end());
            } else {
                out.insert(out.end(), row, row + rowBytes);
            }
        }
    }
    return out;
}

Bytes ilbmChunks(const Indexed &picture, const IlbmOptions &options) {
    std::vector<Bytes> parts;
    parts.push_back(chunk("BMHD", bmhd(picture.width, picture.height, picture.depth, options.maskPlane ? 1 : 0,
                                       options.byteRun1 ? 1 : 0)));
    parts.push_back(chunk("CMAP", cmap(picture.palette)));
    // Presence is tested, not the value: a camg of 0 still writes a CAMG chunk.
    if (options.camg) {
        Bytes c;
        put32(c, *options.camg);
        parts.push_back(chunk("CAMG", c));
    }
    // These go in as they are, so each must already be a framed chunk with its pad byte.
    for (const Bytes &extra : options.extraChunks) parts.push_back(extra);
    parts.push_back(chunk("BODY", body(picture, options.byteRun1, options.maskPlane)));
    return concat(parts);
}

Bytes ilbm(const Indexed &picture, const IlbmOptions &options) { return form("ILBM", {ilbmChunks(picture, options)}); }

Bytes chunkyBody(const Indexed &picture, bool byteRun1) {
    // Width 5 gives rows of 6 bytes. The extra byte is zero and is packed along with the pixels.
    const uint32_t rowBytes = picture.width + (picture.width & 1);
    Bytes out;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const auto first = picture.pixels.begin() + long(size_t(y) * picture.width);
        Bytes row(rowBytes, 0);
        std::copy(first, first + long(picture.width), row.begin());
        if (!byteRun1) {
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        const Bytes packed = packByteRun1(row.data(), row.size());
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

Bytes pbm(const Indexed &picture, bool byteRun1) {
    return form("PBM ", {chunk("BMHD", bmhd(picture.width, picture.height, picture.depth, 0, byteRun1 ? 1 : 0)),
                         chunk("CMAP", cmap(picture.palette)), chunk("BODY", chunkyBody(picture, byteRun1))});
}

Bytes contiguousPlanes(const Indexed &picture) { return concat(toPlanes(picture)); }

// bmhd's default compression of 0 matches the unpacked ABIT.
Bytes acbm(const Indexed &picture) {
    return form("ACBM", {chunk("BMHD", bmhd(picture.width, picture.height, picture.depth)),
                         chunk("CMAP", cmap(picture.palette)), chunk("ABIT", contiguousPlanes(picture))});
}
