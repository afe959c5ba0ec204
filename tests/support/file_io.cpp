/*
 * Reads and writes whole files in binary mode and gives a test a scratch folder. A failed write or
 * folder creation is recorded as a test failure here, while a failed read comes back as an empty
 * result. ScratchDir keeps the folder's path in path_ and deletes it only when made_ says that it
 * created the folder itself.
 */
#include "support/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdlib.h>

namespace {

bool writeBytes(const std::string &path, const char *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    // Closing flushes the buffer first, so that a late error such as a full disk shows in the
    // check below.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return bool(out);
}

// The running test's name as a file name: letters and digits kept, anything else '_'.
std::string testName() {
    // Null when no test is running, hence the fixed name.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "vellum";
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return name.substr(0, 80);
}

} // namespace

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool writeFile(const std::string &path, const Bytes &bytes) {
    return writeBytes(path, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

bool writeFile(const std::string &path, std::string_view bytes) { return writeBytes(path, bytes.data(), bytes.size()); }

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / (testName() + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    made_ = mkdtemp(pattern.data()) != nullptr;
    if (!made_) ADD_FAILURE() << "cannot make a scratch folder " << pattern; // files in it then fail too
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (made_) std::filesystem::remove_all(path_, ignored);
}

// The path comes back even when the write failed; writeFile has recorded the failure by then.
std::string ScratchDir::write(const std::string &name, const Bytes &bytes) const {
    const std::string path = file(name);
    writeFile(path, bytes);
    return path;
}

std::vector<std::string> namesIn(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code, a folder that cannot be opened gives the end iterator, so the loop body
    // does not run.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}
