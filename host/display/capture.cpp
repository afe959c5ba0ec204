#include "host/display/capture.h"

#include "common/files.h"

#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <vector>

namespace host::display {
namespace {

struct PngFailure {
    jmp_buf jump;
    char message[200];
};

void onError(png_structp png, png_const_charp message) {
    auto *failure = static_cast<PngFailure *>(png_get_error_ptr(png));
    snprintf(failure->message, sizeof failure->message, "%s", message);
    longjmp(failure->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t length) {
    if (!static_cast<files::Replacement *>(png_get_io_ptr(png))->write(data, length)) png_error(png, strerror(errno));
}

void onFlush(png_structp) {}

} // namespace

void prepareCaptureFolder(const std::string &folder) {
    mkdir(folder.c_str(), 0777);
    files::removeStaleTemporaries(folder);
}

// libpng reports errors by longjmp: everything with a destructor is made before the setjmp, and
// only libpng's own (C) frames and onWrite, which holds nothing, lie between it and the jump.
// The picture goes to a temporary file that takes the final name only once it is complete; a
// capture needs no flush to the disk: it only has to be whole if the process ends.
bool writePng(const std::string &path, unsigned width, unsigned height, const RowSource &rows, std::string &error) {
    if (width == 0 || height == 0) {
        error = "empty picture";
        return false;
    }
    std::vector<Rgb> pixels(width);
    std::vector<png_byte> bytes(size_t(width) * 3);
    PngFailure failure{};
    files::Replacement file;
    if (!file.start(path)) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(failure.jump)) {
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        file.abandon();
        error = "cannot write " + path + ": " + (failure.message[0] ? failure.message : "out of memory");
        return false;
    }
    png_set_write_fn(png, &file, onWrite, onFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        rows(y, pixels.data());
        for (unsigned x = 0; x < width; ++x) {
            bytes[3 * x] = png_byte(pixels[x] >> 16);
            bytes[3 * x + 1] = png_byte(pixels[x] >> 8);
            bytes[3 * x + 2] = png_byte(pixels[x]);
        }
        png_write_row(png, bytes.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (!file.commit(false)) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

} // namespace host::display
