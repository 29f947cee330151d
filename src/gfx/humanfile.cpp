/*
 * Reads and writes human figure files, which hold skinned meshes followed by the skeletons they
 * hang on, and separate animation files. Reading checks counts against the bytes left before
 * making room for them, then checks the values and indices that later code would trip over. A
 * failed HumanFile read ends with an empty object, while the smaller readers may leave theirs half
 * filled and rely on that final clearing. Each writer mirrors its reader field by field, so the
 * two must change together.
 */
#include "gfx/humanfile.h"

#include <algorithm>
#include <cmath>

#include "base/datafile.h"

namespace {

// Flags 4, half sizes 12, position 12, angles 12 and colour 4 make 44. A joint's 48 are 28 for
// kind, flags, position and two bone indices, plus 20 for its angles and limits. Both must follow
// ReadSkeleton.
constexpr uint32_t kBoneBytes = 44;
constexpr uint32_t kJointBytes = 48;

// A NaN fails as well as zero, negative and infinite values.
bool PositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

// Coordinates are signed but stored as raw 32-bit words; the casts keep the bits, so -1 travels as
// 0xFFFFFFFF.
void ReadVec(DataFile& r, FixedVec3& v) {
  v.x = static_cast<int32_t>(r.ReadU32());
  v.y = static_cast<int32_t>(r.ReadU32());
  v.z = static_cast<int32_t>(r.ReadU32());
}
void WriteVec(DataFile& w, const FixedVec3& v) {
  w.WriteU32(static_cast<uint32_t>(v.x));
  w.WriteU32(static_cast<uint32_t>(v.y));
  w.WriteU32(static_cast<uint32_t>(v.z));
}

void ReadPlacement(DataFile& r, FixedFrame& f) {
  for (auto& row : f.m.m)
    for (int32_t& e : row) e = static_cast<int32_t>(r.ReadU32());
  ReadVec(r, f.t);
}
void WritePlacement(DataFile& w, const FixedFrame& f) {
  for (const auto& row : f.m.m)
    for (int32_t e : row) w.WriteU32(static_cast<uint32_t>(e));
  WriteVec(w, f.t);
}

// Stands in for bodies that a key has no placement for, both in reading and in writing.
FixedFrame IdentityPlacement() {
  FixedFrame f{};
  f.m = gIdentityFixedMat3;
  return f;
}

}  // namespace

void Animation::Reset() {
  flags = 0;
  rate = 1.0f;
  keyCount = 0;
  spare = 0;
  keys.clear();
}

// Makes a one-key animation, a still pose, at rate 1; the vector is taken by value so a caller can
// move it in.
void Animation::CreateSingleTrack(std::vector<FixedFrame> placements) {
  Reset();
  keys.resize(1);
  keys[0].placements = std::move(placements);
  keyCount = 1;
}

bool Animation::Read(DataFile& r, int32_t bodyCount, int32_t) {
  Reset();
  // The fixed header is 12 bytes: flags, rate and two 16-bit counts.
  if (bodyCount < 0 || !r.HasBytes(12)) return false;
  flags = r.ReadU32();
  rate = r.ReadF32();
  // Through uint16_t a stored 0xFFFF means 65535 rather than -1.
  const uint32_t count = static_cast<uint16_t>(r.ReadI16());
  uint32_t stored = static_cast<uint16_t>(r.ReadI16());
  if (stored == 0) stored = kDefaultStoredBodies;
  // Each key is a 4-byte value plus its placements. The size is worked out in 64 bits so that
  // large counts cannot wrap and pass the test.
  if (!r.HasBytes(count, 4 + static_cast<uint64_t>(stored) * kPlacementBytes)) {
    Reset();
    return false;
  }
  keys.resize(count);
  for (AnimTrack& key : keys) {
    key.value = r.ReadF32();
    key.placements.assign(static_cast<size_t>(bodyCount), IdentityPlacement());
    // The file may store more or fewer bodies than the skeleton has. With 20 bodies and 16 stored,
    // the last 4 keep the identity; with 24 stored, the extra 4 are still read so that the next
    // key starts at the right byte.
    for (uint32_t i = 0; i < stored; ++i) {
      FixedFrame f;
      ReadPlacement(r, f);
      if (i < static_cast<uint32_t>(bodyCount)) key.placements[i] = f;  // surplus skipped
    }
  }
  keyCount = static_cast<uint16_t>(count);
  return true;
}

void Animation::Write(DataFile& w) const {
  // The format has one body count for all keys, taken from the first. Shorter keys are filled up
  // with the identity and longer ones are cut.
  const size_t stored = keys.empty() ? 0 : keys[0].placements.size();
  w.WriteU32(flags);
  w.WriteF32(rate);
  w.WriteU16(static_cast<uint32_t>(keys.size()));
  w.WriteU16(static_cast<uint32_t>(stored));
  for (const AnimTrack& key : keys) {
    w.WriteF32(key.value);
    for (size_t i = 0; i < stored; ++i)
      WritePlacement(w, i < key.placements.size() ? key.placements[i] : IdentityPlacement());
  }
}

