#include "support/save_failures.h"

#include "support/file_io.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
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
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (failure.kind == S_IFREG) std::ofstream(target_, std::ios::binary) << kOlder;
    if (failure.kind == S_IFDIR) std::filesystem::create_directory(target_);
    if (failure.kind == S_IFIFO) {
        EXPECT_EQ(mkfifo(target_.c_str(), 0600), 0);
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
