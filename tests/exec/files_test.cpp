// Files as the hosted platform opens and reads them.
#include "common/files.h"
#include "support/file_io.h"
#include "support/save_failures.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        const int fd = files::openForReading(c.path.c_str());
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

// A file is read to its end, however its size was known (a pipe tells none), and one larger than
// the limit is refused, leaving what was asked for as it was.
TEST(Files, AFileIsReadToItsEndUpToALimit) {
    ScratchDir scratch;
    Bytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    const std::string path = scratch.write("big", big), empty = scratch.write("empty", {});
    struct Case {
        const char *what;
        std::string path; // empty: a pipe holding `big`
        size_t limit;
        int error; // 0: read whole
    } cases[] = {
        {"a file at the limit", path, big.size(), 0},
        {"a file over the limit", path, big.size() - 1, EFBIG},
        {"an empty file", empty, 0, 0},
        {"a pipe, at the limit", "", big.size(), 0},
        {"a pipe, over the limit", "", big.size() - 1, EFBIG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int fd;
        if (c.path.empty()) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            if (fork() == 0) {
                close(fds[0]);
                _exit(write(fds[1], big.data(), big.size()) == ssize_t(big.size()) ? 0 : 1);
            }
            close(fds[1]);
            fd = fds[0];
        } else {
            fd = files::openForReading(c.path.c_str());
            ASSERT_GE(fd, 0);
        }
        Bytes out = {1, 2, 3};
        errno = 0;
        const bool read = files::readToEnd(fd, c.limit, out);
        const int error = errno;
        close(fd);
        if (c.path.empty()) wait(nullptr);
        EXPECT_EQ(read, c.error == 0);
        if (c.error) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(out, (Bytes{1, 2, 3}));
        } else {
            EXPECT_EQ(out, c.path == empty ? Bytes{} : big);
        }
    }
}

// A save first removes what killed saves of the same target left beside it; the temporary of a
// save still running, those of other targets and every other file stay.
TEST(Files, ASaveRemovesTheTemporariesThatKilledSavesOfItsTargetLeft) {
    ScratchDir dir;
    const std::string target = dir.file("picture.iff"), other = dir.file("other.iff");
    StrandedSave killed(target, true), killedAgain(target, true), running(target, false);
    StrandedSave otherTarget(other, true);
    ASSERT_FALSE(killed.temporary().empty());
    ASSERT_FALSE(killedAgain.temporary().empty());
    ASSERT_FALSE(running.temporary().empty());
    ASSERT_FALSE(otherTarget.temporary().empty());
    ASSERT_TRUE(writeFile(dir.file(".picture.iff.notes.tmp"), "a user's own file"));

    files::Replacement save;
    ASSERT_TRUE(save.start(target));
    ASSERT_TRUE(save.write("new", 3));
    ASSERT_TRUE(save.commit(false));
    EXPECT_EQ(access(killed.temporary().c_str(), F_OK), -1);
    EXPECT_EQ(access(killedAgain.temporary().c_str(), F_OK), -1);
    EXPECT_EQ(access(running.temporary().c_str(), F_OK), 0) << "a live save's temporary is not touched";
    EXPECT_EQ(access(otherTarget.temporary().c_str(), F_OK), 0) << "only the target's own are removed";
    EXPECT_EQ(access(dir.file(".picture.iff.notes.tmp").c_str(), F_OK), 0);
}

} // namespace