// Leaves an empty animation on failure, whether the file cannot be opened or its contents do not
// fit.
bool Animation::LoadFile(const std::string& path, ScreenBase* screen, int32_t bodyCount) {
  Reset();
  DataFile r;
  int32_t version = 0;
  r.OpenRead(screen, path, "QMANIM", version, kHumanMaxVersion, false);
  if (!r.IsOpen()) return false;
  return Read(r, bodyCount, version);
}

bool SaveAnimationFile(const Animation& animation, const std::string& path) {
  DataFile w;
  w.OpenWrite(nullptr, path, "QMANIM", kHumanMaxVersion);
  if (!w.IsOpen()) return false;
  animation.Write(w);
  return w.Close();
}

bool PoseSet::Read(DataFile& r, int32_t bodyCount, int32_t version) {
  // Also sets params to 0 and 1, the values that remain when the file has no second animation.
  Free();
  if (!r.HasBytes(24)) return false;
  flags = r.ReadU32();
  value = r.ReadU32();
  r.ReadBytes(values, sizeof values);
  if (!a.Read(r, bodyCount, version)) return false;
  // Bit 4 says that a second animation and two parameters follow; Write tests the same bit.
  if (flags & 4) {
    if (!b.Read(r, bodyCount, version) || !r.HasBytes(8)) return false;
    params[0] = r.ReadF32();
    params[1] = r.ReadF32();
  }
  return true;
}

void PoseSet::Write(DataFile& w) const {
  w.WriteU32(flags);
  w.WriteU32(value);
  w.WriteBytes(values, sizeof values);
  a.Write(w);
  if (flags & 4) {
    b.Write(w);
    w.WriteF32(params[0]);
    w.WriteF32(params[1]);
  }
}

void PoseSet::Free() {
  a.Free();
  b.Free();
  params[0] = 0.0f;
  params[1] = 1.0f;
}

int32_t HumanSkeleton::BodyCount() const {
  int32_t n = 0;
  // A bone with bit 1 set counts as two bodies, so three bones with one such bone make 4.
  // Animations hold a placement for each body, not for each bone.
  for (const SkeletonBone& b : bones) n += (b.flags & 1) ? 2 : 1;
  return n;
}

void HumanFile::Clear() {
  figures.clear();
  skeletons.clear();
}

namespace {

bool ReadSkeleton(DataFile& r, int32_t version, HumanSkeleton& s) {
  if (!r.HasBytes(8)) return false;
  s.density = r.ReadF32();
  if (!PositiveFinite(s.density)) return false;
  const uint32_t boneCount = r.ReadU32();
  // Tested before the resize, so a false count cannot ask for more bones than the file could hold.
  if (!r.HasBytes(boneCount, kBoneBytes)) return false;
  s.bones.resize(boneCount);
  for (SkeletonBone& b : s.bones) {
    b.flags = r.ReadU32();
    for (float& h : b.halfSize) {
      h = r.ReadF32();
      if (!PositiveFinite(h)) return false;
    }
    ReadVec(r, b.position);
    for (float& a : b.angles) {
      a = r.ReadF32();
      if (!std::isfinite(a)) return false;
    }
    r.ReadBytes(b.colour, 4);
  }
  if (!r.HasBytes(4)) return false;
  const uint32_t jointCount = r.ReadU32();
  if (!r.HasBytes(jointCount, kJointBytes)) return false;
  s.joints.resize(jointCount);
  for (SkeletonJoint& j : s.joints) {
    j.kind = r.ReadU32();
    j.flags = r.ReadU32();
    ReadVec(r, j.position);
    for (float& a : j.angles) a = r.ReadF32();
    for (float& l : j.limits) l = r.ReadF32();
    j.boneA = r.ReadU32();
    j.boneB = r.ReadU32();
    // Joints index the bone list, so a skeleton without bones cannot have any.
    if (j.boneA >= boneCount || j.boneB >= boneCount) return false;
  }
  // Files up to version 120 end a skeleton here and carry no animations or pose sets.
  if (version <= 120) return true;
  // The bones must be complete by now, as their flags decide how many placements each animation
  // key gets.
  const int32_t bodies = s.BodyCount();
  if (!r.HasBytes(4)) return false;
  const uint32_t animations = r.ReadU32();
  // The slots are a fixed array, so a larger count is refused rather than cut.
  if (animations > static_cast<uint32_t>(kHumanAnimationSlots)) return false;
  for (uint32_t i = 0; i < animations; ++i)
    if (!s.animations[i].Read(r, bodies, version)) return false;
  s.animationCount = static_cast<int32_t>(animations);
  if (!r.HasBytes(4)) return false;
  const uint32_t poseSets = r.ReadU32();
  // The least a pose set takes is its own 24 bytes plus an animation header of 12.
  if (!r.HasBytes(poseSets, 36)) return false;
  s.poseSets.resize(poseSets);
  for (PoseSet& p : s.poseSets)
    if (!p.Read(r, bodies, version)) return false;
  return true;
}

void WriteSkeleton(DataFile& w, int32_t version, const HumanSkeleton& s) {
  w.WriteF32(s.density);
  w.WriteU32(static_cast<uint32_t>(s.bones.size()));
  for (const SkeletonBone& b : s.bones) {
    w.WriteU32(b.flags);
    for (float h : b.halfSize) w.WriteF32(h);
    WriteVec(w, b.position);
    for (float a : b.angles) w.WriteF32(a);
    w.WriteBytes(b.colour, 4);
  }
  w.WriteU32(static_cast<uint32_t>(s.joints.size()));
  for (const SkeletonJoint& j : s.joints) {
    w.WriteU32(j.kind);
    w.WriteU32(j.flags);
    WriteVec(w, j.position);
    for (float a : j.angles) w.WriteF32(a);
    for (float l : j.limits) w.WriteF32(l);
    w.WriteU32(j.boneA);
    w.WriteU32(j.boneB);
  }
  // Saving in an older version leaves out the animations and pose sets.
  if (version <= 120) return;
  const int32_t animations = std::clamp<int32_t>(s.animationCount, 0, kHumanAnimationSlots);
  w.WriteU32(static_cast<uint32_t>(animations));
  for (int32_t i = 0; i < animations; ++i) s.animations[i].Write(w);
  w.WriteU32(static_cast<uint32_t>(s.poseSets.size()));
  for (const PoseSet& p : s.poseSets) p.Write(w);
}

// Every point of the mesh and its children names a bone of the skeleton.
bool MeshBonesInside(const QmeObject& node, size_t boneCount) {
  for (const QmePoint& p : node.points)
    if (p.bone >= boneCount) return false;
  for (const QmeObject& c : node.children)
    if (!MeshBonesInside(c, boneCount)) return false;
  return true;
}

}  // namespace

