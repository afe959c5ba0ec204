/*
 * Turns a picture file into 8-bit RGBA. readImage loads the bytes and picks the decoder by how
 * they start. The netpbm path passes one Cursor through its steps: readHeader fills a Header and
 * stops on the raster, readSamples brings the text, packed and binary rasters to one 16-bit entry
 * a sample, and decodeNetpbm scales these to 0-255. Faults go up as strings, empty for success.
 * Both decoders fill a local image and move it to `out` last, so a failed decode leaves the
 * caller's image as it was.
 */
#include "tools/common/image_file.h"

#include <string.h>
#include <string_view>
#include <unistd.h>

#include "common/files.h"

#include "tools/common/file_io.h"
#include "tools/iffwrite/picture.h"

#ifdef VELLUM_HAVE_PNG
#include <png.h>
#endif

namespace tools {

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool startsAsPng(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && memcmp(bytes.data(), kPngSignature, 8) == 0;
}

bool startsAsNetpbm(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A position in the file's bytes; every read checks the end.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - pos_; }
    const uint8_t *here() const { return bytes_.data() + pos_; }
    // Moves without a check: the caller first makes sure that `n` bytes are left, since left()
    // would wrap around once pos_ passed the end.
    void advance(size_t n) { pos_ += n; }

    // Whitespace and comments ('#' to the end of the line).
    void skipSpace() {
        while (pos_ < bytes_.size()) {
            // Stops on the newline itself, which the next turn skips as whitespace.
            if (bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
            } else if (isSpace(bytes_[pos_])) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // A decimal number after optional whitespace; false unless it has digits and is at most `max`.
    bool number(uint32_t max, uint32_t &value) {
        skipSpace();
        size_t start = pos_;
        uint64_t v = 0;
        while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
            v = v * 10 + uint64_t(bytes_[pos_] - '0');
            // Tested at each digit, so v never exceeds a 32-bit `max` before the next
            // multiplication and cannot overflow, however long the digits run.
            if (v > max) return false;
            ++pos_;
        }
        value = uint32_t(v);
        return pos_ > start;
    }

    // One whitespace byte: the separator between a header and a raw raster.
    bool oneSpace() {
        // Takes one byte and no more: a raw raster may itself begin with a byte such as 0x20 or
        // 0x0a, which skipSpace would swallow.
        if (pos_ >= bytes_.size() || !isSpace(bytes_[pos_])) return false;
        ++pos_;
        return true;
    }

    // The rest of the line, without its newline.
    std::string_view line() {
        size_t start = pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
        std::string_view s(reinterpret_cast<const char *>(bytes_.data()) + start, pos_ - start);
        if (pos_ < bytes_.size()) ++pos_;
        return s;
    }

  private:
    // Borrowed: the bytes must outlive the cursor and the views that line() returns.
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// The common form of all the headers. maxval stays 1 for a bitmap, whose header holds none; plain
// and bitmap stay false for a PAM, so its raster is read as raw samples.
struct Header {
    uint32_t width = 0, height = 0, maxval = 1, depth = 0; // depth: samples a pixel
    bool plain = false;                                    // samples as decimal text
    bool bitmap = false;                                   // PBM: 1 is black, raw rows packed in bits
};

std::string checkSize(uint32_t w, uint32_t h) {
    if (w < 1 || h < 1) return "picture has no pixels";
    // Checked before any buffer is sized from the header. The product is limited as well as the
    // sides: 5000x5000 would be 25,000,000 pixels, above the 16,777,216 of kMaxPixels.
    if (w > uint32_t(iffwrite::kMaxSide) || h > uint32_t(iffwrite::kMaxSide) || size_t(w) * h > kMaxPixels)
        return "picture of " + std::to_string(w) + "x" + std::to_string(h) + " is too large";
    return {};
}

// Takes the lines in any order up to ENDHDR; a repeated key overwrites its earlier value.
std::string readPamHeader(Cursor &in, Header &h) {
    bool seen[4] = {};
    for (;;) {
        if (in.left() == 0) return "PAM header ends before ENDHDR";
        std::string_view line = in.line();
        while (!line.empty() && isSpace(uint8_t(line.front()))) line.remove_prefix(1);
        while (!line.empty() && isSpace(uint8_t(line.back()))) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line == "ENDHDR") break;
        size_t gap = line.find_first_of(" \t");
        std::string_view key = line.substr(0, gap);
        // Passed over because the depth alone decides how samples are used: 2 and 4 end in alpha.
        if (key == "TUPLTYPE") continue;
        static constexpr std::string_view kKeys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
        int which = -1;
        for (int k = 0; k < 4; ++k)
            if (key == kKeys[k]) which = k;
        if (which < 0) return "unknown PAM header line \"" + std::string(line) + "\"";
        // The text after the key, copied to bytes so that Cursor can parse it. "WIDTH 12 34" fails
        // because " 34" is left over; a key without a value fails for want of digits.
        std::vector<uint8_t> digits(line.begin() + long(key.size()), line.end());
        Cursor value(digits);
        uint32_t v = 0;
        value.skipSpace();
        if (!value.number(65535, v) || value.left() != 0 || v == 0) return "bad PAM " + std::string(key) + " value";
        // Same order as kKeys, since `which` indexes both.
        uint32_t *fields[] = {&h.width, &h.height, &h.depth, &h.maxval};
        *fields[which] = v;
        seen[which] = true;
    }
    for (int k = 0; k < 4; ++k)
        if (!seen[k]) return "PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
    if (h.depth > 4) return "PAM with " + std::to_string(h.depth) + " samples a pixel is not supported";
    return {};
}

std::string readHeader(Cursor &in, Header &h) {
    if (!startsAsNetpbm({in.here(), in.left()})) return "not a netpbm file";
    char kind = char(in.here()[1]);
    in.advance(2);
    if (kind == '7') {
        if (!in.oneSpace()) return "bad PAM header";
        if (std::string fault = readPamHeader(in, h); !fault.empty()) return fault;
    } else {
        // '1' to '3' are text and '4' to '6' raw, each in the order bitmap, grey, colour: '5'
        // gives raw, no bitmap, depth 1.
        h.plain = kind <= '3';
        h.bitmap = kind == '1' || kind == '4';
        h.depth = (kind == '3' || kind == '6') ? 3 : 1;
        // The sides may be any 32-bit number here, so that checkSize can report an oversized
        // picture with its dimensions.
        if (!in.number(UINT32_MAX, h.width) || !in.number(UINT32_MAX, h.height))
            return "bad netpbm header: width and height";
        if (!h.bitmap && !in.number(65535, h.maxval)) return "bad netpbm header: maxval";
        if (h.maxval == 0) return "bad netpbm header: maxval 0";
        if (!h.plain && !in.oneSpace()) return "bad netpbm header: no space before the raster";
    }
    return checkSize(h.width, h.height);
}

// Raster samples in file order, each already below or at maxval.
std::string readSamples(Cursor &in, const Header &h, std::vector<uint16_t> &samples) {
    // At most 2^26 samples, as checkSize limits the pixels to 2^24 and both header forms the depth
    // to 4.
    size_t count = size_t(h.width) * h.height * h.depth;
    samples.resize(count);
    if (h.plain) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            // "101" is three pixels here, while number() would read it as one value.
            if (h.bitmap) { // digits need no separators
                in.skipSpace();
                if (in.left() == 0 || (in.here()[0] != '0' && in.here()[0] != '1'))
                    return "plain PBM raster is short or holds other than 0 and 1";
                v = in.here()[0] - '0';
                in.advance(1);
            } else if (!in.number(h.maxval, v)) {
                return "plain raster is short or has a sample above maxval " + std::to_string(h.maxval);
            }
            samples[i] = uint16_t(v);
        }
        return {};
    }
    if (h.bitmap) {
        // Each row starts on a new byte: a width of 10 takes 2 bytes, and pixel 9 is bit 6 of the
        // second. The 6 padding bits are ignored.
        size_t rowBytes = (h.width + 7) / 8;
        if (in.left() < rowBytes * h.height) return "raster is truncated";
        for (uint32_t y = 0; y < h.height; ++y, in.advance(rowBytes))
            for (uint32_t x = 0; x < h.width; ++x)
                samples[size_t(y) * h.width + x] = (in.here()[x >> 3] >> (7 - (x & 7))) & 1;
        return {};
    }
    size_t bytesPer = h.maxval > 255 ? 2 : 1;
    if (in.left() < count * bytesPer) return "raster is truncated";
    const uint8_t *p = in.here();
    for (size_t i = 0; i < count; ++i) {
        // Two-byte samples have the high byte first: 0x01 0x2c is 300.
        uint32_t v = bytesPer == 2 ? uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : p[i];
        // A larger sample would wrap when scaled to 8 bits: 200 of maxval 100 gives 510, stored as
        // 254.
        if (v > h.maxval) return "sample above maxval " + std::to_string(h.maxval);
        samples[i] = uint16_t(v);
    }
    return {};
}

} // namespace

