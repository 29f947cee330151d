// The content kit's sample worlds written into a scratch folder, and the
// first sample site loaded whole there without graphics, for the benchmarks
// that run on the sample track.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/runstate.h"
#include "kit/worlds.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace benchsite {

// A scratch folder of the benchmark, removed with what it holds.
struct ScratchDir {
  ScratchDir() {
    char name[] = "/tmp/vtl_bench_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
};

// Makes a folder the working folder and puts the old one back.
struct WorkIn {
  explicit WorkIn(const std::string& dir) : old(std::filesystem::current_path()) { std::filesystem::current_path(dir); }
  ~WorkIn() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

// The first sample site, loaded in the given run mode; `loaded` when it
// opened and every load stage ran without a failure.
struct LoadedSample {
  explicit LoadedSample(RunMode runMode = RunMode::kInteractive) {
    std::string err;
    if (dir.path.empty() || !kit::WriteSampleWorlds(dir.path, &err)) return;
    WorkIn cwd(dir.path);
    const RunMode oldMode = gRunMode;
    gRunMode = runMode;
    if (world.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0))
      while (!world.LoadStep()) {
      }
    gRunMode = oldMode;
    loaded = !world.loadFailed;
  }
  ScratchDir dir;
  TrackWorld world;
  bool loaded = false;
};

}  // namespace benchsite
