#include "tests/tools/support.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_tools {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellum-tools-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ProcessResult run(const std::vector<std::string>& argv) {
  ScratchDir scratch;
  std::string outPath = scratch.file("stdout"), errPath = scratch.file("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (rc != 0) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = readFile(outPath);
  std::vector<uint8_t> err = readFile(errPath);
  result.err.assign(err.begin(), err.end());
  return result;
}

std::string toolPath(const std::string& name) { return std::string(VELLUM_BIN_DIR) + "/" + name; }

void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::optional<Netpbm> parseNetpbm(std::span<const uint8_t> b) {
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '6' && b[1] != '4')) return std::nullopt;
  bool bitmap = b[1] == '4';
  size_t pos = 2;
  auto number = [&]() -> std::optional<int> {
    while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#'))
      if (b[pos] == '#')
        while (pos < b.size() && b[pos] != '\n') ++pos;
      else
        ++pos;
    int v = 0;
    size_t start = pos;
    while (pos < b.size() && std::isdigit(b[pos]) && v < 1000000) v = v * 10 + (b[pos++] - '0');
    return pos > start ? std::optional<int>(v) : std::nullopt;
  };
  Netpbm image;
  auto w = number(), h = number();
  auto maxval = bitmap ? std::optional<int>(1) : number();
  if (!w || !h || !maxval || *maxval != (bitmap ? 1 : 255) || pos >= b.size()) return std::nullopt;
  ++pos;  // the single whitespace before the raster
  image.width = *w;
  image.height = *h;
  if (bitmap) {
    size_t rowBytes = size_t(*w + 7) / 8;
    if (b.size() - pos < rowBytes * size_t(*h)) return std::nullopt;
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x)
        image.samples.push_back((b[pos + size_t(y) * rowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1);
  } else {
    size_t n = size_t(*w) * size_t(*h) * 3;
    if (b.size() - pos < n) return std::nullopt;
    image.samples.assign(b.begin() + long(pos), b.begin() + long(pos + n));
  }
  return image;
}

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::optional<std::vector<ChunkView>> formChunks(std::span<const uint8_t> form, std::string* type) {
  if (form.size() < 12 || std::string(form.begin(), form.begin() + 4) != "FORM") return std::nullopt;
  uint32_t length = be32(&form[4]);
  if (length < 4 || length > form.size() - 8) return std::nullopt;
  if (type) *type = std::string(form.begin() + 8, form.begin() + 12);
  std::vector<ChunkView> chunks;
  size_t pos = 12, end = 8 + size_t(length);
  while (pos < end) {
    if (end - pos < 8) return std::nullopt;
    uint32_t n = be32(&form[pos + 4]);
    if (n > end - pos - 8) return std::nullopt;
    chunks.push_back({std::string(form.begin() + long(pos), form.begin() + long(pos + 4)),
                      form.subspan(pos + 8, n)});
    pos += 8 + n + (n & 1);
  }
  if (pos != end) return std::nullopt;
  return chunks;
}

std::vector<iffwrite::Rgb> testPalette(int depth) {
  std::vector<iffwrite::Rgb> palette;
  for (int i = 0; i < (1 << depth); ++i)
    palette.push_back({uint8_t(i), uint8_t((i * 37 + 100) & 255), uint8_t((255 - i * 11) & 255)});
  return palette;
}

iffwrite::Picture patternPicture(int width, int height, int depth, uint32_t seed) {
  iffwrite::Picture p(width, height, depth);
  p.palette = testPalette(depth);
  std::mt19937 rng(seed);
  int colours = 1 << depth;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      int length = 1 + int(rng() % 40);
      bool noise = rng() % 2;
      uint8_t colour = uint8_t(rng() % unsigned(colours));
      for (int i = 0; i < length && x < width; ++i, ++x)
        p.at(x, y) = noise ? uint8_t(rng() % unsigned(colours)) : colour;
    }
  }
  return p;
}

std::vector<uint8_t> rgbOf(const iffwrite::Picture& p) {
  std::vector<uint8_t> rgb;
  rgb.reserve(p.pixels.size() * 3);
  for (uint8_t v : p.pixels) {
    rgb.push_back(p.palette[v].r);
    rgb.push_back(p.palette[v].g);
    rgb.push_back(p.palette[v].b);
  }
  return rgb;
}

std::vector<uint8_t> ppmBytes(int width, int height, std::span<const uint8_t> rgb) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

}  // namespace testing_tools
