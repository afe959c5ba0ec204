/*
 * Builds a folder holding one prepared save target, arms at most one injected failure, and later
 * compares the folder and the save's error value with what the case expects. The injection is kept
 * by the files module rather than by the scene, so the save has to run while the scene is alive,
 * between its constructor and check. A second helper forks a child that writes half a file and
 * stops, so that a test can meet the temporary of an unfinished save.
 */
#include "support/save_failures.h"

#include "support/file_io.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using files::Step;

constexpr int32_t kNoFile = 1, kWriteError = 18; // the library's error values
const std::string kOlder = "the older file";

} // namespace

const SaveFailure kSaveFailures[6] = {
    {"disk full", S_IFREG, Step::Write, kWriteError},
    {"flush to the disk fails", S_IFREG, Step::Flush, kWriteError},
    {"rename fails", S_IFREG, Step::Rename, kWriteError},
    {"a FIFO at the name", S_IFIFO, {}, kNoFile},
    {"a folder at the name", S_IFDIR, {}, kNoFile},
    {"nothing fails", S_IFREG, {}, 0},
};

SaveScene::SaveScene(const std::string &folder, const SaveFailure &failure)
    : failure_(failure), folder_(folder), target_(folder + "/picture.iff") {
    // Leftovers of an earlier run would count as stray files in check, so the folder starts empty.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (failure.kind == S_IFREG) std::ofstream(target_, std::ios::binary) << kOlder;
    if (failure.kind == S_IFDIR) std::filesystem::create_directory(target_);
    if (failure.kind == S_IFIFO) {
        EXPECT_EQ(mkfifo(target_.c_str(), 0600), 0);
        // With the scene itself holding a write end, check's read of an empty FIFO gives -1 at
        // once; without a writer it would give 0, as at an end of file.
        fifo_ = open(target_.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fifo_, 0);
    }
    if (failure.failing) files::failNext(*failure.failing, failure.failing == Step::Write ? ENOSPC : EIO);
}

SaveScene::~SaveScene() {
    for (Step step : {Step::Write, Step::Flush, Step::Rename}) files::failNext(step, 0);
    if (fifo_ >= 0) close(fifo_);
}

void SaveScene::check(int32_t result) const {
    EXPECT_EQ(result, failure_.expected);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"picture.iff"}) << "no stray file";
    struct stat info;
    ASSERT_EQ(lstat(target_.c_str(), &info), 0);
    EXPECT_EQ(int(info.st_mode & S_IFMT), failure_.kind);
    if (failure_.kind == S_IFREG) {
        // Two truths compared: with expected 18 the older text must still be there, with expected
        // 0 it must be gone.
        EXPECT_EQ(readText(target_) == kOlder, failure_.expected != 0) << "replaced only by a save that succeeds";
    }
    if (failure_.kind == S_IFDIR) {
        EXPECT_TRUE(std::filesystem::is_empty(target_));
    }
    if (fifo_ >= 0) {
        char byte;
        EXPECT_EQ(read(fifo_, &byte, 1), -1) << "nothing went into the FIFO";
    }
}

StrandedSave::StrandedSave(const std::string &target, bool killed) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(hold[1]); // so that the test's end of the wait is the only one
        files::Replacement file;
        const bool started = file.start(target) && file.write("half a picture", 14);
        char byte = started ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        const ssize_t held = read(hold[0], &byte, 1); // until the test lets go, or its process ends
        _exit(held < 0 ? 1 : 0);                      // the temporary stays: no destructor runs
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    char byte = 0;
    // A child that dies early closes the last write end, so this read returns 0 instead of
    // waiting, and started stays false.
    const bool started = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    const pid_t child = pid_;
    if (pid_ > 0 && killed) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (!started) return;
    const std::filesystem::path path(target);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    // The temporary is found by its prefix: for picture.iff and child 1234, ".picture.iff.1234.".
    std::string stem(1, '.');
    stem += path.filename().string();
    stem += '.';
    stem += std::to_string(child);
    stem += '.';
    for (const std::string &name : namesIn(folder))
        if (name.rfind(stem, 0) == 0 && name.find(".amihost.tmp") != std::string::npos)
            temporary_ = folder + "/" + name;
}

StrandedSave::~StrandedSave() {
    // Closing comes before waiting: the child's read ends only when this end closes, so the other
    // order would hang.
    if (hold_ >= 0) close(hold_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}
