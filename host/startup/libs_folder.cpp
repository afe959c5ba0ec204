#include "host/startup/libs_folder.h"

#include <filesystem>
#include <limits.h>
#include <unistd.h>

namespace host {

std::vector<std::string> libsFoldersFor(const std::string &executable) {
    size_t slash = executable.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : executable.substr(0, slash + 1);
    std::vector<std::string> folders;
    for (const char *relative : {kInstalledLibsFolder, kBuiltLibsFolder})
        folders.push_back(std::filesystem::path(folder).append(relative).lexically_normal().string());
    return folders;
}

std::vector<std::string> defaultLibsFolders() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {"libs"};
    path[n] = 0;
    return libsFoldersFor(path);
}

} // namespace host
