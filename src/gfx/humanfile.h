// The human figures' files: "data\hmn\hmn.hmn" (QMHSYS: figure records with
// their skinned meshes, and skeletons of box bones with joints, animations
// and pose sets) and the animation files "data\move\*.ban" (QMANIM). The
// records, their readers and writers; the figures built from them live with
// the body sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/meshbuild.h"
#include "base/qmeobject.h"

struct DataFile;
struct ScreenBase;

inline constexpr int32_t kHumanMaxVersion = 251;
inline constexpr int32_t kHumanAnimationSlots = 18;
inline constexpr int32_t kDefaultStoredBodies = 25;
inline constexpr uint32_t kPlacementBytes = 48;

struct SkeletonJoint {
  uint32_t kind = 0;  // 1 a hinge about one axis, other values three angles
  uint32_t flags = 0;  // value 1: a mirrored pair
  uint32_t firstInstance = 0;  // set at build
  FixedVec3 position{};
  float angles[3] = {0, 0, 0};
  float limits[2] = {0, 0};  // degrees
  uint32_t boneA = 0, boneB = 0;
};

// One key: a value and the placements of all bodies.
struct AnimTrack {
  float value = 0.0f;
  std::vector<FixedFrame> placements;
};

struct Animation {
  uint32_t flags = 0;
  float rate = 1.0f;
  uint16_t keyCount = 0;
  uint16_t spare = 0;  // cleared on load
  std::vector<AnimTrack> keys;

  void Reset();
  void Free() { Reset(); }
  // One animation body, keeping bodyCount placements a key (identity for
  // those the file lacks, surplus ones skipped). False on a refusal, with
  // the animation reset.
  bool Read(DataFile& reader, int32_t bodyCount, int32_t version);
  void Write(DataFile& writer) const;
  // A QMANIM file; false when it cannot be opened or read.
  bool LoadFile(const std::string& path, ScreenBase* screen, int32_t bodyCount);
  // One key (value 0, rate 1) holding the given pose (a body set's current
  // placements).
  void CreateSingleTrack(std::vector<FixedFrame> placements);
};
bool SaveAnimationFile(const Animation& animation, const std::string& path);

// The figures' animations as the world's figures and crowds choose them
// (HumanSystem::AnimationOf): the flags are the flag word, the value the
// class mask, the two parameters the height range.
struct PoseSet {
  uint32_t flags = 0;  // value 4: a second animation and two parameters
  uint32_t value = 0;
  uint8_t values[16] = {};
  Animation a, b;
  float params[2] = {0.0f, 1.0f};

  bool Read(DataFile& reader, int32_t bodyCount, int32_t version);
  void Write(DataFile& writer) const;
  void Free();
};

struct HumanSkeleton {
  float density = 1000.0f;  // kg per cubic metre
  std::vector<SkeletonBone> bones;
  std::vector<SkeletonJoint> joints;
  Animation animations[kHumanAnimationSlots];
  int32_t animationCount = 0;
  std::vector<PoseSet> poseSets;

  // Bodies: a mirrored bone counts twice.
  int32_t BodyCount() const;
};

struct FigureRecord {
  uint32_t flags = 0;     // value 1 a driver, 2 a crowd figure, 4 a track-side figure
  uint32_t skeleton = 0;  // also the gender: 0 male, 1 female
  float value = 0.0f;     // the figure's scale
  QmeObject mesh;
};

struct HumanFile {
  std::vector<FigureRecord> figures;
  std::vector<HumanSkeleton> skeletons;

  void Clear();
  // The body of a QMHSYS file. False (and an empty record) on a refusal: a
  // count past the bytes left, more than 18 animations, a bone, joint,
  // skeleton or mesh bone index outside its array, a size or density that is
  // not finite and positive.
  bool Read(DataFile& reader, int32_t version);
  void Write(DataFile& writer, int32_t version) const;
};

// "QMHSYS" files of at most version 251; refusals shown over the screen.
bool LoadHumanFile(HumanFile* out, ScreenBase* screen, const std::string& path);
bool SaveHumanFile(const HumanFile& file, const std::string& path, int32_t version = kHumanMaxVersion);
