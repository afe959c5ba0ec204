/*
 * Writes one indexed picture as an ILBM, PBM or ACBM form. writeIlbm runs checkIlbm, opens the
 * form, lets appendIlbmChunks add the header, palette, optional chunks and picture data, and takes
 * the finished bytes. The encoding functions do not check their input again: their casts and
 * indexing rely on checkIlbm having passed. encodeBody picks the data layout from the form, and
 * the same options must go to the header and the body so that the two agree.
 */
#include "tools/iffwrite/ilbm_writer.h"

#include "tools/iffwrite/byterun1.h"

#include <algorithm>

namespace iffwrite {

std::string checkIlbm(const Picture &picture, const IlbmOptions &options) {
    // This comes first because the mask test below uses pixels.size() as width x height.
    if (std::string fault = checkPicture(picture); !fault.empty()) return fault;
    // An enum class can hold a value outside its named ones after a cast, so compression, form and
    // masking are all tested.
    if (options.compression != Compression::none && options.compression != Compression::byteRun1)
        return "unknown compression " + std::to_string(int(options.compression));
    if (options.form != PictureForm::ilbm && options.form != PictureForm::pbm && options.form != PictureForm::acbm)
        return "unknown picture form " + std::to_string(int(options.form));
    if (options.form != PictureForm::ilbm && options.masking == Masking::hasMask)
        return "a mask plane is written in an ILBM only";
    if (options.form == PictureForm::acbm && options.compression != Compression::none) return "an ACBM is never packed";
    switch (options.masking) {
    case Masking::none:
        if (!options.mask.empty()) return "a mask is given but masking is none";
        break;
    case Masking::hasMask:
        // An empty mask passes: encodeBody then derives the flags from transparentColor.
        if (!options.mask.empty() && options.mask.size() != picture.pixels.size())
            return "mask holds " + std::to_string(options.mask.size()) + " flags, not width x height";
        break;
    case Masking::transparentColor:
        if (!options.mask.empty()) return "a mask is given but masking is by transparent colour";
        break;
    default: return "unknown masking " + std::to_string(int(options.masking));
    }
    return {};
}

BitmapHeader headerFor(const Picture &picture, const IlbmOptions &options) {
    BitmapHeader h;
    // checkPicture limits both sides to 32767, so they fit here and in the signed page fields
    // below.
    h.width = uint16_t(picture.width);
    h.height = uint16_t(picture.height);
    h.x = options.x;
    h.y = options.y;
    h.planes = uint8_t(picture.depth);
    h.masking = uint8_t(options.masking);
    h.compression = uint8_t(options.compression);
    h.transparentColor = options.transparentColor;
    h.xAspect = options.xAspect;
    h.yAspect = options.yAspect;
    // Zero stands for "not set", so a page size of 0 cannot be asked for; the picture's own size
    // is stored instead.
    h.pageWidth = options.pageWidth ? options.pageWidth : int16_t(picture.width);
    h.pageHeight = options.pageHeight ? options.pageHeight : int16_t(picture.height);
    return h;
}

std::vector<uint8_t> encodeBmhd(const BitmapHeader &h) {
    std::vector<uint8_t> out;
    out.reserve(20);
    putU16(out, h.width);
    putU16(out, h.height);
    putU16(out, uint16_t(h.x));
    putU16(out, uint16_t(h.y));
    putU8(out, h.planes);
    putU8(out, h.masking);
    putU8(out, h.compression);
    putU8(out, h.pad);
    putU16(out, h.transparentColor);
    putU8(out, h.xAspect);
    putU8(out, h.yAspect);
    putU16(out, uint16_t(h.pageWidth));
    putU16(out, uint16_t(h.pageHeight));
    return out;
}

std::vector<uint8_t> encodeCmap(const std::vector<Rgb> &palette) {
    std::vector<uint8_t> out;
    out.reserve(palette.size() * 3);
    for (const Rgb &c : palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

namespace {

// Chunky rows: each row's pixels, padded to an even length with a copy of its last pixel (a
// reader that unpacks only `width` bytes of a packed row, as ffmpeg does, then still ends the
// row where its last run ends).
std::vector<uint8_t> chunkyBody(const Picture &picture, Compression compression) {
    // A width of 5 gives rows of 6 bytes, a width of 6 stays at 6.
    size_t width = size_t(picture.width), rowBytes = width + (width & 1);
    std::vector<uint8_t> out, row(rowBytes);
    out.reserve(rowBytes * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(picture.pixels.begin() + long(size_t(y) * width), width, row.begin());
        // With an even width this copies the last pixel onto itself, so no test for odd widths is
        // needed.
        row[rowBytes - 1] = row[width - 1];
        if (compression == Compression::byteRun1) packByteRun1(row, out);
        else out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Whole planes one after the other.
std::vector<uint8_t> contiguousPlanes(const Picture &picture) {
    // toPlanar interleaves the planes row by row. Looping over planes outside and rows inside
    // regroups them: with depth 2 and two rows, stored rows 0, 1, 2, 3 come out as 0, 2, 1, 3.
    Planar planar = toPlanar(picture);
    std::vector<uint8_t> out;
    out.reserve(planar.bits.size());
    for (int plane = 0; plane < planar.depth; ++plane)
        for (int y = 0; y < planar.height; ++y)
            out.insert(out.end(), planar.row(y, plane), planar.row(y, plane) + planar.rowBytes);
    return out;
}

uint32_t formType(PictureForm form) {
    switch (form) {
    case PictureForm::pbm: return fourcc("PBM ");
    case PictureForm::acbm: return fourcc("ACBM");
    default: return fourcc("ILBM");
    }
}

} // namespace

std::vector<uint8_t> encodeBody(const Picture &picture, const IlbmOptions &options) {
    // Both early returns ignore masking; checkIlbm lets a mask plane through for an ILBM alone.
    if (options.form == PictureForm::pbm) return chunkyBody(picture, options.compression);
    if (options.form == PictureForm::acbm) return contiguousPlanes(picture);
    Planar planar = toPlanar(picture);
    size_t rowBytes = size_t(planar.rowBytes);
    bool masked = options.masking == Masking::hasMask;
    // `flags` holds one byte per pixel, `maskRow` the same row packed to bits. Both are reused
    // from row to row.
    std::vector<uint8_t> maskRow(rowBytes), flags(size_t(picture.width));
    std::vector<uint8_t> out;
    out.reserve(planar.bits.size() + (masked ? rowBytes * size_t(picture.height) : 0));

    // Packing one plane row per call keeps a run from crossing into the next row or plane, so a
    // reader can unpack row by row.
    auto emit = [&](const uint8_t *row) {
        std::span<const uint8_t> bytes(row, rowBytes);
        if (options.compression == Compression::byteRun1) packByteRun1(bytes, out);
        else out.insert(out.end(), bytes.begin(), bytes.end());
    };

    for (int y = 0; y < picture.height; ++y) {
        for (int plane = 0; plane < picture.depth; ++plane) emit(planar.row(y, plane));
        if (!masked) continue;
        size_t base = size_t(y) * size_t(picture.width);
        // A flag of 1 means opaque. With no mask given and transparentColor 0, the pixels 0 3 0
        // give the flags 0 1 0, which pack to the bytes 0x40 0x00.
        for (int x = 0; x < picture.width; ++x)
            flags[size_t(x)] = options.mask.empty() ? picture.pixels[base + size_t(x)] != options.transparentColor
                                                    : options.mask[base + size_t(x)] != 0;
        // packBits clears maskRow before setting bits, so nothing is left over from the row above.
        packBits(flags.data(), picture.width, maskRow.data());
        emit(maskRow.data());
    }
    return out;
}

// The caller opens the form beforehand and closes it afterwards, which lets writeAnim nest the
// same chunks inside its ANIM form.
void appendIlbmChunks(IffBuilder &iff, const Picture &picture, const IlbmOptions &options) {
    iff.chunk(fourcc("BMHD"), encodeBmhd(headerFor(picture, options)));
    if (!picture.palette.empty()) iff.chunk(fourcc("CMAP"), encodeCmap(picture.palette));
    if (options.camg) iff.beginChunk(fourcc("CAMG")).u32(*options.camg).end();
    for (const Chunk &c : options.extraChunks) iff.chunk(c.id, c.contents);
    // The id has to match the layout that encodeBody chooses from the same form.
    uint32_t data = options.form == PictureForm::acbm ? fourcc("ABIT") : fourcc("BODY");
    iff.chunk(data, encodeBody(picture, options));
}

std::string writeIlbm(const Picture &picture, const IlbmOptions &options, std::vector<uint8_t> &out) {
    if (std::string fault = checkIlbm(picture, options); !fault.empty()) return fault;
    IffBuilder iff;
    iff.beginForm(formType(options.form));
    appendIlbmChunks(iff, picture, options);
    // take closes the form that is still open, which fills in its length.
    out = iff.take();
    return {};
}

} // namespace iffwrite
