#include "host/display/png_file.h"

#include <algorithm>
#include <atomic>
#include <errno.h>
#include <memory>
#include <new>
#include <string.h>
#include <system_error>
#include <utility>
#include <zlib.h>

namespace host::display {
namespace {

// zlib at level 1 and memory level 4, rows unfiltered unless the same as the row above: measured
// on the programs' screens (bench/startup), that writes fastest of the filters, strategies,
// levels and memory levels zlib offers, and the files are no larger than at its default memory
// level.
constexpr int kLevel = 1, kMemoryLevel = 4;
constexpr unsigned kRowsPerPart = 32;   // fewer: not worth the part's flush and fresh start
constexpr unsigned kPartsPerThread = 2; // the parts a picture is cut into, for each thread
constexpr unsigned kMaxParts = 32;
constexpr size_t kWriteSize = 64 * 1024;
constexpr size_t kStageBytes = 16 * 1024; // of rows handed to zlib together
constexpr uint8_t kFilterNone = 0, kFilterUp = 2;

// A compressor, kept from picture to picture (PngScratch).
struct Compressor {
    z_stream stream{};
    bool ready = false;
    std::vector<uint8_t> stage; // rows as the file holds them (filter byte first), for zlib at once
    std::vector<uint8_t> above; // the row above, once the stage holding it has been handed on
    std::vector<uint8_t> up;    // a row the same as the one above: filter "up" and zeros
    uLong upAdler = 0;
    ~Compressor() {
        if (ready) deflateEnd(&stream);
    }
};

// One part of a picture's image data, compressed.
struct Part {
    std::vector<uint8_t> out;
    uLong adler = 0;
    size_t used = 0, rawLength = 0;
    bool ok = false;
};

// Appends `length` bytes to the part's raw deflate stream, flushed as `flush` asks.
bool deflateInto(z_stream &z, Part &part, const uint8_t *data, size_t length, int flush) {
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = uInt(length);
    int result;
    do {
        if (part.out.size() - part.used < length + 64) part.out.resize(part.used + 2 * length + kWriteSize);
        z.next_out = part.out.data() + part.used;
        z.avail_out = uInt(part.out.size() - part.used);
        result = deflate(&z, flush);
        part.used = part.out.size() - z.avail_out;
        if (result == Z_STREAM_ERROR) return false;
    } while (z.avail_out == 0 || z.avail_in != 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    return true;
}

// Rows [first, end) into `part` as a raw deflate stream: sync-flushed at its end, or finished
// when it is the `last` part. zlib takes the rows a stage at a time: a call a row costs a fifth
// more on the monitor picture (measured).
bool compressRows(Compressor &c, Part &part, const PngPicture &picture, unsigned first, unsigned end, bool last) {
    z_stream &z = c.stream;
    if (!c.ready) {
        const int started = deflateInit2(&z, kLevel, Z_DEFLATED, -15, kMemoryLevel, Z_DEFAULT_STRATEGY);
        if (started == Z_MEM_ERROR) throw std::bad_alloc(); // memory, not the file: as the platform reports it
        if (started != Z_OK) return false;
        c.ready = true;
    } else if (deflateReset(&z) != Z_OK) {
        return false;
    }
    const size_t rowBytes = size_t(picture.width) * (picture.palette.empty() ? 3 : 1), rowLength = rowBytes + 1;
    c.stage.resize(std::max<size_t>(1, kStageBytes / rowLength) * rowLength);
    c.above.resize(rowBytes);
    if (c.up.size() != rowLength) {
        c.up.assign(rowLength, 0);
        c.up[0] = kFilterUp;
        c.upAdler = adler32(adler32(0, nullptr, 0), c.up.data(), uInt(rowLength));
    }
    part.adler = adler32(0, nullptr, 0);
    part.used = 0;
    part.rawLength = size_t(end - first) * rowLength;
    const uint8_t *above = nullptr; // the row above, when this part has made it
    size_t staged = 0;
    for (unsigned y = first; y < end; ++y) {
        uint8_t *slot = c.stage.data() + staged;
        const uint8_t *bytes = picture.rows(y, slot + 1);
        if (bytes && above && memcmp(bytes, above, rowBytes) == 0) bytes = nullptr;
        if (bytes) {
            slot[0] = kFilterNone;
            if (bytes != slot + 1) memcpy(slot + 1, bytes, rowBytes);
            part.adler = adler32(part.adler, slot, uInt(rowLength));
            above = slot + 1;
        } else {
            if (y == 0) return false;
            memcpy(slot, c.up.data(), rowLength);
            part.adler = adler32_combine(part.adler, c.upAdler, z_off_t(rowLength));
        }
        staged += rowLength;
        const bool ending = y + 1 == end;
        if (staged < c.stage.size() && !ending) continue;
        if (!deflateInto(z, part, c.stage.data(), staged, !ending ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH))
            return false;
        staged = 0;
        if (above) {
            memcpy(c.above.data(), above, rowBytes);
            above = c.above.data();
        }
    }
    return true;
}

void put32(uint8_t *at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// The file's bytes, small pieces gathered into large writes.
struct Output {
    files::Replacement &file;
    std::vector<uint8_t> &buffer;
    bool ok = true;
    void flush() {
        if (ok && !buffer.empty()) ok = file.write(buffer.data(), buffer.size());
        buffer.clear();
    }
    void put(const void *data, size_t length) {
        if (buffer.size() + length > kWriteSize) flush();
        if (length >= kWriteSize) {
            ok = ok && file.write(data, length);
            return;
        }
        const auto *bytes = static_cast<const uint8_t *>(data);
        buffer.insert(buffer.end(), bytes, bytes + length);
    }
    // A chunk: its length, type, data (`first` then `second`) and CRC of type and data.
    void chunk(const char *type, const uint8_t *first, size_t firstLength, const uint8_t *second = nullptr,
               size_t secondLength = 0) {
        uint8_t head[8];
        put32(head, uint32_t(firstLength + secondLength));
        memcpy(head + 4, type, 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
        if (firstLength) crc = crc32(crc, first, uInt(firstLength));
        if (secondLength) crc = crc32(crc, second, uInt(secondLength));
        uint8_t tail[4];
        put32(tail, uint32_t(crc));
        put(head, 8);
        if (firstLength) put(first, firstLength);
        if (secondLength) put(second, secondLength);
        put(tail, 4);
    }
};

} // namespace

void packColours(const Rgb *colours, unsigned count, uint8_t *out) {
    for (unsigned x = 0; x < count; ++x, out += 3) {
        out[0] = uint8_t(colours[x] >> 16);
        out[1] = uint8_t(colours[x] >> 8);
        out[2] = uint8_t(colours[x]);
    }
}

PictureWorker::~PictureWorker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PictureWorker::start(void (*run)(void *context), void *context) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] {
                std::unique_lock lock(mutex_);
                for (;;) {
                    changed_.wait(lock, [&] { return run_ || quit_; });
                    if (!run_) return;
                    lock.unlock();
                    std::exception_ptr failure;
                    try {
                        run_(context_);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    lock.lock();
                    failure_ = failure;
                    run_ = nullptr;
                    changed_.notify_all();
                }
            });
        } catch (const std::system_error &) {
            // No thread to be had (a limit on memory or threads): the job runs here instead,
            // and the picture is written all the same, only not alongside.
            try {
                run(context);
            } catch (...) {
                failure_ = std::current_exception();
            }
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        run_ = run;
        context_ = context;
    }
    changed_.notify_all();
}

std::exception_ptr PictureWorker::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !run_; });
    return std::exchange(failure_, nullptr);
}

