/*
 * Puts files and pictures in front of the core and collects what it makes of them. ServedFile and
 * OpenedImage tie a served file and an open image to a C++ lifetime, so the file should outlive
 * the image opened from it. The palette functions turn indices into RGB for comparison with other
 * decoders, and play runs a whole animation and returns a copy of the indices after each frame.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "guarded_bitmap.h"
#include "hosted_sys.h"
#include "support/iff_read.h"
#include "vellum_core.h"

ServedFile::ServedFile(std::string name, Bytes bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {
    vellum::hosted::serveFile(name_, bytes_.data(), bytes_.size());
}

ServedFile::~ServedFile() { vellum::hosted::withdrawFile(name_); }

OpenedImage::OpenedImage(const char *name) : image_(static_cast<uint8_t *>(vellum::OpenIFF(name, 0))) {}

OpenedImage::~OpenedImage() {
    if (image_) vellum::CloseIFF(image_);
}

std::string ppmOf(const Indexed &picture) {
    return ppmBytes(colouredBy(picture.pixels, picture.width, picture.height, picture.palette));
}

RgbPicture colouredBy(const std::vector<uint8_t> &indices, uint32_t width, uint32_t height,
                      const std::vector<Colour> &palette) {
    RgbPicture image;
    image.width = int(width);
    image.height = int(height);
    for (uint8_t index : indices) {
        const Colour c = index < palette.size() ? palette[index] : Colour{0, 0, 0};
        image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
    return image;
}

std::vector<Colour> paletteOfFile(const Bytes &file, size_t formOffset) {
    const std::optional<IffChunk> cmap = firstChunk(file, formOffset, id4("CMAP"));
    if (!cmap) return {};
    // Compared by subtraction, so a huge length in the file cannot wrap the sum and pass.
    if (cmap->length > file.size() - cmap->contents()) {
        ADD_FAILURE() << "the CMAP at " << cmap->offset << " runs past the file";
        return {};
    }
    std::vector<Colour> palette;
    for (size_t at = cmap->contents(); at + 3 <= cmap->contents() + cmap->length; at += 3)
        palette.push_back(Colour{file[at], file[at + 1], file[at + 2]});
    return palette;
}

Bytes withEmptyChunks(Bytes file, size_t at, const std::vector<size_t> &forms, uint32_t count) {
    const Bytes empty = chunk("XTRA", {});
    Bytes empties;
    empties.reserve(size_t(count) * empty.size());
    for (uint32_t k = 0; k < count; ++k) empties.insert(empties.end(), empty.begin(), empty.end());
    file.insert(file.begin() + ptrdiff_t(at), empties.begin(), empties.end());
    // The offsets in forms are used after the insertion, so each FORM must begin before at; one
    // behind it would have moved.
    for (size_t form : forms) set32(file, form + 4, be32(file.data() + form + 4) + uint32_t(empties.size()));
    return file;
}

Played play(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth, Playback how) {
    const uint32_t bytesPerRow = how.bytesPerRow ? how.bytesPerRow : rowBytesOf(width);
    const uint32_t rows = how.rows ? how.rows : height;
    GuardedBitMap a(bytesPerRow, rows, depth), b(bytesPerRow, rows, depth);
    // Frame 1 goes to b and frame 2 to a, both still holding frame 0; frame 3 goes to b, which
    // holds frame 1. With singleBuffer both entries are a.
    GuardedBitMap *buffers[2] = {&a, how.singleBuffer ? &a : &b};
    const uint32_t shownWidth = std::min(width, bytesPerRow * 8), shownRows = std::min(height, rows);
    Played played;
    uint8_t *frame = image + 12;
    const uint8_t *end = image + 8 + be32(image + 4);
    if (!vellum::DecodePic(frame, a.record()) || !vellum::DecodePic(frame, b.record())) {
        played.error = vellum::IFFError();
        return played;
    }
    played.pictures.push_back(a.indices(shownWidth, shownRows));
    for (size_t k = 1;; ++k) {
        frame = static_cast<uint8_t *>(vellum::FindChunk(frame, 0));
        // A null frame is a failure, recorded below the loop. Too few bytes left, or another
        // identifier, is an ordinary end and leaves the error at 0.
        if (!frame || end - frame < 4 || be32(frame) != id4("FORM")) break;
        GuardedBitMap &target = *buffers[k % 2];
        if (vellum::ModifyFrame(frame, target.record()) != 1) {
            played.error = vellum::IFFError();
            break;
        }
        played.pictures.push_back(target.indices(shownWidth, shownRows));
    }
    if (!frame && !played.error) played.error = vellum::IFFError();
    return played;
}
