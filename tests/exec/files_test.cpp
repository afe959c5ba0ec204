// Files as the hosted platform opens them for reading.
#include "host/exec/files.h"
#include "support/file_io.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a regular file is opened. Anything else is refused with its errno before it is opened at
// all, as inotify sees it: an open can act on a device (a serial line, a tape, a watchdog).
TEST(Files, OnlyARegularFileIsOpenedForReading) {
    ScratchDir scratch;
    const std::string regular = scratch.write("regular", bytesOf("data"));
    const std::string fifo = scratch.file("fifo"), folder = scratch.file("folder"), link = scratch.file("link");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    struct Case {
        const char *what;
        std::string path;
        int error; // 0: opened
    } cases[] = {
        {"a regular file", regular, 0},
        {"a FIFO", fifo, EINVAL},
        {"a link to a FIFO", link, EINVAL},
        {"a folder", folder, EINVAL},
        {"nothing", scratch.file("missing"), ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        if (c.error != ENOENT) {
            ASSERT_GE(inotify_add_watch(watch, c.path.c_str(), IN_OPEN), 0);
        }
        errno = 0;
        const int fd = host::files::openForReading(c.path.c_str());
        const int error = errno;
        char events[4096];
        const bool opened = read(watch, events, sizeof events) > 0;
        close(watch);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(opened);
            char bytes[8];
            EXPECT_EQ(read(fd, bytes, sizeof bytes), 4);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(opened) << "opened before it was refused";
        }
    }
}

} // namespace
