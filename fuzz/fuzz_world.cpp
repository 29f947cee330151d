// A world file of arbitrary bytes opened as a site's world and loaded stage
// by stage in the run mode without graphics; a failed load must end with the
// world freed.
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
    gScratch = std::filesystem::temp_directory_path() / ("vtl_fuzz_world_" + std::to_string(getpid()));
    std::filesystem::create_directories(gScratch + "/data/wld");
    std::filesystem::current_path(gScratch);
    std::atexit(RemoveScratch);
    return true;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratch();
  gRunMode = RUN_NOGFX;
  std::FILE* f = std::fopen("data/wld/Westmoor.wld", "wb");
  if (!f) return 0;
  std::fwrite("QMWORL", 1, 6, f);
  std::fwrite(data, 1, size, f);  // the version, then the body
  std::fclose(f);
  TrackWorld world;
  if (!world.Open("Westmoor", "WE", 1, 0, 1, 0, 0)) return 0;
  for (int calls = 0; calls < 100000 && !world.LoadStep(); ++calls) {
  }
  if (world.loadFailed && (!world.objects.empty() || !world.configs.empty())) std::abort();
  return 0;
}
