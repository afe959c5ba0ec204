// An installed copy: the programs in <prefix>/bin find their libraries in <prefix>/lib/vellum from
// any current folder, say where they looked when they are not there, and take libs= over both.
// The Debian package holds the same files under /usr and names what they need to run.
#include "programs/iff_fixtures.h"
#include "support/file_io.h"
#include "support/pictures.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Installed : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string prefix = scratch.file("prefix");
    std::string elsewhere = scratch.file("elsewhere"); // the current folder of the runs

    void SetUp() override {
        ProcessResult install = runProcess({VELLUM_CMAKE, "--install", VELLUM_BUILD_DIR, "--prefix", prefix});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        fs::create_directory(elsewhere);
    }

    // Runs the installed `program` from `elsewhere`, headless, with `options` added.
    ProcessResult run(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &options = "") {
        std::vector<std::string> argv = {"timeout", "60", "env", "-C", elsewhere, prefix + "/bin/" + program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, {"AMIHOST_OPTIONS=display=headless:" + options});
    }
};

TEST_F(Installed, HoldsTheProgramsAndTheirLibraries) {
    for (const char *file :
         {"bin/stillview", "bin/flipbook", "lib/vellum/vellum.library", "lib/vellum/vellum.library.main"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file));
    }
    EXPECT_TRUE((fs::status(prefix + "/bin/stillview").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(Installed, ShowsAPictureFromAnotherFolder) {
    std::string picture = scratch.write("picture.iff", ilbmFile(movingSquareFrame(1, 64, 16)));
    std::string capture = scratch.file("capture");
    fs::create_directory(capture);
    ProcessResult result = run("stillview", {picture}, "break=wait:capture=" + capture);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Press Ctrl-C to quit.\nVELL_IFFError value is 0\n");
    EXPECT_TRUE(samePicture(ilbmToPpm(picture), readPng(capture + "/front-0001.png")));
}

TEST_F(Installed, PlaysAnAnimationFromAnotherFolder) {
    std::vector<iffwrite::Picture> frames;
    for (int k = 1; k <= 4; ++k) frames.push_back(movingSquareFrame(k, 64, 16));
    std::string animation = scratch.write("animation.anim", animFile(frames, iffwrite::DeltaOptions{}));
    std::string capture = scratch.file("capture");
    fs::create_directory(capture);
    ProcessResult result = run("flipbook", {animation, "0"}, "button_after=3:capture=" + capture);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "VELL_IFFError value is 0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(samePicture(toRgb(frames[0]), readPng(capture + "/front-0001.png")));
}

// Each way the libraries can be missing or moved: what the program prints on stdout (its own
// line), and the folders the platform names on stderr.
TEST_F(Installed, MissingLibrariesAreReportedWithTheFoldersLookedIn) {
    std::string moved = scratch.file("moved");
    fs::rename(prefix + "/lib/vellum", moved);
    const std::string noVellum = "Can't open vellum.library V23+\n";
    struct Case {
        std::string options;
        std::string out;
        std::string err; // empty: none
    } cases[] = {
        {"", noVellum, "exec: cannot find vellum.library; looked in " + prefix + "/lib/vellum, " + prefix + "/libs\n"},
        {"libs=" + scratch.file("nowhere"), noVellum,
         "exec: cannot find vellum.library; looked in " + scratch.file("nowhere") + "\n"},
        {"libs=" + moved, "Can't open file 'none.iff'\nVELL_IFFError value is 1\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        ProcessResult result = run("stillview", {"none.iff"}, c.options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// The package built by cpack: its files, and the packages it names.
TEST(Package, HoldsTheProgramsAndLibrariesUnderUsrAndNamesTheirRuntime) {
    if (runProcess({"sh", "-c", "command -v dpkg-deb && command -v dpkg-shlibdeps"}).exitCode != 0)
        GTEST_SKIP() << "no dpkg-deb or dpkg-shlibdeps (Debian's dpkg-dev) here";
    ScratchDir scratch;
    ProcessResult pack = runProcess({VELLUM_CPACK, "-G", "DEB", "--config",
                                     std::string(VELLUM_BUILD_DIR) + "/CPackConfig.cmake", "-B", scratch.path()});
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    std::string deb;
    for (const auto &entry : fs::directory_iterator(scratch.path()))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << pack.out;

    std::string contents = outputOf({"dpkg-deb", "-c", deb});
    for (const char *file : {"./usr/bin/stillview", "./usr/bin/flipbook", "./usr/lib/vellum/vellum.library",
                             "./usr/lib/vellum/vellum.library.main", "./usr/share/doc/vellum/README.md",
                             "./usr/share/doc/vellum/host/README.md", "./usr/share/doc/vellum/legacy/README.md"}) {
        SCOPED_TRACE(file);
        EXPECT_NE(contents.find(std::string(" ") + file + "\n"), std::string::npos) << contents;
    }
    EXPECT_EQ(contents.find("/libs/"), std::string::npos) << "the build tree's folder is not installed";

    std::string depends = outputOf({"dpkg-deb", "-f", deb, "Depends"});
    // The C library is linked (zlib, for PNG capture, is linked in); SDL2 is opened when a window
    // is wanted.
    for (const char *package : {"libc6", "libsdl2-2.0-0"}) {
        SCOPED_TRACE(package);
        EXPECT_NE(depends.find(package), std::string::npos) << depends;
    }
    EXPECT_NE(outputOf({"dpkg-deb", "-f", deb, "Recommends"}).find("libunicorn2"), std::string::npos);
}

} // namespace
