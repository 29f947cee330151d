// Model objects (levels of detail, per-environment lighting), placed meshes
// (placement, levels, bodies) and the shared model records.
#include <string>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/qmeobject.h"
#include "vehicle/hull.h"
#include "vehicle/rigidbody.h"
#include "world/collisionshape.h"
#include "world/trackworld.h"
#include "world/worldobject.h"
#include "vehicle/stepoutputs.h"

namespace {

constexpr int32_t k64Metres = 64 * 65536;

bool Refuse(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// Turns radians into 1/65536 turns, since 65536 / 2 pi is about 10430. A quarter turn gives 16383,
// and minus a quarter turn wraps through the mask to 49153. The limit keeps the cast within 64
// bits, and values that are not finite give 0.
uint32_t RadiansToAngle16(float radians) {
  const float v = radians * 10430.0f;
  if (!std::isfinite(v) || std::fabs(v) > 1.0e15f) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFFFFu;
}

// --- Shared model records ---------------------------------------------------

bool SharedModelRecord::Read(DataFile& f, int32_t version, std::string* error) {
  // Cleared first so that a record read again cannot keep the model or shape of its former kind.
  model.reset();
  shape.reset();
  // One test covers the whole fixed part up to the flags; the reads below rely on it.
  if (!f.HasBytes(28)) return Refuse(error, "WLD : SHORT FILE");
  kind = static_cast<uint8_t>(f.ReadU8());
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(f.ReadU8());
  scale = f.ReadF32();
  for (float& v : body) v = f.ReadF32();
  density = f.ReadF32();
  for (uint8_t& b : flags) b = static_cast<uint8_t>(f.ReadU8());
  // A model is scaled by at most 10,000; the body values are plain numbers.
  if (!std::isfinite(scale) || std::fabs(scale) > 1.0e4f) return Refuse(error, "WLD : BAD MODEL");
  for (float v : {body[0], body[1], body[2], density})
    if (!std::isfinite(v) || std::fabs(v) > 1.0e9f) return Refuse(error, "WLD : BAD MODEL");
  // Another kind is accepted and leaves both pointers null, which is why the users of a record
  // test the pointer as well as the kind.
  if (kind == 0) {
    model = std::make_unique<QmeObject>();
    if (!model->Read(f, version, true, true)) return model.reset(), Refuse(error, "WLD : BAD MODEL");
  } else if (kind == 1) {
    shape = std::make_unique<CollisionShape>();
    if (!shape->Read(f, version, error)) return shape.reset(), false;
  }
  return true;
}

// The order of the fields must stay that of Read.
void SharedModelRecord::Write(DataFile& f) const {
  f.WriteU8(kind);
  for (uint8_t b : bytes) f.WriteU8(b);
  f.WriteF32(scale);
  for (float v : body) f.WriteF32(v);
  f.WriteF32(density);
  for (uint8_t b : flags) f.WriteU8(b);
  if (kind == 0 && model) model->Write(f, true);
  if (kind == 1 && shape) shape->Write(f);
}

const char* SharedModelRecord::Name() const {
  if (kind == 0 && model) return model->name[0] ? model->name : model->label;
  if (kind == 1 && shape) return shape->name;
  return "";
}

// --- Model objects -----------------------------------------------------------

ModelObject::ModelObject(int32_t px, int32_t py) : WorldObject(px, py) {
  // Objects made while the world file is read get their slots later, in ReadObjectLighting. One
  // made afterwards needs a slot for each environment straight away.
  if (!gReadingWorldObjects && gTrackWorld) AllocateLighting(gTrackWorld->environments.size());
}

void ModelObject::Destroy() { lighting.clear(); }

void ModelObject::AllocateLighting(size_t environments) {
  lighting.clear();
  lighting.resize(environments);
}

// A record is a flag word, four levels if bit 1 is set, and a closing value. Each level has three
// counted arrays, of which the second and third are kept for level 0 only; for the others they are
// read past to hold the file position. A failure after the slot has been found leaves it in its
// default state.
bool ModelObject::ReadLighting(DataFile& f, int32_t, size_t environment, std::string* error) {
  if (environment >= lighting.size()) return Refuse(error, "WLD : bad lighting environment");
  EnvironmentLighting& e = lighting[environment];
  e = EnvironmentLighting{};
  if (!f.HasBytes(4)) return Refuse(error, "WLD : lighting past the end");
  e.flags = f.ReadU32();
  bool kept = false;
  if (e.flags & 1) {
    auto levels = std::make_unique<LevelLighting[]>(4);
    // Reads a counted array of words, keeping it only when `keep`.
    auto words = [&](std::vector<uint32_t>* out, bool keep, uint32_t n) {
      // Checked before the resize, so a damaged count fails here instead of asking for a huge
      // allocation.
      if (!f.HasBytes(n, 4)) return false;
      if (keep) {
        out->resize(n);
        for (uint32_t& w : *out) w = f.ReadU32();
      } else {
        for (uint32_t i = 0; i < n; ++i) f.ReadU32();
      }
      return true;
    };
    for (int32_t level = 0; level < 4; ++level) {
      LevelLighting& l = levels[level];
      const bool first = level == 0;
      if (!f.HasBytes(4)) return e = {}, Refuse(error, "WLD : lighting past the end");
      const uint32_t countA = f.ReadU32();
      if (!words(&l.a, true, countA) || !f.HasBytes(4)) return e = {}, Refuse(error, "WLD : lighting past the end");
      const uint32_t countB = f.ReadU32();
      if (!words(&l.b, first, countB) || !f.HasBytes(4)) return e = {}, Refuse(error, "WLD : lighting past the end");
      const uint32_t countC = f.ReadU32();
      // The extra word is on file only when the third array has entries.
      if (countC > 0) {
        if (!f.HasBytes(4)) return e = {}, Refuse(error, "WLD : lighting past the end");
        const uint32_t word = f.ReadU32();
        if (first) l.wordC = word;
        if (!words(&l.c, first, countC)) return e = {}, Refuse(error, "WLD : lighting past the end");
      }
      // The third array does not count: levels with nothing in the first two are dropped and the
      // flags go to 0.
      if (countA || countB) kept = true;
    }
    if (kept) {
      // Bit 2 says that the levels are in memory. Flags 1 on file become 3 here, and
      // CurrentLighting asks for both bits.
      e.flags |= 2;
      e.levels = std::move(levels);
    } else {
      e.flags = 0;
    }
  }
  // The value follows in every record, with or without levels.
  if (!f.HasBytes(4)) return e = {}, Refuse(error, "WLD : lighting past the end");
  e.value = f.ReadF32();
  if (!std::isfinite(e.value)) return e = {}, Refuse(error, "WLD : bad lighting value");
  return true;
}

const LevelLighting* ModelObject::CurrentLighting(size_t environment, int32_t level) const {
  if (environment >= lighting.size() || level < 0 || level > 3) return nullptr;
  const EnvironmentLighting& e = lighting[environment];
  if ((e.flags & 3) != 3 || !e.levels) return nullptr;
  return &e.levels[level];
}

// Drops the levels and the flags, so CurrentLighting returns null from then on; the value stays.
void ModelObject::FreeLighting(size_t environment) {
  if (environment >= lighting.size()) return;
  lighting[environment].levels.reset();
  lighting[environment].flags = 0;
}

// --- Placed meshes -----------------------------------------------------------

MeshObject::~MeshObject() = default;

void MeshObject::Destroy() {
  ReleaseBody();
  // From here Model() gives null and CreateBody does nothing.
  modelIndex = -1;
  ModelObject::Destroy();
}

// The pointer goes into the shared list and holds only as long as that list is not resized. Null
// without a world or with an index out of range, so callers have to test it.
const SharedModelRecord* MeshObject::Model() const {
  if (!gTrackWorld || modelIndex < 0 || modelIndex >= static_cast<int32_t>(gTrackWorld->sharedModels.size()))
    return nullptr;
  return &gTrackWorld->sharedModels[static_cast<size_t>(modelIndex)];
}

void MeshObject::PlacementRotation(float heading, float pitch, float roll, FixedMat3& out) {
  FixedMat3::RotationZXY(out, RadiansToAngle16(heading), RadiansToAngle16(pitch), RadiansToAngle16(roll));
}

void MeshObject::PlacementFrame(float scale, FixedFrame* out, FixedMat3* unscaled) const {
  FixedMat3 rotation;
  PlacementRotation(heading, pitch, roll, rotation);
  // Copied before the scaling below, for callers that need a pure rotation.
  if (unscaled) *unscaled = rotation;
  for (auto& row : rotation.m)
    for (int32_t& v : row) v = RoundToInt(static_cast<float>(v) * scale);
  FixedFrame::Set(*out, rotation, FixedVec3{x, y, FloatToFixed(height)});
}

// BoundAtPlacement runs first, and its result stands when there is no usable model or shape.
// Otherwise the radius, the detail levels and the centre are worked out from the shared record, so
// this has to run again after a change of model or placement.
void MeshObject::Prepare() {
  BoundAtPlacement();
  const SharedModelRecord* m = Model();
  if (!m || (m->kind == 0 && !m->model) || (m->kind == 1 && !m->shape) || m->kind > 1) return;
  FixedVec3 local{0, 0, 0};
  for (ModelLevel& l : levels) l = ModelLevel{};
  if (m->kind == 0) {
    int32_t r = 0;
    m->model->ComputeBounds(local, r);
    radius = RoundToInt(static_cast<float>(r) * m->scale);
    // A radius of 2 m is drawn out to 512 m. With the radius held to 64 m the product is at most
    // 2^30, which fits 32 bits.
    const int32_t far = static_cast<int32_t>(int64_t{256} * std::clamp(radius, 0, k64Metres));
    levelCount = static_cast<uint8_t>(std::clamp<int32_t>(m->model->lodCount, 1, 4));
    // Stored distances are cut to the far limit, and the last level then always reaches it, so no
    // gap is left before the object disappears.
    for (int32_t i = 0; i < levelCount; ++i) levels[i].farDistance = std::min(m->model->lodDistance[i], far);
    levels[levelCount - 1].farDistance = far;
    distanceLevels = 1;
  } else {
    CollisionShape& shape = *m->shape;
    // This changes the shared shape itself, so the minimum of 5 holds for every object that uses
    // it.
    shape.value = std::max<uint32_t>(shape.value, 5);
    if (shape.count > 0) {
      float low = shape.Height(0), high = shape.Height(0);
      for (uint32_t i = 1; i < shape.count; ++i) {
        low = std::min(low, shape.Height(i));
        high = std::max(high, shape.Height(i));
      }
      // The bounding sphere is centred halfway between the lowest and highest ring. Two rings of
      // radius 1 at heights 0 and 2 give a middle of 1 and a radius of sqrt(2) before scaling.
      const float mid = (low + high) / 2.0f;
      float largest = 0;
      for (uint32_t i = 0; i < shape.count; ++i) {
        const float dh = shape.Height(i) - mid;
        largest = std::max(largest, std::sqrt(shape.Radius(i) * shape.Radius(i) + dh * dh));
      }
      // Left unscaled because PlacementFrame puts the scale into the rotation that is applied to
      // it below.
      local = FixedVec3{0, 0, FloatToFixed(mid)};
      radius = FloatToFixed(largest * m->scale);
    }
    const int64_t reach = std::clamp(radius, 0, k64Metres);
    const uint32_t segments = std::min<uint32_t>(shape.value, 0xFFFFu);
    levels[0] = {-1, 0, static_cast<int32_t>(32 * reach), static_cast<uint16_t>(segments), 1};
    levelCount = 1;
    // The middle level is made only when half the segments are more than 4. A value of 16 gives
    // 16, 8 and 4 segments out to 32, 128 and 256 radii; a value of 8 gives just two levels, with
    // 8 and 3.
    if (segments / 2 > 4)
      levels[levelCount++] = {-1, 0, static_cast<int32_t>(128 * reach), static_cast<uint16_t>(segments / 2), 0};
    levels[levelCount++] = {-1, 0, static_cast<int32_t>(256 * reach),
                            static_cast<uint16_t>(std::max<uint32_t>(segments / 2 / 2, 3)), 0};
    distanceLevels = 0;
  }
  FixedFrame frame;
  PlacementFrame(m->scale, &frame, nullptr);
  FixedVec3 c;
  FixedFrame::TransformPoint(frame, local, c);
  centre[0] = c.x;
  centre[1] = c.y;
  centre[2] = c.z;
}

void MeshObject::CreateBody() {
  if (gTrackWorld) CreateBody(gTrackWorld->sharedModels);
}

void MeshObject::CreateBody(const std::vector<SharedModelRecord>& models) {
  if (modelIndex < 0 || modelIndex >= static_cast<int32_t>(models.size())) return;
  const SharedModelRecord& m = models[static_cast<size_t>(modelIndex)];
  // A zero here means the model has no body. The return comes before ReleaseBody, so a body
  // already present is not touched.
  if (!m.flags[1]) return;
  ReleaseBody();
  // Built apart and handed to the object only at the end, so a return on the way leaves the object
  // without a body and not with an unfinished one.
  auto made = std::make_unique<RigidBody>();
  const char* reason = nullptr;
  if (m.kind == 0 && m.model)
    reason = BuildCollisionHull(*m.model, *made, m.scale, 0xFFFFFFFFu);
  else if (m.kind == 1 && m.shape)
    reason = BuildConvexShape(*m.shape, *made, m.scale);
  else
    return;
  // A hull without triangles cannot be used; the model's name and the builder's reason are
  // reported instead.
  if (made->triangleCount == 0) {
    const std::string line = std::string(m.Name()) + " " + (reason ? reason : "");
    ReportMessage(line.c_str(), 0xFFFFFFFFu);
    return;
  }
  made->Init(m.flags[1] == 2 ? 1 : 0, 0, this);
  made->stiffness = m.body[0];
  made->frictionFactor = m.body[1];
  made->damping = m.body[2];
  made->ComputeBounds();
  made->ComputeMassFromTriangles(m.density);
  Mat3 z, xy;
  Mat3::RotationZ(z, heading);
  Mat3::RotationXY(xy, pitch, roll);
  Mat3::Multiply(z, xy, made->orientation);
  made->position = FixedVec3{x, y, FloatToFixed(height)};
  // The predicted pose starts equal to the real one, and PoseContacts comes last because the pose
  // has to be set by then.
  made->predictedOrientation = made->orientation;
  made->predictedPosition = made->position;
  made->ResetMotion();
  made->PoseContacts();
  body = std::move(made);
}

void MeshObject::ReleaseBody() {
  // The null test lets Destroy and CreateBody call this without knowing whether a body exists.
  if (body) body->FreeGeometry();
  body.reset();
}
