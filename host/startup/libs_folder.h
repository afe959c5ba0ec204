// Where a program finds the 68k libraries and their interface modules when AMIHOST_OPTIONS has no
// libs=: beside its own executable, as installed (<prefix>/bin/P, <prefix>/lib/vellum) or as
// built (<build>/bin/P, <build>/libs), whatever the current folder.
#ifndef HOST_STARTUP_LIBS_FOLDER_H
#define HOST_STARTUP_LIBS_FOLDER_H

#include <string>
#include <vector>

namespace host {

// The folder of an installed copy's libraries, relative to its programs' folder.
inline constexpr const char *kInstalledLibsFolder = "../lib/vellum";
// The same in the build tree.
inline constexpr const char *kBuiltLibsFolder = "../libs";

// The folders to look in, in order, for a program at `executable` (an absolute path).
std::vector<std::string> libsFoldersFor(const std::string &executable);

// The same for this process (its executable, links resolved); "libs" alone when that cannot be
// found.
std::vector<std::string> defaultLibsFolders();

} // namespace host

#endif
