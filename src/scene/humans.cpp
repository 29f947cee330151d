/*
 * Turns the loaded figure file into figures that can be posed and drawn. Load reads the file, then
 * BuildFigures makes the body sets and, from their starting poses, the meshes of the entries.
 * Entries point into the file's mesh records, so they are dropped before the file is cleared. To
 * draw, SetFrames fills a PoseTrack, LevelFor picks a level by distance and DrawPoseTrack skins
 * that level with the placements.
 */
#include "scene/humans.h"

#include <algorithm>
#include <cmath>

#include "base/simmath.h"
#include "gfx/meshbuild.h"

HumanSystem gHumanSystem;

namespace {

// RotationZ(a) RotationX(b) RotationY(c).
Mat3 BoneRotation(float a, float b, float c) {
  Mat3 z, xy, out;
  Mat3::RotationZ(z, a);
  Mat3::RotationXY(xy, b, c);
  Mat3::Multiply(z, xy, out);
  return out;
}

Mat3 Transposed(const Mat3& m) {
  Mat3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r][c] = m.m[c][r];
  return t;
}

Vec3 Times(const Mat3& m, const Vec3& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

}  // namespace

// Works in two passes, because the joints need the body numbers and orientations that the bone
// loop writes. Bodies follow bone order and a mirrored bone takes two neighbouring numbers: flags
// 0, 1, 0 give firstBody 0, 1, 3 and four bodies. BodyCount must come to that same total, since it
// sizes the array.
void BuildBodySet(HumanSkeleton& sk, BodySet& set) {
  set.Init();
  set.boneCount = sk.BodyCount();
  set.bones = std::make_unique<RigidBody8[]>(static_cast<size_t>(set.boneCount));
  int32_t body = 0;
  for (SkeletonBone& bone : sk.bones) {
    bone.firstBody = static_cast<uint32_t>(body);
    for (int side = 0; side < ((bone.flags & 1) ? 2 : 1); ++side, ++body) {
      RigidBody8& rb = set.bones[body];
      const float hx = bone.halfSize[0], hy = bone.halfSize[1], hz = bone.halfSize[2];
      const float m = 8.0f * hx * hy * hz * sk.density;
      // Contacts sit on the corners of the bone's box, bits 0 to 2 of i choosing the signs of x, y
      // and z: i = 5 gives (+hx, -hy, +hz).
      for (int i = 0; i < 8 && i < rb.contactCount; ++i)
        rb.contacts[i].local = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz};
      rb.mass = m;
      rb.radius = std::sqrt(hx * hx + hy * hy + hz * hz);
      rb.stiffness = m * 1000.0f;
      rb.damping = m * 50.0f;
      rb.inertia = {};
      // Moments of a solid box about its centre; with half sizes the usual m/12 becomes m/3.
      rb.inertia.m[0][0] = m / 3.0f * (hy * hy + hz * hz);
      rb.inertia.m[1][1] = m / 3.0f * (hx * hx + hz * hz);
      rb.inertia.m[2][2] = m / 3.0f * (hx * hx + hy * hy);
      rb.UpdateInverseInertia();
      rb.ResetMotion();
      rb.position = bone.position;
      // Mirroring in the plane x = 0 reverses turns about Y and Z but keeps those about X, so
      // angles[1] takes no sign.
      const float sign = side ? -1.0f : 1.0f;
      if (side) rb.position.x = -rb.position.x;
      rb.orientation = BoneRotation(sign * bone.angles[0], bone.angles[1], sign * bone.angles[2]);
    }
  }
  for (SkeletonJoint& j : sk.joints) {
    j.firstInstance = static_cast<uint32_t>(set.joints.size());
    for (int side = 0; side < ((j.flags & 1) ? 2 : 1); ++side) {
      const SkeletonBone& a = sk.bones[j.boneA];
      const SkeletonBone& b = sk.bones[j.boneB];
      JointInstance ji;
      ji.kind = j.kind;
      // The second instance uses the mirrored body of a paired bone and the one shared body of an
      // unpaired bone.
      ji.bodyA = static_cast<int32_t>(a.firstBody + ((side && (a.flags & 1)) ? 1 : 0));
      ji.bodyB = static_cast<int32_t>(b.firstBody + ((side && (b.flags & 1)) ? 1 : 0));
      const float sx = side ? -1.0f : 1.0f;
      // The joint's offset from the bone, turned into the body's own axes. With the joint at x =
      // 16384 and the bone at 32768, d.x is -0.25 on the first side and 0.25 on the second. For an
      // unpaired bone the mirroring holds when it lies at x = 0.
      auto anchor = [&](const SkeletonBone& bone, int32_t bodyIndex) {
        const Vec3 d{static_cast<float>(j.position.x - bone.position.x) / 65536.0f * sx,
                     static_cast<float>(j.position.y - bone.position.y) / 65536.0f,
                     static_cast<float>(j.position.z - bone.position.z) / 65536.0f};
        return Times(Transposed(set.bones[bodyIndex].orientation), d);
      };
      ji.anchorA = anchor(a, ji.bodyA);
      ji.anchorB = anchor(b, ji.bodyB);
      const Mat3 rotA = set.bones[ji.bodyA].orientation;
      Mat3 restWorld;
      // Kind 1 takes its rest from body B, which is already mirrored, so the added turn about X
      // needs no sign.
      if (j.kind == 1) {
        Mat3 turn;
        Mat3::RotationXY(turn, j.angles[1], 0.0f);
        Mat3::Multiply(set.bones[ji.bodyB].orientation, turn, restWorld);
      } else {
        restWorld = BoneRotation(sx * j.angles[0], j.angles[1], sx * j.angles[2]);
      }
      Mat3::Multiply(Transposed(rotA), restWorld, ji.rest);
      // A limit in degrees is stored as the chord of that angle on a unit circle, 2 sin(angle /
      // 2): 60 gives 1.0, 180 gives 2.0.
      for (int k = 0; k < 2; ++k) ji.limitChords[k] = 2.0f * sim::Sin(j.limits[k] * 3.14159265f / 360.0f);
      set.joints.push_back(ji);
    }
  }
  set.jointCount = static_cast<int32_t>(set.joints.size());
}