std::string decodeNetpbm(std::span<const uint8_t> bytes, RgbaImage &out) {
    Cursor in(bytes);
    Header h;
    if (std::string fault = readHeader(in, h); !fault.empty()) return fault;
    std::vector<uint16_t> samples;
    if (std::string fault = readSamples(in, h, samples); !fault.empty()) return fault;

    RgbaImage image;
    image.width = int(h.width);
    image.height = int(h.height);
    image.hasAlpha = h.depth == 2 || h.depth == 4;
    size_t pixels = size_t(h.width) * h.height;
    image.rgba.resize(pixels * 4);
    // Adding half of maxval rounds to nearest: 1 of 100 gives (255 + 50) / 100 = 3, where plain
    // division gives 2. The headers have refused maxval 0, and 65535 * 255 fits in 32 bits.
    auto scale = [&](uint16_t v) { return uint8_t((uint32_t(v) * 255 + h.maxval / 2) / h.maxval); };
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t *s = &samples[i * h.depth];
        uint8_t *d = &image.rgba[i * 4];
        if (h.bitmap) {
            // Inverted, unlike scale(): a set bit is black. A PAM of maxval 1 does not come this
            // way, so its 1 is white.
            d[0] = d[1] = d[2] = s[0] ? 0 : 255;
        } else if (h.depth >= 3) {
            d[0] = scale(s[0]);
            d[1] = scale(s[1]);
            d[2] = scale(s[2]);
        } else {
            d[0] = d[1] = d[2] = scale(s[0]);
        }
        d[3] = image.hasAlpha ? scale(s[h.depth - 1]) : 255;
    }
    out = std::move(image);
    return {};
}

