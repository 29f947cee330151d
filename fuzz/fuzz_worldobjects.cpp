// World object records over arbitrary bytes (a file image whose version picks
// the header form): records are read until one is refused or the bytes run
// out; a refused record leaves no object behind and names its fault. Every
// object read is then prepared; the crowd rows are filled from a small figure
// system built here, the track-side figures take their poses from it, and
// every tree grows once more from its seed. The same bytes are also read as a
// driving path, which is reversed and back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "scene/humans.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/sway.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/tree.h"
#include "world/worldobject.h"

namespace {

constexpr int32_t kM = 65536;

// One key of a two-bone pose with bone 0 at x.
Animation Key(int32_t x) {
  Animation a;
  AnimTrack key;
  key.placements.resize(2);
  for (FixedFrame& f : key.placements) {
    f = {};
    FixedMat3::SetDiagonal(f.m, {kM, kM, kM});
  }
  key.placements[0].t = {x, 0, 0};
  a.keys.push_back(std::move(key));
  a.keyCount = 1;
  return a;
}

// One two-bone skeleton with pose sets of the track-side class, of two crowd
// classes without a height test, seated ones with height ranges (one a
// blend) and one of no class; a driver, two crowd figures (one of scale 0,
// which is none) and a track-side figure.
HumanSystem& Figures() {
  static HumanSystem humans = [] {
    HumanSystem h;
    HumanSkeleton sk;
    sk.bones.resize(2);
    for (SkeletonBone& b : sk.bones) b.halfSize[0] = b.halfSize[1] = b.halfSize[2] = 0.1f;
    sk.bones[1].position = {0, 0, kM / 2};
    struct Pose {
      uint32_t flags, mask;
      float low, high;
    };
    const Pose poses[] = {{0, 1, 0, 1},           {0, 1u << 0 | 1u << 3, 0, 1}, {1, 1u << 2, 0.1f, 0.4f},
                          {5, 1u << 2, 0.3f, 0.9f}, {0, 1u << 5, 0, 1},           {0, 0, 0, 1}};
    int32_t marker = 1000;
    for (const Pose& p : poses) {
      PoseSet set;
      set.flags = p.flags;
      set.value = p.mask;
      set.params[0] = p.low;
      set.params[1] = p.high;
      set.a = Key(marker);
      if (set.flags & 4) set.b = Key(marker + kM);
      marker += 1000;
      sk.poseSets.push_back(std::move(set));
    }
    h.file.skeletons.push_back(std::move(sk));
    h.bodySets.resize(1);
    BuildBodySet(h.file.skeletons[0], h.bodySets[0]);
    const std::pair<uint32_t, float> figures[] = {
        {kFigureDriver, 1.0f}, {kFigureCrowd, 1.0f}, {kFigureCrowd, 0.0f}, {kFigureTrackSide, 1.0f}};
    for (const auto& [flags, scale] : figures) {
      FigureEntry e;
      e.flags = flags;
      e.value = scale;
      h.entries.push_back(std::move(e));
    }
    h.loaded = 1;
    return h;
  }();
  return humans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitTrigTables();
    InitFixedConstants();
    InitSwaySphere();
    return true;
  }();
  (void)ready;
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  version = version >= 251 ? 251 : 250;
  {
    DataFile p;
    int32_t pathVersion = 0;
    p.OpenMemory(data, size, pathVersion);
    TrackPath path;
    if (path.Read(p, pathVersion)) {
      ReversePathNodes(path.nodes);
      ReversePathNodes(path.nodes);
    } else if (!path.nodes.empty() || !path.schemes.empty()) {
      std::abort();
    }
  }
  TrackWorld world;
  world.fileVersion = version;
  const int32_t count = r.ReadU8();
  std::string error;
  if (!world.ReadObjects(r, count < 0 ? 0 : count, &error)) {
    if (!world.objects.empty() || error.empty()) std::abort();
    return 0;
  }
  HumanSystem& humans = Figures();
  gWorldRandom = 1234;
  std::vector<TreeNode> nodes;
  uint32_t sink = 0;
  for (const auto& o : world.objects) {
    o->Prepare();
    sink += static_cast<uint32_t>(o->TypeId()) + o->configMask;
    switch (o->TypeId()) {
      case 6: static_cast<FigureObject&>(*o).CreateInstance(humans); break;
      case 11: {
        const auto& tree = static_cast<const TreeObject&>(*o);
        tree.Grow(gSwaySphere, false, tree.Foot(), nodes);
        if (nodes.size() != 2 * static_cast<size_t>(tree.leafCount) - 1) std::abort();
        break;
      }
      case 13: {
        auto& row = static_cast<CrowdObject&>(*o);
        row.Populate(0.75f, humans);
        if (row.spectators.size() > static_cast<size_t>(kMaxCrowdLength / 0.8f) + 1) std::abort();
        break;
      }
      default: break;
    }
  }
  return sink == 1 ? 1 : 0;
}