bool HumanFile::Read(DataFile& r, int32_t version) {
  Clear();
  // From here ok carries the first failure forward: later reads are skipped and the single Clear
  // at the end empties everything.
  bool ok = r.HasBytes(4);
  const uint32_t figureCount = ok ? r.ReadU32() : 0;
  // A figure takes at least its 12 bytes and a node.
  ok = ok && r.HasBytes(figureCount, 16);
  if (ok) figures.resize(figureCount);
  for (FigureRecord& f : figures) {
    if (!ok) break;
    ok = r.HasBytes(12);
    if (!ok) break;
    f.flags = r.ReadU32();
    f.skeleton = r.ReadU32();
    f.value = r.ReadF32();
    ok = f.mesh.Read(r, version, false, true);
  }
  ok = ok && r.HasBytes(4);
  const uint32_t skeletonCount = ok ? r.ReadU32() : 0;
  // The smallest skeleton is 12 bytes: density, bone count and joint count.
  ok = ok && r.HasBytes(skeletonCount, 12);
  if (ok) skeletons.resize(skeletonCount);
  for (HumanSkeleton& s : skeletons) {
    if (!ok) break;
    ok = ReadSkeleton(r, version, s);
  }
  // Figures come before skeletons in the file, so their references can only be checked once both
  // lists are read.
  for (const FigureRecord& f : figures) {
    if (!ok) break;
    ok = f.skeleton < skeletons.size() && MeshBonesInside(f.mesh, skeletons[f.skeleton].bones.size());
  }
  if (!ok) Clear();
  return ok;
}

void HumanFile::Write(DataFile& w, int32_t version) const {
  w.WriteU32(static_cast<uint32_t>(figures.size()));
  for (const FigureRecord& f : figures) {
    w.WriteU32(f.flags);
    w.WriteU32(f.skeleton);
    w.WriteF32(f.value);
    f.mesh.Write(w, true);
  }
  w.WriteU32(static_cast<uint32_t>(skeletons.size()));
  for (const HumanSkeleton& s : skeletons) WriteSkeleton(w, version, s);
}

bool LoadHumanFile(HumanFile* out, ScreenBase* screen, const std::string& path) {
  // Cleared first, so that a file which cannot be opened also leaves the object empty.
  out->Clear();
  DataFile r;
  int32_t version = 0;
  r.OpenRead(screen, path, "QMHSYS", version, kHumanMaxVersion, false);
  if (!r.IsOpen()) return false;
  return out->Read(r, version);
}

bool SaveHumanFile(const HumanFile& file, const std::string& path, int32_t version) {
  DataFile w;
  w.OpenWrite(nullptr, path, "QMHSYS", static_cast<uint32_t>(version));
  if (!w.IsOpen()) return false;
  file.Write(w, version);
  return w.Close();
}
