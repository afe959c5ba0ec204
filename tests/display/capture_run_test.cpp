// The capture folder as a whole run meets it: checked before the program starts (exit code 2,
// one line, nothing written), a write that fails during the run (exit code 5, one line, no
// half pair), and what the folder holds afterwards. Read-only and full folders are mounts of a
// private mount namespace (unshare, as root); without one those cases skip, saying so.
#include "support/file_io.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kProbe = builtProgram("display_probe");
const std::string kShown = "shown\nwoke 0x1000\n";

// The probe with capture=`folder`, after `mount` (a shell command run in a mount namespace of
// its own; none when empty). `left`: what the folder holds afterwards.
ProcessResult captureRun(const std::string &folder, const std::string &mount, std::vector<std::string> &left) {
    const std::vector<std::string> environment = {"AMIHOST_OPTIONS=display=headless:break=wait:capture=" + folder};
    if (mount.empty()) {
        ProcessResult run = runProcess({kProbe, "wait"}, environment);
        left = namesIn(folder);
        return run;
    }
    // The mount is gone with the namespace: the folder is listed inside it, after the run's output.
    ProcessResult run = runProcess({"unshare", "-m", "sh", "-c",
                                    mount + " && { \"$0\" wait; code=$?; echo --; ls -A \"$1\"; exit $code; }", kProbe,
                                    folder},
                                   environment);
    size_t at = run.out.find("--\n");
    if (at != std::string::npos) {
        left = linesOf(run.out.substr(at + 3));
        run.out.resize(at);
    }
    return run;
}

ProcessResult captureRun(const std::string &folder) {
    std::vector<std::string> left;
    return captureRun(folder, "", left);
}

#if defined(VELLUM_TEST_EMULATOR)
constexpr bool kUnderEmulator = true;
#else
constexpr bool kUnderEmulator = false;
#endif

bool privateMounts() {
    return geteuid() == 0 && runProcess({"unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /mnt"}).exitCode == 0;
}

TEST(CaptureRun, FolderIsCheckedBeforeTheRunAndAFailedWriteEndsIt) {
    ScratchDir scratch;
    // Under an emulator the mounts' shell cannot start a program of another CPU.
    const bool mounts = !kUnderEmulator && privateMounts();
    struct Case {
        const char *what;
        std::string folder;
        std::string mount; // run in a mount namespace after this command ($1: the folder)
        int exitCode;
        std::string line;              // in the one line on standard error
        std::vector<std::string> left; // in the folder afterwards
    } cases[] = {
        {"a missing parent", scratch.file("none/capture"), "", 2, "does not exist", {}},
        {"a plain file", scratch.write("plain", bytesOf("mine")), "", 2, "is not a folder", {}},
        {"a read-only folder", scratch.file("read-only"), "mount -o bind,ro \"$1\" \"$1\"", 2, "cannot be written", {}},
        {"a full disk",
         scratch.file("full"),
         "mount -t tmpfs -o size=4k tmpfs \"$1\"",
         5,
         "No space left on device; the run ends (exit code 5)",
         {}},
        {"a writable folder", scratch.file("fine"), "", 0, "", {"display-0001.png", "front-0001.png"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.mount.empty() && !mounts) {
            std::cout << "skipped " << c.what << ": no private mount namespace (unshare -m as root)\n";
            continue;
        }
        if (c.exitCode != 2 || !c.mount.empty()) std::filesystem::create_directories(c.folder);
        std::vector<std::string> left;
        ProcessResult run = captureRun(c.folder, c.mount, left);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::vector<std::string> errors = linesOf(run.err);
        if (c.line.empty()) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, kShown);
        } else {
            ASSERT_EQ(errors.size(), 1u) << run.err;
            EXPECT_EQ(errors[0].rfind("capture: ", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.folder), std::string::npos) << errors[0];
            EXPECT_EQ(run.out, "") << "the program went on (the capture comes before its \"shown\")";
        }
        EXPECT_EQ(left, c.left);
    }
    EXPECT_EQ(readText(scratch.file("plain")), "mine");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("none")));
}

// A run starts clean: the captures an earlier run left go, the user's files stay; so run after
// run on one folder leaves the last run's pictures only.
TEST(CaptureRun, EachRunLeavesItsOwnCapturesOnly) {
    ScratchDir scratch;
    const std::string folder = scratch.file("capture");
    std::filesystem::create_directory(folder);
    for (const char *name : {"front-0001.png", "front-0002.png", "display-0002.png", "display-0017.png"})
        writeFile(folder + "/" + name, std::string_view("an earlier picture"));
    writeFile(folder + "/notes.txt", std::string_view("mine"));
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        ProcessResult result = captureRun(folder);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"display-0001.png", "front-0001.png", "notes.txt"}));
    }
    EXPECT_EQ(readText(folder + "/notes.txt"), "mine");
}

// The pair's names are taken display first: whoever sees front-N finds display-N beside it.
TEST(CaptureRun, TheDisplayPictureTakesItsNameFirst) {
    ScratchDir scratch;
    const std::string folder = scratch.file("capture");
    std::filesystem::create_directory(folder);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);
    const std::vector<std::string> environment = {"AMIHOST_OPTIONS=display=headless:break=wait:capture=" + folder};
    ProcessResult run = runProcess({kProbe, "wait"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> named;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->len) named.push_back(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    close(watch);
    EXPECT_EQ(named, (std::vector<std::string>{"display-0001.png", "front-0001.png"}));
}

// Where no thread can be had for the writers (here: a stack limit no thread's stack can meet),
// the capture is written on the program's own thread, the same bytes as with threads.
TEST(CaptureRun, WritesThePicturesWithoutThreadsOfItsOwn) {
    if (kUnderEmulator) GTEST_SKIP() << "the shell that sets the limit cannot start a program of another CPU";
    ScratchDir scratch;
    const std::string threaded = scratch.file("threaded"), alone = scratch.file("alone");
    std::filesystem::create_directory(threaded);
    std::filesystem::create_directory(alone);
    ProcessResult run = captureRun(threaded);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> environment = {"AMIHOST_OPTIONS=display=headless:break=wait:capture=" + alone};
    run = runProcess({"sh", "-c", "ulimit -s 1000000000 && exec \"$0\" wait", kProbe}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kShown);
    ASSERT_EQ(namesIn(alone), (std::vector<std::string>{"display-0001.png", "front-0001.png"}));
    for (const char *name : {"display-0001.png", "front-0001.png"})
        EXPECT_EQ(readFile(alone + "/" + name), readFile(threaded + "/" + name)) << name;
}

} // namespace
