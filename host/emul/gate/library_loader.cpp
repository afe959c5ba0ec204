#include "host/emul/gate/library_loader.h"

#include "common/files.h"
#include "host/emul/gate/backend.h"
#include "host/emul/gate/elf_image.h"
#include "host/emul/gate/low_memory.h"
#include "host/exec/arena.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace host::emul {
namespace {

constexpr uint32_t kLibraryRecordSize = 34; // the classic Library record, big-endian
constexpr size_t kMaxImageFile = 64u << 20;

// The whole file, opened as the platform opens files (a FIFO or a device is refused at once).
bool readFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    const int fd = files::openForReading(path.c_str());
    if (fd < 0) {
        error = "cannot open the file";
        return false;
    }
    const bool ok = files::readToEnd(fd, kMaxImageFile, bytes);
    if (!ok)
        error = errno == EFBIG ? "the file is not a library image (too large or unreadable)" : "cannot read the file";
    ::close(fd);
    return ok;
}

} // namespace

bool loadLibraryImage(const std::string &path, Backend &cpu, LoadedLibrary &out, std::string &error) {
    std::vector<uint8_t> file;
    if (!readFile(path, file, error)) return false;
    ImageLayout layout;
    if (!parseImage(file.data(), file.size(), arena::kLibraryImage, arena::kLibraryImageSize, layout, error))
        return false;
    for (const ImageSegment &segment : layout.segments) {
        uint8_t *target = static_cast<uint8_t *>(arena::pointer(segment.address));
        memcpy(target, file.data() + segment.fileOffset, segment.fileSize);
        memset(target + segment.fileSize, 0, segment.memorySize - segment.fileSize);
    }
    cpu.forgetCode(arena::kLibraryImage, arena::kLibraryImageSize);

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
