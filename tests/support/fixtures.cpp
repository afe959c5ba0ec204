/*
 * Looks up the fixtures folder anew on each call and tells what is in it; present() gates has(),
 * and unavailable() uses both to tell a missing folder from a missing file.
 */
#include "support/fixtures.h"

#include <filesystem>
#include <stdlib.h>

namespace fixtures {

std::string folder() {
    const char *set = getenv("VELLUM_FIXTURES_DIR");
    // Only an unset variable falls back to the build's macro; an empty one stays empty, which
    // present() takes as no folder.
    return set ? set : VELLUM_FIXTURES_DIR;
}

bool present() {
    const std::string dir = folder();
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, just as an empty one does.
    return !dir.empty() && std::filesystem::directory_iterator(dir, error) != std::filesystem::directory_iterator();
}

std::string path(const std::string &name) { return folder() + "/" + name; }

bool has(const std::string &name) {
    std::error_code error;
    return present() && std::filesystem::is_regular_file(path(name), error);
}

std::string unavailable(const std::string &name) {
    std::string line;
    if (!present()) {
        line = "no files made by other programs in ";
        line += folder().empty() ? "(no folder)" : folder();
        line += ": set VELLUM_FIXTURES_DIR to their folder";
    } else if (!name.empty() && !has(name)) {
        line = path(name);
        line += " is missing from the folder that VELLUM_FIXTURES_DIR names";
    }
    return line;
}

} // namespace fixtures
