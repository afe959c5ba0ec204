/*
 * Brings pictures from several sources to one RGB form and compares them. Netpbm bytes are parsed
 * here, PNG files go through libpng, and the outside decoders run through outputOf, whose captured
 * output is parsed or cut into frames. Problems are recorded as non-fatal test failures and an
 * empty or short result is returned, so the calling test keeps running unless it checks.
 */
#include "support/pictures.h"

#include "support/process.h"

#include <png.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// The next header number of a netpbm file, skipping blanks and comments.
bool headerNumber(std::string_view bytes, size_t &at, long &value) {
    // Blanks and comments may alternate, so each comment starts the round again; the newline that
    // ends it is then skipped as a blank.
    for (;;) {
        while (at < bytes.size() && isspace(uint8_t(bytes[at]))) ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
            continue;
        }
        break;
    }
    size_t start = at;
    value = 0;
    // Stopping at 2^24 keeps the next multiplication by 10 within a 32-bit long; a number that
    // reaches the limit is refused below.
    while (at < bytes.size() && isdigit(uint8_t(bytes[at])) && value < (1L << 24))
        value = value * 10 + (bytes[at++] - '0');
    return at > start && value < (1L << 24);
}

} // namespace

std::optional<RgbPicture> parseNetpbm(std::string_view bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '5' && bytes[1] != '6'))
        return std::nullopt;
    const char kind = bytes[1];
    size_t at = 2;
    long width = 0, height = 0, maxval = 1;
    // P4 has no maxval in its header, so it keeps the 1 set above. The last test makes sure a byte
    // follows the header, so that stepping over it cannot pass the end and the subtraction below
    // cannot wrap.
    if (!headerNumber(bytes, at, width) || !headerNumber(bytes, at, height) ||
        (kind != '4' && !headerNumber(bytes, at, maxval)) || maxval < 1 || maxval > 255 || at >= bytes.size())
        return std::nullopt;
    // Skipping more than one would eat samples whose value happens to be that of a blank.
    ++at; // the one blank before the samples
    const size_t pixels = size_t(width) * size_t(height);
    // P4 rows start on a byte boundary: 10 pixels take 2 bytes, the last 6 bits unused.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    const size_t size = kind == '4' ? rowBytes * size_t(height) : kind == '5' ? pixels : pixels * 3;
    if (bytes.size() - at < size) return std::nullopt;
    RgbPicture picture{int(width), int(height), {}};
    picture.rgb.reserve(pixels * 3);
    // Half of maxval is added to round to nearest: with maxval 15, sample 7 gives (1785 + 7) / 15
    // = 119. With maxval 255 samples stay as they are.
    auto sample = [&](size_t i) { return uint8_t((uint8_t(bytes[at + i]) * 255 + maxval / 2) / maxval); };
    for (size_t i = 0; i < pixels; ++i) {
        if (kind == '6') {
            for (size_t gun = 0; gun < 3; ++gun) picture.rgb.push_back(sample(3 * i + gun));
        } else {
            // P4 bits run from the high end of each byte: x = 9 is bit 6 of the row's second byte.
            // P5 ignores the position and reads sample i directly.
            const size_t x = i % size_t(width), y = i / size_t(width);
            const uint8_t value = kind == '5'
                                      ? sample(i)
                                      : uint8_t((uint8_t(bytes[at + y * rowBytes + x / 8]) >> (7 - x % 8) & 1) ? 0
                                                                                                               : 255);
            picture.rgb.insert(picture.rgb.end(), 3, value);
        }
    }
    return picture;
}

std::string ppmBytes(const RgbPicture &picture) {
    std::string bytes = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    bytes.append(picture.rgb.begin(), picture.rgb.end());
    return bytes;
}

RgbPicture readPng(const std::string &path) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        // The buffer already has its full size here, so a fresh picture is returned instead of one
        // partly decoded.
        return RgbPicture{};
    }
    return picture;
}

RgbPicture ilbmToPpm(const std::string &path, const std::vector<std::string> &options) {
    std::vector<std::string> argv{"ilbmtoppm", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    // outputOf reports a bad exit code itself; the check below also catches a run that succeeds
    // but prints something other than a picture.
    std::optional<RgbPicture> picture = parseNetpbm(outputOf(argv));
    if (!picture) ADD_FAILURE() << "ilbmtoppm " << path << " gave no picture";
    return picture.value_or(RgbPicture{});
}

Bytes ppmToIlbm(const std::string &ppmPath, const std::vector<std::string> &options) {
    std::vector<std::string> argv{"ppmtoilbm", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(ppmPath);
    const std::string out = outputOf(argv);
    return Bytes(out.begin(), out.end());
}

Bytes ffmpegRgb(const std::string &path) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the timing, so the
    // output holds one picture per decoded frame.
    const std::string out = outputOf({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-fps_mode", "passthrough", "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", "-"});
    return Bytes(out.begin(), out.end());
}

std::vector<RgbPicture> ffmpegFrames(const std::string &path, int width, int height) {
    const Bytes rgb = ffmpegRgb(path);
    std::vector<RgbPicture> frames;
    // Raw video carries no dimensions, so the caller's size alone decides where one frame ends. A
    // zero size is refused before it can reach the remainder.
    size_t size = size_t(width) * size_t(height) * 3;
    if (size == 0 || rgb.size() % size != 0) {
        ADD_FAILURE() << "ffmpeg " << path << ": " << rgb.size() << " bytes, not frames of " << width << "x" << height;
        return frames;
    }
    for (size_t at = 0; at < rgb.size(); at += size) {
        RgbPicture frame{width, height, {}};
        frame.rgb.assign(rgb.begin() + long(at), rgb.begin() + long(at + size));
        frames.push_back(std::move(frame));
    }
    return frames;
}

RgbPicture onTwelveBits(const RgbPicture &picture) {
    RgbPicture cut = picture;
    // 0xAB becomes 10 * 17 = 170 (0xAA), and the top value 15 gives the full 255.
    for (uint8_t &gun : cut.rgb) gun = uint8_t((gun >> 4) * 17);
    return cut;
}

testing::AssertionResult samePicture(const RgbPicture &expected, const RgbPicture &actual, int tolerance) {
    // Comparing the buffer lengths as well lets the loop index both pictures with one counter.
    if (expected.width != actual.width || expected.height != actual.height || expected.rgb.size() != actual.rgb.size())
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                           << expected.width << "x" << expected.height;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.rgb.size(); i += 3) {
        bool near = true;
        // The guns are promoted to int before the subtraction, so the difference can be negative
        // and abs gives the true distance.
        for (size_t gun = i; gun < i + 3; ++gun)
            near = near && std::abs(expected.rgb[gun] - actual.rgb[gun]) <= tolerance;
        // The count rises only for differing pixels, and the position is kept only when the count
        // was still 0.
        if (!near && differing++ == 0) first = i;
    }
    if (differing == 0) return testing::AssertionSuccess();
    size_t pixel = first / 3;
    auto rgb = [](const RgbPicture &p, size_t i) {
        std::ostringstream text;
        // The casts make the guns print as numbers; a uint8_t would be written as a character.
        text << "(" << int(p.rgb[i]) << "," << int(p.rgb[i + 1]) << "," << int(p.rgb[i + 2]) << ")";
        return text.str();
    };
    return testing::AssertionFailure() << differing << " pixels differ; first at x " << pixel % size_t(expected.width)
                                       << " y " << pixel / size_t(expected.width) << ": " << rgb(actual, first)
                                       << ", expected " << rgb(expected, first);
}
