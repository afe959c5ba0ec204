// The host's services for 68k code (include/vellum/traps.h): files and arena memory.
//
// Every address and length that the 68k side hands over is checked against the arena before
// host memory is touched; a bad one is a fault of the 68k code, reported by the caller. Files are
// opened and replaced as common/files.h does it: an open never blocks, and a created file
// takes its name's place only when the library commits it.
//
// Copy, fill and the column services are there for speed: Unicorn 2.0.1 takes a slow path for every store that 68k
// code makes (about 90 ns each), so bulk stores are done natively, as exec's own memory
// routines are native on the platform. Unicorn keeps what it translated from memory a service
// writes (they are for data, never for code); the interpreter forgets any code decoded there
// (ServiceResult::written).
#ifndef HOST_EMUL_SERVICES_H
#define HOST_EMUL_SERVICES_H

#include "common/files.h"

#include <stddef.h>
#include <stdint.h>
#include <unordered_set>
#include <vector>

namespace host::emul {

// The registers a service reads.
struct ServiceArgs {
    uint32_t d0, d1, a0, a1, d2;
};

// Bytes of the arena, for what a service wrote.
struct MemoryRange {
    uint32_t address = 0;
    uint32_t length = 0;
};

struct ServiceResult {
    uint32_t d0 = 0;             // the result for the 68k side
    const char *fault = nullptr; // set when the arguments are a fault of the 68k code
    uint32_t faultAddress = 0;   // the address that was wrong
    MemoryRange written;         // the arena memory the service may have written
};

class Services {
  public:
    Services() = default;
    ~Services(); // closes the files left open (one being written is abandoned), frees the memory left allocated
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    // True when `trap` (0-15) is one of the services.
    static bool isService(unsigned trap);

    // Serves `trap`, which isService() accepted.
    ServiceResult serve(unsigned trap, const ServiceArgs &args);

    // The column services, which a picture calls by the thousand, straight into `out`:
    // a column store (fill false: VELLUM_TRAP_COLUMN_COPY) or fill (VELLUM_TRAP_COLUMN_FILL).
    void serveColumn(bool fill, const ServiceArgs &args, ServiceResult &out) {
        column(fill, args.a0, args.d1, args.a1, args.d0, args.d2, out);
    }

    // Number of open files and of arena blocks the 68k side holds (tests).
    unsigned openFiles() const;
    size_t blocksHeld() const { return blocks_.size(); }

  private:
    ServiceResult open(uint32_t name, uint32_t mode);
    ServiceResult transfer(bool write, uint32_t handle, uint32_t buffer, uint32_t length);
    ServiceResult size(uint32_t handle);
    ServiceResult close(uint32_t handle);
    ServiceResult alloc(uint32_t size);
    ServiceResult free(uint32_t block);
    ServiceResult copy(uint32_t to, uint32_t from, uint32_t size);
    ServiceResult fill(uint32_t to, uint32_t byte, uint32_t size);
    void column(bool fill, uint32_t to, uint32_t stride, uint32_t from, uint32_t count, uint32_t mode,
                ServiceResult &out);
    ServiceResult commit(uint32_t handle);

    struct OpenFile {
        int fd = -1;                // a file being read
        files::Replacement written; // or one being written
        bool open() const { return fd >= 0 || written.started(); }
    };
    OpenFile *fileAt(uint32_t handle);   // null for a handle that is not open
    static void release(OpenFile &file); // closes it and frees its handle

    std::vector<OpenFile> files_;         // handle k is files_[k - 1]
    std::unordered_set<uint32_t> blocks_; // arena blocks handed out and not yet freed
};

} // namespace host::emul

#endif
