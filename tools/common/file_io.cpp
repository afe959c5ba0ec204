#include "tools/common/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

std::string systemFault(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + strerror(errno);
}

} // namespace

std::string readFile(const std::string &path, std::vector<uint8_t> &out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemFault("cannot open", path);
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string fault = systemFault("cannot read", path);
            ::close(fd);
            return fault;
        }
        if (n == 0) break;
        if (data.size() + size_t(n) > kMaxInputBytes) {
            ::close(fd);
            return path + ": larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    out = std::move(data);
    return {};
}

std::string writeFileReplacing(const std::string &path, std::span<const uint8_t> bytes) {
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return systemFault("cannot create a file beside", path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string fault = systemFault("cannot write", path);
            ::close(fd);
            ::unlink(temp.c_str());
            return fault;
        }
        done += size_t(n);
    }
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::string fault = systemFault("cannot write", path);
        ::unlink(temp.c_str());
        return fault;
    }
    return {};
}

} // namespace tools