void PoseTrack::Reset() {
  current = {};
  FixedMat3::SetDiagonal(current.m, {65536, 65536, 65536});
  bodyCount = 0;
  placements.clear();
  word = 0;
  figure = -1;
}

void PoseTrack::SetFrames(const Animation* source, const BodySet& set) {
  placements.clear();
  bodyCount = set.boneCount;
  if (!source) {
    placements = set.AllocPlacements();
  } else if (!source->keys.empty() &&
             source->keys[0].placements.size() == static_cast<size_t>(set.boneCount)) {
    placements = source->keys[0].placements;
  } else {
    // The count returns to 0 to agree with the empty placements, and DrawPoseTrack then draws
    // nothing.
    bodyCount = 0;
  }
}

int32_t HumanSystem::Load(ScreenBase* screen, const char* path) {
  if (loaded) return 1;
  if (!LoadHumanFile(&file, screen, path)) return 0;
  BuildFigures();
  loaded = 1;
  return 1;
}

void HumanSystem::Free() {
  if (!loaded) return;
  FreeFigures();
  file.Clear();
  loaded = 0;
}

// Builds again from the file still in memory, without reading it. Pointers from Entry and
// FigureBodySet are dead afterwards and must be fetched anew.
void HumanSystem::RebuildFigures() {
  if (!loaded) return;
  FreeFigures();
  BuildFigures();
}

void HumanSystem::FreeFigures() {
  bodySets.clear();
  entries.clear();
}

void HumanSystem::BuildFigures() {
  bodySets.resize(file.skeletons.size());
  // Body sets come first: the poses below are taken from them, and this call also writes firstBody
  // into the bones handed to the mesh builder.
  for (size_t i = 0; i < file.skeletons.size(); ++i) BuildBodySet(file.skeletons[i], bodySets[i]);
  for (FigureRecord& fig : file.figures) {
    HumanSkeleton& sk = file.skeletons[fig.skeleton];
    const std::vector<FixedFrame> pose = bodySets[fig.skeleton].AllocPlacements();
    const BuildSkeleton skeleton{sk.bones.data(), static_cast<int32_t>(sk.bones.size())};
    // A figure without colour rows still gets one entry. Figures with 3 and 0 rows fill entries 0
    // to 2 and entry 3, so an entry index is not a figure index.
    const int32_t variants = std::max<int32_t>(1, fig.mesh.colourCodes.rows);
    for (int32_t v = 0; v < variants; ++v) {
      FigureEntry e;
      e.flags = fig.flags;
      e.skeleton = fig.skeleton;
      e.value = fig.value;
      e.mesh = &fig.mesh;
      for (int l = 0; l < 4; ++l) {
        e.levels[l] = std::make_unique<RenderMesh>();
        LoadMeshMaterials(fig.mesh, false, false, 0, 0xFFFFFFFFu);
        MeshBuildParams p;
        p.lod = l;
        p.variant = v;
        p.skeleton = &skeleton;
        p.boneFrames = pose.data();
        BuildRenderMesh(fig.mesh, *e.levels[l], p);
      }
      entries.push_back(std::move(e));
    }
  }
}

