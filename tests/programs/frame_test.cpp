// The frame both programs share, run for real on the hosted platform: the command line, the
// three libraries and their interfaces, the error value line, release in reverse order.
#include "programs/hosted_run.h"
#include "programs/legacy_errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Program {
    const char *name;
    const char *usage; // %s: the program's name as started
    int arguments;     // after the program's name
};
const Program kStillview = {"stillview", "Usage: %s <filename>\n", 1};
const Program kFlipbook = {"flipbook", "Usage: %s filename <delaytime>\n", 2};

std::string usageLine(const Program &program) {
    std::string line = program.usage;
    line.replace(line.find("%s"), 2, builtProgram(program.name));
    return line;
}

// The arguments for a run whose display routine fails at once: a file that is not there.
std::vector<std::string> missingFileArguments(const Program &program, const std::string &file) {
    if (program.arguments == 1) return {file};
    return {file, "1"};
}

class Frame : public ::testing::Test {
  protected:
    ScratchDir scratch;
};

TEST_F(Frame, WrongCommandLinesPrintTheUsageLineAndOpenNothing) {
    struct Case {
        const Program *program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {&kStillview, {}},
        {&kStillview, {"a.iff", "b.iff"}},
        {&kStillview, {"a.iff", "b.iff", "c.iff"}},
        {&kStillview, {"?"}},
        {&kFlipbook, {}},
        {&kFlipbook, {"a.anim"}},
        {&kFlipbook, {"?"}}, // by its count
        {&kFlipbook, {"a.anim", "2", "3"}},
        {&kFlipbook, {"?", "2"}},
        {&kFlipbook, {"?", "?"}},
    };
    for (const Case &c : cases) {
        std::string shown = c.program->name;
        for (const std::string &a : c.arguments) shown += " '" + a + "'";
        SCOPED_TRACE(shown);
        HostedRun run = runHosted(scratch, c.program->name, c.arguments);
        EXPECT_EQ(run.process.exitCode, 20);
        EXPECT_EQ(run.process.out, usageLine(*c.program));
        EXPECT_EQ(run.ledger(), std::vector<std::string>{});
        EXPECT_TRUE(callsOf(run.trace, "OpenLibrary").empty());
    }
}

// Names that only look like the usage request, or like a format, are file names.
TEST_F(Frame, AnyOtherFirstArgumentIsAFileName) {
    for (const Program *program : {&kStillview, &kFlipbook}) {
        for (std::string name : {"??", "?x", " ?", "%s%d%n%%"}) {
            SCOPED_TRACE(std::string(program->name) + " '" + name + "'");
            std::string file = scratch.file(name);
            HostedRun run = runHosted(scratch, program->name, missingFileArguments(*program, file));
            EXPECT_EQ(run.process.exitCode, 0);
            EXPECT_EQ(run.process.out, "Can't open file '" + file + "'\n" + errorValueLine(kErrorNoFile));
            EXPECT_EQ(run.ledger(), frameLedger({"open file failed"}));
        }
    }
}

