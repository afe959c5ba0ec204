// Whole files as bytes or text, and scratch folders for the files a test makes.
#ifndef TESTS_SUPPORT_FILE_IO_H
#define TESTS_SUPPORT_FILE_IO_H

#include <stdint.h>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The bytes of a string (a program's output, a file written out in a literal).
inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The file's bytes; empty when it cannot be read (a test that needs them compares them).
Bytes readFile(const std::string &path);
// The same as text (a trace, a program's standard error).
std::string readText(const std::string &path);
// The lines of a text, without their line ends (a last line may lack one).
std::vector<std::string> linesOf(const std::string &text);
// The names in a folder, sorted (none when it cannot be read).
std::vector<std::string> namesIn(const std::string &folder);
// The file made anew with these bytes; false, and the test failed, when it could not be.
bool writeFile(const std::string &path, const Bytes &bytes);
bool writeFile(const std::string &path, std::string_view bytes);

// A fresh folder of its own under the system's temporary folder (tests run in parallel, several
// builds at once), named after the running test, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes the file `name` in the folder; its path.
    std::string write(const std::string &name, const Bytes &bytes) const;

  private:
    std::string path_;
    bool made_ = false;
};

#endif
