/*
 * Brings pictures from PNG files and from outside decoders into one RGB layout and compares them.
 * The decoder functions find their tool through toolPath, run it, and take the picture data from
 * its standard output. Bad input records a test failure and gives back an empty result, so the
 * caller carries on and must expect one. The comparison records nothing itself: its result has to
 * be passed to a test assertion.
 */
#include "programs/pictures.h"

#include "support/process.h"

#include <png.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

std::string toolPath(const std::string &name) {
    const char *path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current folder.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    ADD_FAILURE() << name << " is not installed (scripts/setup installs it)";
    return "";
}

RgbPicture readPng(const std::string &path) {
    RgbPicture picture;
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and the version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    // The format is set between the two read calls: it tells libpng to convert to 8-bit RGB, and
    // PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        // The picture already has its size and perhaps some rows, so a fresh empty one is returned
        // instead.
        return RgbPicture{};
    }
    return picture;
}

namespace {

// The next header number of a netpbm file, skipping blanks and comments.
bool headerNumber(const std::string &bytes, size_t &at, long &value) {
    for (;;) {
        while (at < bytes.size() && isspace(uint8_t(bytes[at]))) ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
            // More blanks or another comment may follow a comment, so skipping starts again.
            continue;
        }
        break;
    }
    size_t start = at;
    value = 0;
    while (at < bytes.size() && isdigit(uint8_t(bytes[at]))) value = value * 10 + (bytes[at++] - '0');
    // At least one digit is required. The limit of 2^24 keeps width times height times 3 within a
    // 64-bit size.
    return at > start && value < (1L << 24);
}

} // namespace

RgbPicture parsePpm(const std::string &bytes) {
    RgbPicture picture;
    size_t at = 2;
    long width = 0, height = 0, maxval = 0;
    // The order of these tests matters: each number is read from where the last one stopped. The
    // final test makes sure that a byte follows maxval.
    if (bytes.rfind("P6", 0) != 0 || !headerNumber(bytes, at, width) || !headerNumber(bytes, at, height) ||
        !headerNumber(bytes, at, maxval) || maxval < 1 || maxval > 255 || at >= bytes.size()) {
        ADD_FAILURE() << "not a P6 picture with 8-bit samples";
        return picture;
    }
    ++at; // the one blank after maxval
    size_t size = size_t(width) * size_t(height) * 3;
    // Bytes beyond the first picture are ignored; only too few are an error.
    if (bytes.size() - at < size) {
        ADD_FAILURE() << "P6 picture cut short";
        return picture;
    }
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.resize(size);
    // Adding half of maxval rounds to nearest. With maxval 31, a sample of 20 gives (5100 + 15) /
    // 31 = 165, where plain division would give 164.
    for (size_t i = 0; i < size; ++i) picture.rgb[i] = uint8_t((uint8_t(bytes[at + i]) * 255 + maxval / 2) / maxval);
    return picture;
}

std::string ppmBytes(const RgbPicture &picture) {
    std::string bytes = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    bytes.append(picture.rgb.begin(), picture.rgb.end());
    return bytes;
}

RgbPicture onTwelveBits(const RgbPicture &picture) {
    RgbPicture cut = picture;
    // 0xab becomes 10 * 17 = 0xaa. Guns that are already multiples of 0x11 stay as they are.
    for (uint8_t &gun : cut.rgb) gun = uint8_t((gun >> 4) * 17);
    return cut;
}

RgbPicture ilbmToPpm(const std::string &path) {
    ProcessResult run = runProcess({toolPath("ilbmtoppm"), path});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "ilbmtoppm " << path << ": " << run.err;
        return RgbPicture{};
    }
    return parsePpm(run.out);
}

std::vector<RgbPicture> ffmpegFrames(const std::string &path, int width, int height) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to suit their timing. The raw
    // output has no header, so the caller must supply the right width and height.
    ProcessResult run = runProcess({toolPath("ffmpeg"), "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f",
                                    "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<RgbPicture> frames;
    size_t size = size_t(width) * size_t(height) * 3;
    // Width and height must not be zero, or this divides by zero. At 32 by 16 a frame takes 1536
    // bytes, so 4608 bytes are three frames.
    if (run.exitCode != 0 || run.out.size() % size != 0) {
        ADD_FAILURE() << "ffmpeg " << path << ": exit " << run.exitCode << ", " << run.out.size()
                      << " bytes: " << run.err;
        return frames;
    }
    for (size_t at = 0; at < run.out.size(); at += size) {
        RgbPicture frame{width, height, {}};
        frame.rgb.assign(run.out.begin() + long(at), run.out.begin() + long(at + size));
        frames.push_back(std::move(frame));
    }
    return frames;
}

testing::AssertionResult samePicture(const RgbPicture &expected, const RgbPicture &actual, int tolerance) {
    // Sizes are compared first because the loop below indexes both pictures by the expected one's
    // length. Two empty pictures count as equal.
    if (expected.width != actual.width || expected.height != actual.height)
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                           << expected.width << "x" << expected.height;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.rgb.size(); i += 3) {
        bool near = true;
        for (size_t gun = i; gun < i + 3; ++gun) near = near && std::abs(expected.rgb[gun] - actual.rgb[gun]) <= tolerance;
        // The count goes up only for a differing pixel, and the first such pixel's byte offset is
        // kept.
        if (!near && differing++ == 0) first = i;
    }
    if (differing == 0) return testing::AssertionSuccess();
    // Byte offset 105 is pixel 35, which at width 32 is x 3, y 1.
    size_t pixel = first / 3;
    auto rgb = [](const RgbPicture &p, size_t i) {
        std::ostringstream text;
        text << "(" << int(p.rgb[i]) << "," << int(p.rgb[i + 1]) << "," << int(p.rgb[i + 2]) << ")";
        return text.str();
    };
    return testing::AssertionFailure() << differing << " pixels differ; first at x " << pixel % size_t(expected.width)
                                       << " y " << pixel / size_t(expected.width) << ": " << rgb(actual, first)
                                       << ", expected " << rgb(expected, first);
}
