// Where a program looks for its libraries: beside its own folder, as installed and as built, with
// ".." and "." worked out as path arithmetic does (each expected folder is what Python's
// os.path.normpath(os.path.join(folder, "../lib/vellum")) and "../libs" give).
#include "host/startup/libs_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FolderCase {
    const char *executable;
    std::vector<std::string> folders;
};

TEST(LibsFolder, BesideTheProgramsFolderInstalledThenBuilt) {
    const FolderCase cases[] = {
        {"/usr/bin/stillview", {"/usr/lib/vellum", "/usr/libs"}},
        {"/work/vellum/build/release/bin/flipbook",
         {"/work/vellum/build/release/lib/vellum", "/work/vellum/build/release/libs"}},
        {"/opt/v/bin/./stillview", {"/opt/v/lib/vellum", "/opt/v/libs"}},
        {"/opt//v/bin/stillview", {"/opt/v/lib/vellum", "/opt/v/libs"}},
        {"/opt/v/x/../bin/stillview", {"/opt/v/lib/vellum", "/opt/v/libs"}},
        {"/bin/stillview", {"/lib/vellum", "/libs"}},
        {"/stillview", {"/lib/vellum", "/libs"}}, // the root's parent is the root
        {"stillview", {"../lib/vellum", "../libs"}},
        {"../bin/stillview", {"../lib/vellum", "../libs"}},
        {"../../stillview", {"../../../lib/vellum", "../../../libs"}},
    };
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(host::libsFoldersFor(c.executable), c.folders);
    }
}

} // namespace