// Each library or interface that cannot be had: what is printed, and that exactly what was
// acquired before it is released, in reverse order.
TEST_F(Frame, LibraryFailuresReleaseWhatWasAcquiredInReverse) {
    struct Case {
        std::string option;
        std::string out;
        std::vector<std::string> ledger;
    };
    const std::string noVellum = "Can't open vellum.library V23+\n";
    const std::vector<std::string> upToIntuition = {"open graphics.library", "get graphics.library",
                                                    "open intuition.library", "get intuition.library"};
    const std::vector<std::string> intuitionReleased = {"drop intuition.library", "close intuition.library",
                                                        "drop graphics.library", "close graphics.library"};
    auto withVellum = [&](std::vector<std::string> vellum) {
        std::vector<std::string> ledger = upToIntuition;
        ledger.insert(ledger.end(), vellum.begin(), vellum.end());
        ledger.insert(ledger.end(), intuitionReleased.begin(), intuitionReleased.end());
        return ledger;
    };
    const Case cases[] = {
        {"nolib=graphics.library", "", {"open graphics.library failed"}},
        {"fail=OpenLibrary@1", "", {"open graphics.library failed"}},
        {"fail=GetInterface@1", "", {"open graphics.library", "get graphics.library failed", "close graphics.library"}},
        {"nolib=intuition.library",
         "",
         {"open graphics.library", "get graphics.library", "open intuition.library failed", "drop graphics.library",
          "close graphics.library"}},
        {"fail=OpenLibrary@2",
         "",
         {"open graphics.library", "get graphics.library", "open intuition.library failed", "drop graphics.library",
          "close graphics.library"}},
        {"fail=GetInterface@2",
         "",
         {"open graphics.library", "get graphics.library", "open intuition.library", "get intuition.library failed",
          "close intuition.library", "drop graphics.library", "close graphics.library"}},
        {"nolib=vellum.library", noVellum, withVellum({"open vellum.library failed"})},
        {"libversion=vellum.library@22", noVellum, withVellum({"open vellum.library failed"})},
        {"libversion=vellum.library@0", noVellum, withVellum({"open vellum.library failed"})},
        {"fail=GetInterface@3", "Can't get the main interface of vellum.library.\n",
         withVellum({"open vellum.library", "get vellum.library failed", "close vellum.library"})},
    };
    for (const Program *program : {&kStillview, &kFlipbook}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(program->name) + " " + c.option);
            HostedRun run = runHosted(scratch, program->name, missingFileArguments(*program, scratch.file("none")),
                                      {c.option});
            EXPECT_EQ(run.process.exitCode, 0);
            EXPECT_EQ(run.process.out, c.out);
            EXPECT_EQ(run.ledger(), c.ledger);
            EXPECT_TRUE(callsOf(run.trace, "VELL_IFFError").empty()) << "no interface to ask";
        }
    }
}

// A FIFO with no writer, a device or a folder is no file: the open fails at once, as for a file
// that is not there. runHosted's time limit keeps a faulty open from holding the suite.
TEST_F(Frame, AFifoADeviceOrAFolderIsRefusedAtOnce) {
    const std::string fifo = scratch.file("fifo.iff");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Program *program : {&kStillview, &kFlipbook}) {
        for (const std::string &file : {fifo, std::string("/dev/zero"), scratch.path()}) {
            SCOPED_TRACE(std::string(program->name) + " " + file);
            HostedRun run = runHosted(scratch, program->name, missingFileArguments(*program, file));
            EXPECT_EQ(run.process.exitCode, 0);
            EXPECT_EQ(run.process.out, "Can't open file '" + file + "'\n" + errorValueLine(kErrorNoFile));
            EXPECT_EQ(run.ledger(), frameLedger({"open file failed"}));
        }
    }
}

// A trace that cannot be written is reported once; the run goes on and ends as it would.
TEST_F(Frame, ATraceThatCannotBeWrittenIsReportedOnce) {
    for (const Program *program : {&kStillview, &kFlipbook}) {
        SCOPED_TRACE(program->name);
        std::string file = scratch.file("none");
        HostedRun run = runHosted(scratch, program->name, missingFileArguments(*program, file), {"trace=/dev/full"});
        EXPECT_EQ(run.process.exitCode, 0);
        EXPECT_EQ(run.process.out, "Can't open file '" + file + "'\n" + errorValueLine(kErrorNoFile));
        EXPECT_EQ(run.process.err, "trace: cannot write /dev/full: No space left on device\n");
    }
}

// Version 23 is enough; the display routine runs inside the interface's lifetime and the error
// value line comes once, after it.
TEST_F(Frame, TheLegacyLibraryAtVersion23RunsTheDisplayRoutine) {
    for (const Program *program : {&kStillview, &kFlipbook}) {
        for (const char *version : {"libversion=vellum.library@23", "libversion=vellum.library@40"}) {
            SCOPED_TRACE(std::string(program->name) + " " + version);
            std::string file = scratch.file("none");
            HostedRun run = runHosted(scratch, program->name, missingFileArguments(*program, file), {version});
            EXPECT_EQ(run.process.exitCode, 0);
            EXPECT_EQ(run.process.out, "Can't open file '" + file + "'\n" + errorValueLine(kErrorNoFile));
            EXPECT_EQ(run.ledger(), frameLedger({"open file failed"}));
            EXPECT_EQ(callNames(run.trace, {"VELL_OpenIFF", "VELL_IFFError", "DropInterface"}),
                      (std::vector<std::string>{"VELL_OpenIFF", "VELL_IFFError", "DropInterface", "DropInterface",
                                                "DropInterface"}));
        }
    }
}

} // namespace
