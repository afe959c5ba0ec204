// Captures of a flipbook run killed at random moments: every picture under a final name is whole,
// and the next run into the same folder clears what the killed ones left half-written (and their
// captures: what the folder holds after a run is that run's).
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "support/child.h"
#include "support/eventually.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

bool isTemporary(const std::string &name) { return name[0] == '.' && name.ends_with(".tmp"); }

// The file's inode number and change time, 0 when there is none: a file written anew differs
// in one or the other (a run removes the earlier captures, and the new one may get the same
// inode number).
std::pair<ino_t, long long> inodeOf(const fs::path &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return {0, 0};
    return {info.st_ino, info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// Starts `argv` with AMIHOST_OPTIONS set to `options`; once it has written `first` anew lets it
// run for `ms` more, then kills it.
void runAndKill(const std::vector<std::string> &argv, const std::string &options, const fs::path &first, int ms) {
    const auto before = inodeOf(first);
    Child child(argv, {"AMIHOST_OPTIONS=" + options});
    // Written anew: there again, and not the earlier run's (which the new run removes first).
    EXPECT_TRUE(eventually([&] {
        const auto now = inodeOf(first);
        return now.first != 0 && now != before;
    })) << first
        << " was not written";
    sleepMs(ms);
    child.signal(SIGKILL);
    child.wait();
}

TEST(Capture, AKilledRunLeavesNoPictureCutShort) {
    ScratchDir scratch;
    std::vector<iffwrite::Picture> frames;
    for (int k = 1; k <= 6; ++k) frames.push_back(coveringFrame(k, 320, 256));
    const std::string anim = scratch.write("covering.anim", animFile(frames, iffwrite::DeltaOptions{}));
    const std::string folder = scratch.file("capture");
    fs::create_directory(folder);
    const std::string options = "display=headless:" + std::string(testedCpuOption()) + ":capture=" + folder;

    std::mt19937 random(13);
    unsigned leftHalfWritten = 0;
    // A kill lands while a pair is being written only now and then (writing is a small part of
    // a picture's time): six runs at least, more until one has been caught writing.
    for (int attempt = 0; attempt < 6 || (leftHalfWritten == 0 && attempt < 60); ++attempt) {
        runAndKill({builtProgram("flipbook"), anim, "0"}, options, folder + "/display-0001.png", int(random() % 100));
        unsigned pictures = 0;
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (isTemporary(name)) {
                ++leftHalfWritten;
                continue;
            }
            SCOPED_TRACE(name);
            const RgbPicture picture = readPng(entry.path());
            const bool front = name.rfind("front-", 0) == 0;
            EXPECT_EQ(picture.width, front ? 320 : 768);
            EXPECT_EQ(picture.height, front ? 256 : 640);
            ++pictures;
        }
        EXPECT_GT(pictures, 0u);
    }
    EXPECT_GT(leftHalfWritten, 0u) << "no run was killed while writing: nothing was tried";

    const ProcessResult last = runProcess({"timeout", "60", builtProgram("flipbook"), anim, "0"},
                                          {"AMIHOST_OPTIONS=" + options + ":button_after=3"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_FALSE(isTemporary(entry.path().filename())) << entry.path() << " stayed behind";
}

} // namespace
