// Files as the hosted platform, the host build of the library and the tools read and write them.
//
// Reading never blocks: a FIFO, a socket or a device is refused at once, without being opened.
// Writing never touches the file it replaces: the new file is written under a temporary name in
// the same folder and takes the target's name whole when it is committed, so a failure, or the
// end of the process, leaves the old file as it was (at worst a temporary stays behind, which
// removeStaleTemporaries clears).
#ifndef COMMON_FILES_H
#define COMMON_FILES_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace files {

// The regular file at `path`, opened read-only; -1, with errno set, for anything else (EINVAL
// for what exists and is not a regular file, which is never opened).
int openForReading(const char *path);

// The rest of the file open at `fd`, up to its end, into `out`; false, with errno set, when a
// read fails or the file holds more than `maxBytes` (EFBIG). `out` is as it was then.
bool readToEnd(int fd, size_t maxBytes, std::vector<uint8_t> &out);

// A new file that replaces `target` once committed. Its temporary name is
// ".<target's name>.<pid>.<n>.amihost.tmp" in the target's folder; it gets the mode the old
// file had, else 0666 less the umask. Starting one first removes the temporaries of the same
// target that ended processes left there. A target that is a symbolic link is replaced where the
// link points.
class Replacement {
  public:
    Replacement() = default;
    ~Replacement() { abandon(); }
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    Replacement(Replacement &&other) noexcept;
    Replacement &operator=(Replacement &&other) noexcept;

    // Creates the temporary file. False, with errno set, when the target exists and is not a
    // regular file (a folder, a FIFO, a device, a dangling link: EEXIST), or when the folder
    // takes no new file. The target itself is never opened, so nothing here blocks.
    // `clearStale` false skips the search for ended processes' temporaries, for a folder whose
    // caller has cleared them already (removeStaleTemporaries) and writes many files.
    bool start(const std::string &target, bool clearStale = true);

    bool started() const { return fd_ >= 0; }

    // Appends all of `data`; false, with errno set, when it cannot be written.
    bool write(const void *data, size_t length);

    // Flushes the file to the disk (when `durable`), renames it over the target and flushes the
    // folder. False, with errno set, when a step fails: the new file is gone and the target is
    // as it was. Either way the replacement is over.
    bool commit(bool durable = true);

    // Closes and removes the new file; the target stays as it was.
    void abandon();

  private:
    int fd_ = -1;
    std::string temporary_, target_;
};

// Removes the temporaries in `folder` whose process has ended; no other file, however alike.
void removeStaleTemporaries(const std::string &folder);

// Tests: the next time any replacement takes `step`, it fails with `error` (ENOSPC, EIO, ...).
enum class Step { Write, Flush, Rename };
void failNext(Step step, int error);

} // namespace files

#endif
