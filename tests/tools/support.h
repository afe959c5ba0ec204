// Helpers of the tools' tests: scratch folders, subprocesses, a PPM/PBM reader for what netpbm
// and ffmpeg print, a chunk walker, and test pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/iffwrite/picture.h"

namespace testing_tools {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::vector<uint8_t> out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with standard input empty, collecting its output.
ProcessResult run(const std::vector<std::string>& argv);

// A tool of ours, in the build's bin folder.
std::string toolPath(const std::string& name);

void writeFile(const std::string& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> readFile(const std::string& path);

// A binary PPM (P6, maxval 255) or PBM (P4) as printed by netpbm tools and ffmpeg.
struct Netpbm {
  int width = 0, height = 0;
  std::vector<uint8_t> samples;  // P6: RGB bytes; P4: one byte a pixel, 1 = black
};
std::optional<Netpbm> parseNetpbm(std::span<const uint8_t> bytes);

// Chunks of a FORM, as the IFF standard lays them out: id, big-endian length, contents, pad.
struct ChunkView {
  std::string id;
  std::span<const uint8_t> contents;
};
// The chunks inside the FORM starting at `form` (its type in `type`); nullopt when the
// framing is broken.
std::optional<std::vector<ChunkView>> formChunks(std::span<const uint8_t> form, std::string* type);

uint16_t be16(const uint8_t* p);
uint32_t be32(const uint8_t* p);

// Palette of 2^depth distinct colours (not all below 16, so no reader takes them for 4-bit).
std::vector<iffwrite::Rgb> testPalette(int depth);

// A picture mixing runs of one colour with noise, from a fixed seed.
iffwrite::Picture patternPicture(int width, int height, int depth, uint32_t seed);

// The RGB bytes of a picture's pixels through its palette.
std::vector<uint8_t> rgbOf(const iffwrite::Picture& picture);

// A binary PPM of the given RGB bytes.
std::vector<uint8_t> ppmBytes(int width, int height, std::span<const uint8_t> rgb);

}  // namespace testing_tools
