#include "host/startup/libs_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <string_view>
#include <sys/auxv.h>
#include <unistd.h>

namespace host {
namespace {

// `folder` + `relative` with its "." and ".." worked out and no doubled slashes, as a path reads
// (no links are followed): the start-up's own short form of path normalisation, which saves
// each run loading the C++ library's path and locale code.
std::string joined(std::string_view folder, std::string_view relative) {
    const bool absolute = !folder.empty() && folder.front() == '/';
    std::vector<std::string_view> parts;
    for (std::string_view text : {folder, relative}) {
        while (!text.empty()) {
            const size_t slash = text.find('/');
            const std::string_view part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part != "..") parts.push_back(part);
            else if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part); // above a relative start; the root's parent is itself
        }
    }
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) path += '/';
        path += parts[i];
    }
    return path.empty() ? "." : path;
}

} // namespace

std::vector<std::string> libsFoldersFor(const std::string &executable) {
    const size_t slash = executable.rfind('/');
    const std::string_view folder = slash == std::string::npos ? std::string_view(".")
                                                               : std::string_view(executable).substr(0, slash + 1);
    std::vector<std::string> folders;
    for (const char *relative : {kInstalledLibsFolder, kBuiltLibsFolder}) folders.push_back(joined(folder, relative));
    return folders;
}

// The path the program was started by, with its links resolved, is where /proc/self/exe points;
// resolving it costs a third of the first look into /proc, which a start pays for nothing else.
std::vector<std::string> defaultLibsFolders() {
    char path[PATH_MAX];
    const char *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (started && realpath(started, path)) return libsFoldersFor(path);
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {"libs"};
    path[n] = 0;
    return libsFoldersFor(path);
}

} // namespace host