struct PngScratch::Buffers {
    Compressor compressor;
    Part parts[kMaxParts];
    std::vector<uint8_t> output;
};

PngScratch::PngScratch() = default;
PngScratch::~PngScratch() = default;

PngScratch::Buffers &PngScratch::buffers() {
    if (!buffers_) buffers_ = std::make_unique<Buffers>();
    return *buffers_;
}

bool writePng(files::Replacement &file, const PngPicture &picture, PngScratch &scratch, PictureWorker *const *helpers,
              unsigned helperCount, std::string &error) {
    const unsigned width = picture.width, height = picture.height;
    const bool indexed = !picture.palette.empty();
    if (width == 0 || height == 0 || width > 0x7fffffffu / 3 || height > 0x7fffffffu || picture.palette.size() > 256) {
        error = "not a picture to write";
        return false;
    }
    // The parts, each of whole rows, taken in turn by this thread and the helpers: more parts
    // than threads, so that a helper that starts late, or parts that cost more (rows that are
    // not repeats), hold up no one. The parts and the output are the caller's scratch; each
    // thread compresses with its own.
    PngScratch::Buffers &own = scratch.buffers();
    Part *const partsOf = own.parts;
    const unsigned parts = std::min(
        {kPartsPerThread * (helperCount + 1), kMaxParts, std::max(1u, height / kRowsPerPart)});
    helperCount = std::min(helperCount, parts - 1);
    struct Shared {
        const PngPicture &picture;
        Part *parts;
        unsigned count, height;
        std::atomic<unsigned> next{0};
        void run(Compressor &compressor) {
            for (unsigned k; (k = next.fetch_add(1)) < count;) {
                const unsigned first = unsigned(uint64_t(height) * k / count),
                               end = unsigned(uint64_t(height) * (k + 1) / count);
                parts[k].ok = compressRows(compressor, parts[k], picture, first, end, k + 1 == count);
            }
        }
    } shared{picture, partsOf, parts, height};
    struct HelperJob {
        Shared *shared;
        Compressor *compressor;
        void operator()() const { shared->run(*compressor); }
    } jobs[kMaxParts];
    // Every helper's scratch is had before the first starts: none runs while this throws.
    for (unsigned k = 0; k < helperCount; ++k) jobs[k] = {&shared, &helpers[k]->scratch().buffers().compressor};
    for (unsigned k = 0; k < helperCount; ++k) helpers[k]->start(jobs[k]);
    // Memory that runs out here or on a helper is thrown on once no helper works on `shared`.
    std::exception_ptr failure;
    try {
        shared.run(own.compressor);
    } catch (...) {
        failure = std::current_exception();
    }
    for (unsigned k = 0; k < helperCount; ++k)
        if (std::exception_ptr thrown = helpers[k]->finish(); thrown && !failure) failure = thrown;
    if (failure) std::rethrow_exception(failure);
    uLong adler = partsOf[0].adler;
    for (unsigned k = 0; k < parts; ++k) {
        if (!partsOf[k].ok) {
            error = "cannot compress the picture";
            return false;
        }
        if (k) adler = adler32_combine(adler, partsOf[k].adler, z_off_t(partsOf[k].rawLength));
    }

    std::vector<uint8_t> &buffer = own.output;
    buffer.clear();
    buffer.reserve(kWriteSize);
    Output out{file, buffer};
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.put(kSignature, 8);
    uint8_t header[13];
    put32(header, width);
    put32(header + 4, height);
    header[8] = 8;               // bits a sample
    header[9] = indexed ? 3 : 2; // palette, or RGB
    header[10] = header[11] = 0; // deflate; adaptive filtering (each row names its filter)
    header[12] = 0;              // not interlaced
    out.chunk("IHDR", header, 13);
    if (indexed) {
        uint8_t palette[256 * 3];
        for (size_t i = 0; i < picture.palette.size(); ++i) {
            palette[3 * i] = uint8_t(picture.palette[i] >> 16);
            palette[3 * i + 1] = uint8_t(picture.palette[i] >> 8);
            palette[3 * i + 2] = uint8_t(picture.palette[i]);
        }
        out.chunk("PLTE", palette, 3 * picture.palette.size());
    }
    // The zlib header: deflate with a 32 KiB window, the fastest level, no dictionary.
    static const uint8_t kZlibHeader[2] = {0x78, 0x01};
    for (unsigned k = 0; k < parts; ++k) {
        const Part &part = partsOf[k];
        if (k == 0) out.chunk("IDAT", kZlibHeader, 2, part.out.data(), part.used);
        else out.chunk("IDAT", part.out.data(), part.used);
    }
    uint8_t check[4];
    put32(check, uint32_t(adler));
    out.chunk("IDAT", check, 4);
    out.chunk("IEND", nullptr, 0);
    out.flush();
    if (!out.ok) {
        error = strerror(errno);
        return false;
    }
    return true;
}

} // namespace host::display
