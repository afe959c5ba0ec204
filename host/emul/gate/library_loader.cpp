#include "host/emul/gate/library_loader.h"

#include "common/files.h"
#include "host/emul/gate/backend.h"
#include "host/emul/gate/elf_image.h"
#include "host/emul/gate/low_memory.h"
#include "host/exec/arena.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace host::emul {
namespace {

constexpr uint32_t kLibraryRecordSize = 34; // the classic Library record, big-endian
constexpr size_t kMaxImageFile = 64u << 20;
constexpr size_t kHeadBytes = 4096; // the headers of any library image the linker makes

// Exactly `length` bytes at `offset`: a file cut short meanwhile is a failed read.
bool readAt(int fd, uint8_t *to, size_t length, uint64_t offset) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, to, length, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        length -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

void place(const ImageSegment &segment, const uint8_t *bytes) {
    uint8_t *target = static_cast<uint8_t *>(arena::pointer(segment.address));
    if (bytes) memcpy(target, bytes, segment.fileSize);
    memset(target + segment.fileSize, 0, segment.memorySize - segment.fileSize);
}

// The headers read into a small buffer, each segment read straight to its place in the arena;
// the rare image whose headers lie far into the file is read whole, then copied. Opened as the
// platform opens files: a FIFO or a device is refused at once.
bool placeSegments(const std::string &path, ImageLayout &layout, std::string &error) {
    const int fd = files::openForReading(path.c_str());
    if (fd < 0) {
        error = errno == EINVAL ? "not a regular file" : std::string("cannot open the file: ") + strerror(errno);
        return false;
    }
    struct stat info;
    uint8_t head[kHeadBytes];
    bool placed = false, headerAfterHead = false;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        error = "cannot read the file";
    } else if (uint64_t(info.st_size) > kMaxImageFile) {
        error = "the file is not a library image (too large or unreadable)";
    } else if (const size_t size = size_t(info.st_size), headSize = size < kHeadBytes ? size : kHeadBytes;
               !readAt(fd, head, headSize, 0)) {
        error = "cannot read the file";
    } else if (parseImageHead(head, headSize, size, arena::kLibraryImage, arena::kLibraryImageSize, layout,
                              headerAfterHead, error)) {
        placed = true;
        for (const ImageSegment &segment : layout.segments) {
            if (!readAt(fd, static_cast<uint8_t *>(arena::pointer(segment.address)), segment.fileSize,
                        segment.fileOffset)) {
                error = "cannot read the file";
                placed = false;
                break;
            }
            place(segment, nullptr);
        }
    } else if (headerAfterHead) {
        std::vector<uint8_t> file(size);
        if (!readAt(fd, file.data(), size, 0)) {
            error = "cannot read the file";
        } else if (parseImage(file.data(), size, arena::kLibraryImage, arena::kLibraryImageSize, layout, error)) {
            placed = true;
            for (const ImageSegment &segment : layout.segments) place(segment, file.data() + segment.fileOffset);
        }
    }
    ::close(fd);
    return placed;
}

} // namespace

bool loadLibraryImage(const std::string &path, Backend &cpu, LoadedLibrary &out, std::string &error) {
    ImageLayout layout;
    const bool placed = placeSegments(path, layout, error);
    cpu.forgetCode(arena::kLibraryImage, arena::kLibraryImageSize); // a failed read may have written part
    if (!placed) return false;

    EmulatorRegisters regs;
    cpu.initRegisters(regs);
    const EmulatorOutcome init = cpu.callRoutine(layout.entry, regs,
                                                 CallContext{"the init routine of the library image", false, 0, 0});
    if (!init.returned()) {
        error = "its init routine faulted";
        return false;
    }
    uint32_t base = init.d0;
    if (base == 0) {
        error = "its init routine failed (returned 0)";
        return false;
    }
    if (!arena::contains(base, kLibraryRecordSize)) {
        error = "its init routine returned a base outside the arena";
        return false;
    }
    uint16_t negativeSize = peek16(base + 16);
    if (!arena::contains(uint64_t(base) - negativeSize, negativeSize)) {
        error = "its jump table lies outside the arena";
        return false;
    }
    cpu.forgetCode(base - negativeSize, negativeSize); // the table the init routine wrote
    out.base = base;
    out.version = peek16(base + 20);
    return true;
}

} // namespace host::emul
