#include "harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "guarded_bitmap.h"
#include "hosted_sys.h"
#include "support/process.h"
#include "vellum_core.h"

ServedFile::ServedFile(std::string name, Bytes bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {
    vellum::hosted::serveFile(name_, bytes_.data(), bytes_.size());
}

ServedFile::~ServedFile() { vellum::hosted::withdrawFile(name_); }

OpenedImage::OpenedImage(const char *name)
    : image_(static_cast<uint8_t *>(vellum::OpenIFF(name, 0))) {}

OpenedImage::~OpenedImage() {
    if (image_) vellum::CloseIFF(image_);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "legacy_core_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

RgbImage parsePpm(const std::string &bytes) {
    std::istringstream in(bytes);
    std::string magic;
    unsigned width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    if ((magic != "P6" && magic != "P5") || maxval != 255 || !in)
        throw std::runtime_error("not an 8-bit PPM/PGM: " + magic);
    RgbImage image;
    image.width = width;
    image.height = height;
    const size_t pixels = size_t(width) * height;
    std::string data(pixels * (magic == "P6" ? 3 : 1), '\0');
    in.read(data.data(), std::streamsize(data.size()));
    if (size_t(in.gcount()) != data.size()) throw std::runtime_error("short PPM");
    image.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb[i * 3 + c] = uint8_t(magic == "P6" ? data[i * 3 + c] : data[i]);
    return image;
}

std::string ppmOf(const Indexed &picture) {
    std::string out = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (uint8_t index : picture.pixels) {
        const Colour &c = picture.palette.at(index);
        out += char(c.r);
        out += char(c.g);
        out += char(c.b);
    }
    return out;
}

RgbImage colouredBy(const std::vector<uint8_t> &indices, uint32_t width, uint32_t height,
                    const std::vector<Colour> &palette) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (uint8_t index : indices) {
        const Colour c = index < palette.size() ? palette[index] : Colour{0, 0, 0};
        image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
    return image;
}

std::vector<Colour> paletteOfFile(const Bytes &file, size_t formOffset) {
    auto be32 = [&](size_t at) {
        return uint32_t(file.at(at)) << 24 | uint32_t(file.at(at + 1)) << 16 |
               uint32_t(file.at(at + 2)) << 8 | file.at(at + 3);
    };
    const size_t end = formOffset + 8 + be32(formOffset + 4);
    for (size_t at = formOffset + 12; at + 8 <= end;) {
        const uint32_t length = be32(at + 4);
        if (be32(at) == id4("CMAP")) {
            std::vector<Colour> palette;
            for (size_t i = 0; i + 3 <= length; i += 3)
                palette.push_back(Colour{file.at(at + 8 + i), file.at(at + 9 + i), file.at(at + 10 + i)});
            return palette;
        }
        at += 8 + length + (length & 1);
    }
    return {};
}

std::string runOrThrow(const std::vector<std::string> &argv) {
    const ProcessResult r = runProcess(argv);
    if (r.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
    return r.out;
}

RgbImage ilbmToPpm(const std::string &path, const std::vector<std::string> &options) {
    std::vector<std::string> argv{"/usr/bin/ilbmtoppm", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    return parsePpm(runOrThrow(argv));
}

Bytes ppmToIlbm(const std::string &ppmPath, const std::vector<std::string> &options) {
    std::vector<std::string> argv{"/usr/bin/ppmtoilbm", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(ppmPath);
    const std::string out = runOrThrow(argv);
    return Bytes(out.begin(), out.end());
}

std::vector<RgbImage> ffmpegFrames(const std::string &path, uint32_t width, uint32_t height) {
    const std::string raw = runOrThrow({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", path,
                                        "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                        "rgb24", "-"});
    const size_t frameBytes = size_t(width) * height * 3;
    if (raw.size() % frameBytes != 0) throw std::runtime_error("ffmpeg gave a partial frame");
    std::vector<RgbImage> frames;
    for (size_t at = 0; at < raw.size(); at += frameBytes) {
        RgbImage f;
        f.width = width;
        f.height = height;
        f.rgb.assign(raw.begin() + long(at), raw.begin() + long(at + frameBytes));
        frames.push_back(std::move(f));
    }
    return frames;
}

Played play(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth, Playback how) {
    const uint32_t bytesPerRow = how.bytesPerRow ? how.bytesPerRow : rowBytesOf(width);
    const uint32_t rows = how.rows ? how.rows : height;
    GuardedBitMap a(bytesPerRow, rows, depth), b(bytesPerRow, rows, depth);
    GuardedBitMap *buffers[2] = {&a, how.singleBuffer ? &a : &b};
    const uint32_t shownWidth = std::min(width, bytesPerRow * 8), shownRows = std::min(height, rows);
    auto be32 = [](const uint8_t *p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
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