#ifdef VELLUM_HAVE_PNG
std::string decodePng(std::span<const uint8_t> bytes, RgbaImage &out) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // 16-bit files without colour information are taken as sRGB, like 8-bit ones.
    png.flags = PNG_IMAGE_FLAG_16BIT_sRGB;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return std::string("bad PNG: ") + png.message;
    if (std::string fault = checkSize(png.width, png.height); !fault.empty()) {
        // The read has begun but will not be finished, so libpng's state must be released here.
        png_image_free(&png);
        return fault;
    }
    RgbaImage image;
    image.width = int(png.width);
    image.height = int(png.height);
    // Must come before the next line, which replaces the file's own format with the one wanted
    // from libpng.
    image.hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(size_t(png.width) * png.height * 4);
    // The stride 0 means rows without gaps, matching the buffer's size; no background is needed as
    // alpha is kept.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        std::string fault = std::string("bad PNG: ") + png.message;
        png_image_free(&png);
        return fault;
    }
    out = std::move(image);
    return {};
}
#else
// Keeps readImage free of conditionals, and names the real reason instead of "not a netpbm file".
std::string decodePng(std::span<const uint8_t>, RgbaImage &) {
    return "PNG input is not available: these tools were built without libpng";
}
#endif

bool isPictureFile(const std::string &path) {
    const int fd = files::openForReading(path.c_str());
    if (fd < 0) return false;
    uint8_t head[8];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    // An empty file or a failed read counts as no picture, like one that cannot be opened.
    if (got <= 0) return false;
    // Covers only the bytes read, so the unset rest of `head` is not looked at.
    const std::span<const uint8_t> bytes(head, size_t(got));
    return startsAsPng(bytes) || startsAsNetpbm(bytes);
}

std::string readImage(const std::string &path, RgbaImage &out) {
    std::vector<uint8_t> bytes;
    if (std::string fault = readFile(path, bytes); !fault.empty()) return fault;
    std::string fault = startsAsPng(bytes) ? decodePng(bytes, out) : decodeNetpbm(bytes, out);
    // Only decoder faults get the path here; readFile's already name it.
    return fault.empty() ? fault : path + ": " + fault;
}

} // namespace tools
