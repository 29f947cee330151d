// Three files of arbitrary bytes beside each other: a site's world file, its
// light file and its path files, opened and loaded stage by stage in the run
// mode without graphics; a failed load must end with the world freed. The
// input's first four bytes give the lengths of the world and light parts
// (the rest is the path file).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/runstate.h"
#include "world/trackworld.h"

namespace {

std::string gScratch;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(gScratch, ignored);
}

// A scratch folder of this process, made the working folder once and removed
// at exit.
bool EnterScratch() {
  static bool ready = [] {
    gScratch = std::filesystem::temp_directory_path() / ("vtl_fuzz_world" + std::to_string(getpid()));
    std::filesystem::create_directories(gScratch + "/data/wld");
    std::filesystem::create_directories(gScratch + "/data/pth");
    std::filesystem::current_path(gScratch);
    std::atexit(RemoveScratch);
    return true;
  }();
  return ready;
}

// Writes magic + bytes (the version, then the body) to path.
void WritePart(const char* path, const char* magic, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(magic, 1, 6, f);
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratch();
  gRunMode = RunMode::kNoGraphics;
  if (size < 4) return 0;
  size_t worldSize = data[0] | static_cast<size_t>(data[1]) << 8;
  size_t lightSize = data[2] | static_cast<size_t>(data[3]) << 8;
  data += 4;
  size -= 4;
  if (worldSize > size) worldSize = size;
  if (lightSize > size - worldSize) lightSize = size - worldSize;
  WritePart("data/wld/Westmoor.wld", "QMWORL", data, worldSize);
  WritePart("data/wld/WE.lgh", "QMLGHT", data + worldSize, lightSize);
  for (const char* path : {"data/pth/WE1.pth", "data/pth/WE2.pth"})
    WritePart(path, "QMPATH", data + worldSize + lightSize, size - worldSize - lightSize);
  TrackWorld world;
  if (!world.Open("Westmoor", "WE", 1, 0, 1, 0, 0)) return 0;
  for (int calls = 0; calls < 100000 && !world.LoadStep(); ++calls) {
  }
  if (world.loadFailed && (!world.objects.empty() || !world.configs.empty())) std::abort();
  return 0;
}
