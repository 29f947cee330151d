// Fixtures of the rigid-body tests and the physics benchmark: box bodies, a
// track world of known shapes (flat surfaces, a ramp, solid blocks, poles and
// movable objects with bodies of their own) and a checksum of body states.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <functional>

#include "base/checksum.h"
#include "base/fixedmath.h"
#include "services/session.h"
#include "support/recording_reports.h"
#include "vehicle/bodyworld.h"
#include "vehicle/physicsworld.h"
#include "vehicle/rigidbody.h"

namespace bodyfix {

// Metres to 16.16 fixed point: 1 m is 65536 and 0.5 m is 32768. An int32_t holds just under 32768
// m either way.
inline int32_t Fx(float metres) { return FloatToFixed(metres); }
inline FixedVec3 FxV(float x, float y, float z) { return {Fx(x), Fx(y), Fx(z)}; }
// The way back to metres. A float has 24 significant bits, so beyond 256 m the lowest bits of the
// fixed value can be rounded away.
inline float M(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

// `half` holds half extents, so the default box is a cube with 1 m edges. `mass` is the total for
// the box, which MakeBox turns into a value per area.
struct BoxParams {
  Vec3 half = {0.5f, 0.5f, 0.5f};
  float mass = 10.0f;
  float stiffness = 18000.0f;
  float damping = 400.0f;
  float friction = 0.5f;
  uint8_t collides = 1;
  uint8_t awake = 1;
  void* owner = nullptr;
};

// A box of 8 corners and 12 outward triangles centred on the body origin,
// its mass spread over the surface, at rest at `pos` with orientation `R`.
inline void MakeBox(RigidBody& body, const BoxParams& params, const FixedVec3& pos, const Mat3& R) {
  // The geometry has to exist before the loops below write the corners and the triangles.
  body.AllocateGeometry(8, 12);
  // The corner's index is its sign pattern: bit 0 for x, bit 1 for y, bit 2 for z, a set bit
  // meaning the positive side. Corner 5 is therefore (+x, -y, +z). The face table relies on this
  // numbering.
  for (int i = 0; i < 8; ++i) {
    body.contacts[i].local = {(i & 1) ? params.half.x : -params.half.x, (i & 2) ? params.half.y : -params.half.y,
                              (i & 4) ? params.half.z : -params.half.z};
  }
  // Faces counter-clockwise seen from outside, with their outward normals.
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                           {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  // In the same order as the faces: {1, 3, 7, 5} are the four corners with bit 0 set, so the first
  // normal is +x.
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Each face is split along the diagonal from its first to its third corner, which keeps the
  // winding: {1, 3, 7, 5} gives 1-3-7 and 1-7-5. The triangles hold pointers into the body's own
  // contacts, so that array must stay where it is while they are used.
  for (int f = 0; f < 6; ++f) {
    BodyTriangle& a = body.triangles[2 * f];
    BodyTriangle& b = body.triangles[2 * f + 1];
    a.localNormal = b.localNormal = normals[f];
    a.corners[0] = &body.contacts[faces[f][0]];
    a.corners[1] = &body.contacts[faces[f][1]];
    a.corners[2] = &body.contacts[faces[f][2]];
    b.corners[0] = &body.contacts[faces[f][0]];
    b.corners[1] = &body.contacts[faces[f][2]];
    b.corners[2] = &body.contacts[faces[f][3]];
  }
  body.Init(params.collides, params.awake, params.owner);
  body.stiffness = params.stiffness;
  body.damping = params.damping;
  body.frictionFactor = params.friction;
  body.ComputeBounds();
  const Vec3& h = params.half;
  // Surface of a box with edges 2h: 2 * (4 hx hy + 4 hy hz + 4 hx hz). The default cube has 8 *
  // 0.75 = 6 square metres, so its 10 kg become about 1.67 kg per square metre.
  const float area = 8.0f * (h.x * h.y + h.y * h.z + h.x * h.z);
  body.ComputeMassFromTriangles(params.mass / area);
  // Bounds and mass are worked out before the pose is assigned; PoseContacts runs last, when
  // orientation and position have their final values.
  body.orientation = R;
  body.position = pos;
  body.ResetMotion();
  body.PoseContacts();
}

inline Mat3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
inline Mat3 RotX(float a) {
  Mat3 m;
  Mat3::RotationXY(m, a, 0.0f);
  return m;
}

// ---------------------------------------------------------------------------
// A track world of known shapes. Every object lies in every grid cell.

struct TestSurfaceRecord {
  // SurfaceFlags and SurfaceKind read a record through the pointer stored in a hit, so they need
  // an object that was given one; the default surface of a TestObject is null.
  uint32_t flags = 0;
  uint32_t kind = 0;
};

// `bounds` limits a plane only in QueryObject. IntersectObject treats the plane as endless, so a
// caller that skips the query can hit it outside its rectangle.
struct TestObject {
  enum Shape { kPlane, kBlock } shape = kPlane;
  GridSquare bounds = {};
  // Plane: a point on it and its unit normal (16.16 and float).
  FixedVec3 point = {};
  // The two normals must describe the same direction: the fixed one decides whether and where a
  // segment crosses, the float one is what the hit reports. The defaults are a level plane through
  // the origin facing up.
  FixedVec3 normal = {0, 0, 65536};
  Vec3 normalF = {0, 0, 1};
  // Block: the corners.
  FixedVec3 lo = {}, hi = {};
  // Not owned; the record has to outlive the world's use of the object.
  const TestSurfaceRecord* surface = nullptr;
};

struct TestPole {
  int32_t x, y;
  // In centimetres, so a pole can be at most 2.55 m in radius.
  uint8_t radiusCm;
};

// A placed object that owns a body (a cone, a tyre stack).
struct TestMovable {
  BoxParams params;
  FixedVec3 place = {};
  std::unique_ptr<RigidBody> body;
  // Only `inGrid` changes what this world does, by hiding the object from VisitCellMovables. The
  // other two are stored and handed back.
  bool inGrid = true, moved = false, parked = false;
  // Counts RebuildObjectBody calls; the first Build from AddMovable is not included.
  int rebuilds = 0;
  // Replaces the body with a new one at `place`, so pointers to the previous body are no longer
  // valid. It works on a copy of the parameters: the body starts asleep with this object as its
  // owner, whatever `params` says, and `params` itself stays as the test gave it.
  void Build() {
    body = std::make_unique<RigidBody>();
    BoxParams s = params;
    s.awake = 0;
    s.owner = this;
    MakeBox(*body, s, place, Identity());
  }
};

// The cell argument of the visit functions is ignored, so a visitor meets the same objects for
// each cell it asks about and has to cope with repeats. Objects travel as void pointers of two
// kinds: VisitCellObjects hands out TestObject, VisitCellMovables and SolidObject hand out
// TestMovable. A pointer must go back only to functions that cast it to its own kind.
class TestWorld : public BodyWorld {
 public:
  float gravity = -9.81f;
  Vec3 wind = {0, 0, 0};
  // AddFlat, AddRamp and AddBlock return references into this vector; adding another object can
  // move the elements and leave an earlier reference dangling.
  std::vector<TestObject> objects;
  std::vector<TestPole> poles;
  // Held by pointer because each body keeps its movable's address as owner, and that address must
  // not change when the vector grows.
  std::vector<std::unique_ptr<TestMovable>> movables;
  int gridAdds = 0, gridRemoves = 0;
  int intersectCalls = 0;

  // A horizontal surface at height z over the rectangle.
  TestObject& AddFlat(float z, float x0, float y0, float x1, float y1, const TestSurfaceRecord* s = nullptr) {
    TestObject o;
    o.bounds = {Fx(x0), Fx(y0), Fx(x1), Fx(y1)};
    // With a vertical normal only the height of the point matters, so x and y can stay 0.
    o.point = {0, 0, Fx(z)};
    o.surface = s;
    objects.push_back(o);
    return objects.back();
  }
  // A plane rising along +y at `angle` radians through the origin.
  TestObject& AddRamp(float angle, float x0, float y0, float x1, float y1) {
    TestObject o;
    o.bounds = {Fx(x0), Fx(y0), Fx(x1), Fx(y1)};
    // The unit normal of a slope leans back against the climb. At 30 degrees it is (0, -0.5,
    // 0.866), and the surface is 0.577 m high at y = 1 m. The point keeps its default, the origin.
    o.normalF = {0.0f, -std::sin(angle), std::cos(angle)};
    o.normal = {0, Fx(o.normalF.y), Fx(o.normalF.z)};
    objects.push_back(o);
    return objects.back();
  }
  // A solid axis-aligned block.
  TestObject& AddBlock(const Vec3& lo, const Vec3& hi) {
    TestObject o;
    o.shape = TestObject::kBlock;
    o.bounds = {Fx(lo.x), Fx(lo.y), Fx(hi.x), Fx(hi.y)};
    o.lo = {Fx(lo.x), Fx(lo.y), Fx(lo.z)};
    o.hi = {Fx(hi.x), Fx(hi.y), Fx(hi.z)};
    objects.push_back(o);
    return objects.back();
  }
  TestMovable& AddMovable(const BoxParams& params, const FixedVec3& place) {
    auto m = std::make_unique<TestMovable>();
    m->params = params;
    m->place = place;
    m->Build();
    movables.push_back(std::move(m));
    return *movables.back();
  }

  float Gravity() override { return gravity; }
  Vec3 Wind() override { return wind; }
  void VisitCellObjects(const GridSquare&, ObjectVisitor visit, void* context) override {
    for (TestObject& o : objects) visit(context, &o);
  }
  void VisitCellPoles(const GridSquare&, PoleVisitor visit, void* context) override {
    for (const TestPole& p : poles) visit(context, p.x, p.y, p.radiusCm);
  }
  void VisitCellMovables(const GridSquare&, ObjectVisitor visit, void* context) override {
    for (auto& m : movables) {
      if (m->inGrid) visit(context, m.get());
    }
  }
  GridSquare ObjectBounds(void* object) override { return static_cast<TestObject*>(object)->bounds; }
  // Tests the square of half side r around (x, y), not a circle. The comparisons are strict, so a
  // square that just touches the rectangle does not count: with minX = 0, x = -1 m and r = 1 m is
  // outside.
  bool QueryObject(void* object, int32_t x, int32_t y, int32_t r) override {
    const GridSquare& b = static_cast<TestObject*>(object)->bounds;
    return x + r > b.minX && x - r < b.maxX && y + r > b.minY && y - r < b.maxY;
  }
  // The segment ends at `s` and began at `s - v`. A hit's t is the 16.16 share of `v` to go back
  // from `s` to reach the surface. `hit` is also input: Store replaces it only for a larger t, so
  // one hit can be carried through several objects to find the first surface crossed.
  void IntersectObject(void* object, const FixedVec3& s, const FixedVec3& v, ContactHit& hit) override {
    ++intersectCalls;
    const TestObject& o = *static_cast<TestObject*>(object);
    if (o.shape == TestObject::kPlane) {
      const FixedVec3 d = {s.x - o.point.x, s.y - o.point.y, s.z - o.point.z};
      // `ds` is how far the end lies in front of the plane and `dv` how much that distance changed
      // along the segment, both 16.16 after the shift.
      const int64_t ds = Dot(d, o.normal) >> 16;
      const int64_t dv = Dot(v, o.normal) >> 16;
      // A crossing needs the end behind the plane (ds < 0), the start in front (dv < ds) and an
      // approach of more than 64 units, about 1 mm. This also keeps the divisor away from zero and
      // t below 65536.
      if (!(dv < -64 && dv < ds && ds < 0)) return;
      // For a level plane at 0, an end at z = -0.25 m and v.z = -1 m: ds is -16384, dv is -65536
      // and t is 16384. Going back a quarter of v puts the point at z = 0.
      Store(hit, s, v, static_cast<int32_t>(ds * 65536 / dv), o.normalF, o.surface);
      return;
    }
    // Block: the face through which the segment enters.
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        const int32_t sc = Comp(s, axis), vc = Comp(v, axis);
        // Signed distance in front of the face and the change along -v.
        const int64_t ds = side ? static_cast<int64_t>(sc) - Comp(o.hi, axis)
                                : static_cast<int64_t>(Comp(o.lo, axis)) - sc;
        // The signs are turned so that both sides follow the plane's rule, negative meaning behind
        // the face. For a block from x = 0 to 1 m, an end at x = 0.25 m and v.x = 1 m, the low
        // face gives ds = -16384 and dv = -65536, hence t = 16384 and an entry at x = 0.
        const int64_t dv = side ? vc : -static_cast<int64_t>(vc);
        if (!(dv < -64 && dv < ds && ds < 0)) continue;
        const int32_t t = static_cast<int32_t>(ds * 65536 / dv);
        const FixedVec3 p = Along(s, v, t);
        bool inside = true;
        // The crossing must lie within the block on the other two axes, edges included. The face's
        // own axis is left out, because rounding in t can put the point a little off the face.
        for (int k = 0; k < 3; ++k) {
          if (k != axis && (Comp(p, k) < Comp(o.lo, k) || Comp(p, k) > Comp(o.hi, k))) inside = false;
        }
        if (!inside) continue;
        // The conditional expression below selects a component of n to assign to; the low side's
        // outward normal points along the negative axis.
        Vec3 n = {0, 0, 0};
        (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = side ? 1.0f : -1.0f;
        Store(hit, s, v, t, n, o.surface);
      }
    }
  }
  uint32_t SurfaceFlags(const void* s) override { return static_cast<const TestSurfaceRecord*>(s)->flags; }
  uint32_t SurfaceKind(const void* s) override { return static_cast<const TestSurfaceRecord*>(s)->kind; }
  RigidBody* ObjectBody(void* object) override { return static_cast<TestMovable*>(object)->body.get(); }
  // Sets the flag and counts the call, even when the object was already in the grid.
  void GridAddObject(void* object) override {
    static_cast<TestMovable*>(object)->inGrid = true;
    ++gridAdds;
  }
  void GridRemoveObject(void* object) override {
    static_cast<TestMovable*>(object)->inGrid = false;
    ++gridRemoves;
  }
  bool ObjectMoved(void* object) override { return static_cast<TestMovable*>(object)->moved; }
  void SetObjectMoved(void* object, bool moved) override { static_cast<TestMovable*>(object)->moved = moved; }
  bool ObjectParked(void* object) override { return static_cast<TestMovable*>(object)->parked; }
  void SetObjectParked(void* object, bool parked) override { static_cast<TestMovable*>(object)->parked = parked; }
  // Gives the original place, not where the body has been pushed to.
  void ObjectPlace(void* object, int32_t& x, int32_t& y) override {
    x = static_cast<TestMovable*>(object)->place.x;
    y = static_cast<TestMovable*>(object)->place.y;
  }
  // Restores the body at its place but leaves the grid, moved and parked flags alone. The old body
  // is destroyed, so its address must be fetched again through ObjectBody.
  void RebuildObjectBody(void* object) override {
    TestMovable* m = static_cast<TestMovable*>(object);
    m->Build();
    ++m->rebuilds;
  }
  // Counts movables that are out of the grid too; the index is the order in which they were added.
  int32_t SolidObjectCount() override { return static_cast<int32_t>(movables.size()); }
  void* SolidObject(int32_t i) override { return movables[static_cast<size_t>(i)].get(); }

 private:
  // Two 16.16 factors give a sum with 32 fraction bits, so the caller shifts right by 16 to get
  // back to 16.16. The products are 64-bit because 32 bits would overflow: 2 m times a unit
  // component is already 131072 * 65536.
  static int64_t Dot(const FixedVec3& a, const FixedVec3& b) {
    return static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y + static_cast<int64_t>(a.z) * b.z;
  }
  static int32_t Comp(const FixedVec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
  // Goes back from the end `s` by the share t of `v`: t = 0 is the end and 65536 the start.
  static FixedVec3 Along(const FixedVec3& s, const FixedVec3& v, int32_t t) {
    return {s.x - static_cast<int32_t>((static_cast<int64_t>(v.x) * t) >> 16),
            s.y - static_cast<int32_t>((static_cast<int64_t>(v.y) * t) >> 16),
            s.z - static_cast<int32_t>((static_cast<int64_t>(v.z) * t) >> 16)};
  }
  static void Store(ContactHit& hit, const FixedVec3& s, const FixedVec3& v, int32_t t, const Vec3& n,
                    const TestSurfaceRecord* surface) {
    // A larger t is nearer the start, so the surface met first wins; on a tie the earlier hit
    // stays.
    if (t <= hit.t) return;
    hit.t = t;
    hit.point = Along(s, v, t);
    hit.normal = n;
    hit.surface = surface;
    // Clears a body left from an earlier hit, since this one is on the world.
    hit.body = nullptr;
  }
};

// ---------------------------------------------------------------------------
// The race and the cars as the physics step sees them, each answer settable
// by a test; unset answers are those of a program without a race.
struct TestRace final : NullSession, NullCarSteps {
  std::function<int32_t()> participantCount;
  std::function<RigidBody*(int32_t)> participantCar;
  std::function<bool(int32_t*)> frameCounter;
  std::function<bool()> hotLapCheckOn;
  std::function<void(int32_t)> invalidateHotLap;
  std::function<bool()> layoutStartDefined;
  std::function<void(const FixedVec3&, float)> reportObjectHit;
  std::function<bool(RigidBody*)> carStaysResting;
  std::function<void(RigidBody*)> carWoken, carBeforeStep, carAfterStep, carRestingStep, carClearNearObjects;
  std::function<void(RigidBody*, void*)> carAddNearObject;

  // Assigning a new object drops every hook, along with whatever the lambdas captured from a test.
  void Reset() { *this = TestRace{}; }

  int32_t ParticipantCount() override { return participantCount ? participantCount() : 0; }
  RigidBody* ParticipantCar(int32_t slot) override { return participantCar ? participantCar(slot) : nullptr; }
  // Without a hook the counter is left unwritten, and false tells the caller so.
  bool FrameCounter(int32_t* counter) override { return frameCounter ? frameCounter(counter) : false; }
  bool HotLapCheckOn() override { return hotLapCheckOn ? hotLapCheckOn() : false; }
  void InvalidateHotLap(int32_t reason) override {
    if (invalidateHotLap) invalidateHotLap(reason);
  }
  bool LayoutStartDefined() override { return layoutStartDefined ? layoutStartDefined() : false; }
  void ReportObjectHit(const FixedVec3& point, float radius) override {
    if (reportObjectHit) reportObjectHit(point, radius);
  }

  bool CarStaysResting(RigidBody* car) override { return carStaysResting ? carStaysResting(car) : false; }
  void CarWoken(RigidBody* car) override { Call(carWoken, car); }
  void CarBeforeStep(RigidBody* car) override { Call(carBeforeStep, car); }
  void CarAfterStep(RigidBody* car) override { Call(carAfterStep, car); }
  void CarRestingStep(RigidBody* car) override { Call(carRestingStep, car); }
  void CarClearNearObjects(RigidBody* car) override { Call(carClearNearObjects, car); }
  void CarAddNearObject(RigidBody* car, void* object) override {
    if (carAddNearObject) carAddNearObject(car, object);
  }

 private:
  // Calling an empty std::function throws std::bad_function_call, so an unset hook is skipped
  // here.
  static void Call(const std::function<void(RigidBody*)>& f, RigidBody* car) {
    if (f) f(car);
  }
};
// Being inline, this is one object for all source files that include the header. Sim installs it
// as both providers and resets it at both ends of its life, so a test sets its hooks after it has
// made the Sim.
inline TestRace gTestRace;

// ---------------------------------------------------------------------------
// A small physics session: the test world (installed or not), the object
// list as gPhysicsList and the bodies it owns. The globals are put back when
// it goes.
class Sim {
 public:
  // Only one Sim may exist at a time, because it claims global pointers and its destructor clears
  // them. Without a world gBodyWorld is null, though the `world` member still exists.
  explicit Sim(bool withWorld = true) {
    gTestRace.Reset();
    Provider<SessionProvider>::Install(&gTestRace);
    Provider<CarStepProvider>::Install(&gTestRace);
    gBodyWorld = withWorld ? &world : nullptr;
    list.Clear();
    list.CollectCars();
    SetPhysicsList(&list);
  }
  // Runs before the members are destroyed, so the globals let go of the world and the list while
  // both are still alive.
  ~Sim() {
    gBodyWorld = nullptr;
    ClearPhysicsList();
    Provider<SessionProvider>::Install(nullptr);
    Provider<CarStepProvider>::Install(nullptr);
    gTestRace.Reset();
  }
  // The globals hold the addresses of this object's members, which a copy would not share.
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  // A box owned by the session; listed when it is awake.
  RigidBody& AddBox(const BoxParams& params, const FixedVec3& pos, const Mat3& R = Identity(),
                    const Vec3& velocity = {0, 0, 0}) {
    // Each body is allocated on its own, so the returned reference and the pointer in the list
    // stay valid when the vector grows.
    bodies.push_back(std::make_unique<RigidBody>());
    RigidBody& b = *bodies.back();
    MakeBox(b, params, pos, R);
    // Set after MakeBox, which resets the motion.
    b.velocity = velocity;
    if (b.awake) AddPhysicsObject(&list, &b);
    return b;
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) PhysicsWorldStep(&list, 2);
  }

  testsupport::RecordingReports reports;
  TestWorld world;
  ObjectList list;
  std::vector<std::unique_ptr<RigidBody>> bodies;
};

// ---------------------------------------------------------------------------
// The checksum of a body's state (every bit of the pose, the motion and the
// contact springs).
inline uint32_t AddFloat(uint32_t crc, float f) { return CrcAddF32(crc, f); }
inline uint32_t AddVec(uint32_t crc, const Vec3& v) { return AddFloat(AddFloat(AddFloat(crc, v.x), v.y), v.z); }
inline uint32_t AddFixed(uint32_t crc, const FixedVec3& v) {
  return CrcAddU32(CrcAddU32(CrcAddU32(crc, static_cast<uint32_t>(v.x)), static_cast<uint32_t>(v.y)),
                   static_cast<uint32_t>(v.z));
}
// Takes the running checksum and returns it extended, so several bodies can be chained by passing
// one result into the next call. The result depends on the order of the fields: moving, adding or
// dropping one changes every checksum a test compares with a stored number.
inline uint32_t BodyStateCrc(uint32_t crc, const RigidBody& b) {
  crc = CrcAddU8(crc, b.awake);
  crc = CrcAddU8(crc, b.touched);
  crc = AddFixed(crc, b.position);
  crc = AddFixed(crc, b.predictedPosition);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      crc = AddFloat(crc, b.orientation.m[i][j]);
      crc = AddFloat(crc, b.predictedOrientation.m[i][j]);
    }
  }
  crc = AddVec(crc, b.velocity);
  crc = AddVec(crc, b.angularMomentum);
  crc = AddVec(crc, b.displacement);
  crc = AddVec(crc, b.impulse);
  crc = AddVec(crc, b.angularImpulse);
  // The number of contacts is not added itself. Of a hit only its origin and t go in; its point,
  // normal and surface are left out.
  for (int i = 0; i < b.contactCount; ++i) {
    const ContactPoint& c = b.contacts[i];
    crc = AddVec(crc, c.force);
    crc = AddVec(crc, c.anchor);
    crc = AddFloat(crc, c.previousDepth);
    crc = CrcAddU8(crc, c.forceState);
    crc = CrcAddU8(crc, c.kind);
    crc = AddFixed(crc, c.hit.origin);
    crc = CrcAddU32(crc, static_cast<uint32_t>(c.hit.t));
  }
  return crc;
}

}  // namespace bodyfix