// When loaded, a gender without a driver gives the entry count here and at most 0 from
// FindLastFigureOfGender, so a loop from first to last does not run.
int32_t HumanSystem::FindFirstFigureOfGender(uint32_t gender) const {
  if (!loaded || entries.empty()) return 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if ((entries[i].flags & 1) && entries[i].skeleton == gender) return static_cast<int32_t>(i);
  return static_cast<int32_t>(entries.size());
}

int32_t HumanSystem::FindLastFigureOfGender(uint32_t gender) const {
  if (!loaded) return 0;
  if (entries.size() <= 1) return static_cast<int32_t>(entries.size()) - 1;
  // Stops at 1 so that the unsigned index cannot wrap; entry 0 is returned untested, both as a
  // match and as the fallback.
  for (size_t i = entries.size() - 1; i >= 1; --i)
    if ((entries[i].flags & 1) && entries[i].skeleton == gender) return static_cast<int32_t>(i);
  return 0;
}

uint32_t HumanSystem::FigureGender(int32_t n) const {
  if (!loaded || n < 0 || n >= static_cast<int32_t>(entries.size())) return 2;
  return entries[static_cast<size_t>(n)].skeleton;
}

const FigureEntry* HumanSystem::FirstTrackFigure(int32_t* index) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].flags & 4) {
      if (index) *index = static_cast<int32_t>(i);
      return &entries[i];
    }
  if (index) *index = static_cast<int32_t>(entries.size());
  return nullptr;
}

const FigureEntry* HumanSystem::Entry(int32_t n) const {
  if (n < 0 || n >= static_cast<int32_t>(entries.size())) return nullptr;
  return &entries[static_cast<size_t>(n)];
}

BodySet* HumanSystem::FigureBodySet(const FigureEntry& figure) {
  return figure.skeleton < bodySets.size() ? &bodySets[figure.skeleton] : nullptr;
}

int32_t HumanSystem::AnimationCount(const FigureEntry& figure) const {
  if (figure.skeleton >= file.skeletons.size()) return 0;
  return static_cast<int32_t>(file.skeletons[figure.skeleton].poseSets.size());
}

// A figure's animations are its skeleton's pose sets: the set's flags are
// the flag word (value 4: a blend of A and B), its value the class mask and
// its two floats the height range.
bool HumanSystem::AnimationOf(const FigureEntry& figure, int32_t i, FigureAnimation* out) const {
  if (i < 0 || i >= AnimationCount(figure)) return false;
  const PoseSet& set = file.skeletons[figure.skeleton].poseSets[static_cast<size_t>(i)];
  out->flags = set.flags;
  out->classMask = set.value;
  out->low = set.params[0];
  out->high = set.params[1];
  // These pointers lead into the file, not the built figures, so they outlast RebuildFigures but
  // not Free.
  out->a = &set.a;
  out->b = (set.flags & 4) ? &set.b : nullptr;
  return true;
}

int32_t FigureEntry::LevelFor(int32_t distance) const {
  if (!mesh) return -1;
  // Capped at the four slots of levels. With limits of 10.0 and 30.0, a distance of 20.0 gives
  // level 1, as does exactly 30.0, and 31.0 gives -1.
  const int32_t count = std::clamp<int32_t>(mesh->lodCount, 0, 4);
  for (int32_t level = 0; level < count; ++level)
    if (mesh->lodDistance[level] >= distance) return level;
  return -1;
}

void DrawPoseTrack(FigureEntry& figure, int32_t level, const FixedFrame& frame, const PoseTrack& pose) {
  // LevelFor's -1 can be passed straight in and draws nothing.
  if (level < 0 || level > 3 || !figure.levels[level] || pose.placements.empty()) return;
  figure.levels[level]->DrawSkinned(frame, pose.placements.data(), static_cast<int32_t>(pose.placements.size()));
}
