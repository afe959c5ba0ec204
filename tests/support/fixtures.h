// Files made by other programs are no part of the project: tests read them from the folder that
// VELLUM_FIXTURES_DIR names, in the environment or else as the build was configured. Without
// that folder (or with an empty one) a test that needs them skips, saying so in one line; a
// folder that lacks the file a test asks for fails that test.
#ifndef TESTS_SUPPORT_FIXTURES_H
#define TESTS_SUPPORT_FIXTURES_H

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

// The folder: $VELLUM_FIXTURES_DIR when set (even to ""), else the build's setting.
std::string folder();
// The folder exists and holds at least one entry.
bool present();
// The path of the named file in the folder, and whether it is a file there.
std::string path(const std::string &name);
bool has(const std::string &name);
// Why there is no file to read, in one line naming the folder and the variable: the folder is
// absent (or empty), or it lacks the named one. "" when the named one is there.
std::string unavailable(const std::string &name = "");

} // namespace fixtures

// A statement in a test body: the test skips here when there are no fixtures. A table of cases
// of which only some need them runs the others first and ends with this.
#define SKIP_WITHOUT_FIXTURES()                                                                                        \
    if (fixtures::present()) {                                                                                         \
    } else GTEST_SKIP() << fixtures::unavailable()

// A statement in a test body: declares `const std::string variable`, the path of the fixture
// `name`; the test skips here when there are no fixtures and fails here when the folder lacks it.
#define FIXTURE(variable, name)                                                                                        \
    SKIP_WITHOUT_FIXTURES();                                                                                           \
    const std::string variable = fixtures::path(name);                                                                 \
    ASSERT_TRUE(fixtures::has(name)) << fixtures::unavailable(name)

#endif
