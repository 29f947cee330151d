// The objects placed in a track world: the common base, the record header of
// the world file, the factory and each type's record reader. Drawing, the
// driving surfaces' geometry and the collision queries of the types come with
// the world's graphics and surfaces; here every record is read, checked and
// kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cubic.h"
#include "base/fixedmath.h"
#include "gfx/litmesh.h"
#include "vehicle/rigidbody.h"

struct DataFile;
struct FixedFrame;
struct FixedMat3;
struct SharedModelRecord;
struct WorldSurface;
struct WorldBumpMap;
struct Model;
struct Material;
class LightSet;

inline constexpr int32_t kMaxWorldObjects = 16384;
inline constexpr int32_t kMaxCurveCount = 64;
inline constexpr int32_t kMaxBandCount = 64;

// The record header, as the factory works it out from either form.
struct WorldObjectHeader {
  int32_t type = 0;
  uint8_t flags = 0;
  uint8_t poleRadius = 0;  // centimetres
  uint32_t configMask = 0xFFFFFFFFu;
  int32_t x = 0, y = 0;  // 16.16; absent for type 9
};

class WorldObject {
 public:
  explicit WorldObject(int32_t x = 0, int32_t y = 0) : x(x), y(y) {}
  virtual ~WorldObject() = default;
  virtual void Destroy() {}
  virtual int32_t Query(int32_t, int32_t, int32_t) { return 0; }
  // Reads the type's body; false with `error` set when the body is refused.
  virtual bool Read(DataFile& file, int32_t version, std::string* error) = 0;
  virtual int32_t TypeId() const = 0;
  // The placement as the editors and layouts move objects: the position
  // (16.16, z 0) and a heading word (a heading float's bits, or 0). The base
  // form answers (x, y, 0) with heading 0 and sets x and y only.
  virtual void GetPlacement(int32_t position[3], uint32_t* heading) const;
  virtual void SetPlacement(const int32_t position[3], uint32_t heading);
  virtual bool IsSolid() const { return false; }
  virtual bool HasSurface() const { return false; }
  // The height (16.16) a car's top must be above for the car to list the
  // object as near.
  virtual int32_t HeightValue() const { return 0; }
  // Bounds and derived values once every object is read (loader stage 10,
  // configuration changes).
  virtual void Prepare() {}

  // grid and surfaces: read by the object grid and the bodies.
  // Searches the segment from p - v to p (16.16) and replaces the hit only
  // with a crossing of larger fraction; the last three are the wheels' bump
  // state (null for bodies and probes). 1 when something was hit.
  virtual int32_t Intersect(const FixedVec3& p, const FixedVec3& v, ContactHit& hit, uint32_t* surfaceWord,
                            int32_t* weight, int32_t* bump) {
    (void)p, (void)v, (void)hit, (void)surfaceWord, (void)weight, (void)bump;
    return 0;
  }

  // World drawing (read by the track world's drawing, its vertex buffers and
  // the mesh stage). Draws the object for the current view.
  virtual void Draw() {}
  // Builds a level: mode 0 the drawn level (the object's own render
  // object); the curved surfaces use modes 3 and 4 for their bounds.
  virtual void BuildLod(int32_t level, int32_t mode) { (void)level, (void)mode; }

  // Whether the object exists for the active configuration bit.
  bool ActiveFor(uint32_t bit) const { return (configMask & bit) != 0; }

  // Bounds of a point object: the placement itself, radius 0, centre on the
  // ground at the placement.
  void BoundAtPlacement() {
    minX = maxX = x;
    minY = maxY = y;
    radius = 0;
    centre[0] = x;
    centre[1] = y;
    centre[2] = 0;
  }

  int32_t x, y;
  int32_t centre[3] = {0, 0, 0};
  int32_t radius = 0;
  uint8_t stateFlags = 0;
  uint8_t poleRadius = 0;
  uint8_t noNear = 0;  // not 0: kept off the cars' near-object lists
  uint8_t spare = 0;
  uint32_t configMask = 0xFFFFFFFFu;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// The placement form of the types with a heading field: (x, y, 0) and the
// field's bits; setting takes x, y and the field.
void GetPlacementWithHeading(const WorldObject& object, float headingField, int32_t position[3], uint32_t* heading);
void SetPlacementWithHeading(WorldObject& object, float* headingField, const int32_t position[3], uint32_t heading);

// World drawing: the object's bounding-sphere centre in view space (16.16)
// and its distance from the eye, for the view test of its draw.
int64_t ViewSpaceCentre(const WorldObject& object, FixedVec3& out);
// Radians to a 16-bit angle (65536 a turn): times 10430, truncated toward
// zero; 0 for a value that is not finite or far out of range.
uint32_t RadiansToAngle16(float radians);

// A surface record's texture orientation (its low two bits: none, a
// quarter turn, a half turn, three quarters) applied to (u, v), as the
// strips and the banners place their textures.
void OrientTexture(uint32_t orientation, float u, float v, float out[2]);

// Pre-computed vertex lighting of one level: arrays B and C are kept for
// level 0 only.
struct LevelLighting {
  std::vector<uint32_t> b, a, c;
  uint32_t wordC = 0;
};

// One environment's lighting of a model object. Flags: bit 0 the file held
// the level blocks, bit 1 the levels are kept.
struct EnvironmentLighting {
  float value = 0;
  uint32_t flags = 0;
  std::unique_ptr<LevelLighting[]> levels;  // four, or none
};

// A level of detail: the world vertex-buffer model and group it was merged
// into (-1: drawn from the object's own render object), its far distance
// (16.16) and, for shape models, the segment count and flag word.
struct ModelLevel {
  int32_t worldModel = -1, group = 0, farDistance = 0;
  uint16_t segments = 0, flagWord = 0;
};

// What placed meshes and curved surfaces share: levels of detail and the
// per-environment lighting.
class ModelObject : public WorldObject {
 public:
  // Allocates one lighting record per environment of the current world
  // unless the loader is reading objects (it allocates them itself).
  ModelObject(int32_t x, int32_t y);
  void Destroy() override;
  // The environment count's records, zeroed.
  void AllocateLighting(size_t environments);
  // One environment's lighting record from the world or light file; false
  // with `error` set when a count runs past the end.
  bool ReadLighting(DataFile& file, int32_t version, size_t environment, std::string* error);
  // The level-lighting record of an environment, or null when the object has
  // none or the record lacks bit 0 or bit 1.
  const LevelLighting* CurrentLighting(size_t environment, int32_t level) const;
  void FreeLighting(size_t environment);

  uint8_t moved = 0, parked = 0, transparency = 0, secondMaterial = 0;
  std::vector<EnvironmentLighting> lighting;
  uint8_t levelCount = 0, distanceLevels = 0;
  ModelLevel levels[4];
  uint32_t lightMask = 0;

  // World drawing: the own render object and its distance limits (read by
  // the world's drawing, its vertex buffers and the mesh stage).
  void Draw() override;
  // distance: 16.16 metres beyond the bounding sphere; immediate: a
  // world-model group is drawn at once (the alpha pass).
  void DrawLevel(int32_t distance, bool immediate, LightSet* lights, int32_t visibility);
  // Copies the built level's parts whose material the model knows into a
  // new group of world model `modelIndex` (corners 0, 2, 1).
  void MergeLevelIntoModel(Model& model, int32_t modelIndex, int32_t level);
  void ReleaseRenderObject();
  // The built level as a lit mesh (the kind the vertex buffers take), or null.
  LitMeshObject* LitLevel() const;
  // Far limit round(1.05 x the level's far distance); near 0 for level 0,
  // else round(0.95 x the previous level's).
  void SetRenderLimits(int32_t level);
  std::unique_ptr<RenderObject> renderObject;
  int32_t renderNear = 0, renderFar = -1;  // 16.16; far -1: none
};

// Type 4: a placed mesh.
class MeshObject : public ModelObject {
 public:
  MeshObject(int32_t x = 0, int32_t y = 0) : ModelObject(x, y) {}
  ~MeshObject() override;
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 4; }
  // The heading float's bits; setting also drops the render object.
  void GetPlacement(int32_t position[3], uint32_t* heading) const override;
  void SetPlacement(const int32_t position[3], uint32_t heading) override;
  bool IsSolid() const override { return true; }
  void Destroy() override;
  float heading = 0, pitch = 0, roll = 0, height = 0;
  uint32_t flags = 8;
  int16_t modelIndex = -1;
  uint8_t placeNumber = 0, controlWidth = 0;

  // Placement, levels and bodies (read by the loader, the object grid, the
  // physics step and the layouts).
  // The shared model the object names in the current world, or null.
  const SharedModelRecord* Model() const;
  // Bounds, centre and levels of detail from the named model.
  void Prepare() override;
  // Position (x, y, round(height x 65536)); orientation RotationZ(heading)
  // RotationX(pitch) RotationY(roll) from 16-bit angles (radians x 10430,
  // truncated) with every entry times `scale`, rounded. `unscaled`, when
  // given, receives the rotation alone.
  void PlacementFrame(float scale, FixedFrame* out, FixedMat3* unscaled) const;
  // The rotation of a placement alone: RotationZ(heading) RotationX(pitch)
  // RotationY(roll) from the 16-bit angles.
  static void PlacementRotation(float heading, float pitch, float roll, FixedMat3& out);
  // A body for a movable model: kind 0 by the mesh's hull, kind 1 by the
  // shape. When the builder leaves it without triangles the model's name and
  // the reason are shown as one message line and the object gets no body.
  void CreateBody(const std::vector<SharedModelRecord>& models);
  void CreateBody();  // with the current world's models
  void ReleaseBody();
  std::unique_ptr<RigidBody> body;

  // World drawing (read by the world's drawing and its vertex buffers).
  bool IsStartLight() const { return (flags & 0x20) != 0; }
  void BuildLod(int32_t level, int32_t mode) override;
  // Releases the render object when the object names a model.
  void DropRenderObject();
  // The shared model's render mesh at the body's pose.
  void DrawBody();
};

// Type 7: a speed-limit or path zone.
class SpeedLimitZone : public WorldObject {
 public:
  using WorldObject::WorldObject;
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 7; }
  void GetPlacement(int32_t position[3], uint32_t* heading) const override;
  void SetPlacement(const int32_t position[3], uint32_t heading) override;
  uint32_t flags = 0;
  uint8_t speedLimit = 0;
  float heading = 0, halfWidth = 0, halfLength = 0;
  int32_t pathPoint[3] = {0, 0, 0};
  float pathValue = 0;

  // Derived by Prepare (read by the zone tests of the start objects).
  void Prepare() override;
  // Whether the point (16.16) lies strictly inside the rectangle.
  bool Holds(int32_t px, int32_t py) const;
  float sinHeading = 0, cosHeading = 1, extentSq = 0;
  // Set when the start objects register the zone as a path zone (read by
  // the world's drawing): the lateral slot 0..7 across its node and the
  // follower's second visibility array there (16,384 bytes).
  int32_t lateralSlot = 0;
  std::unique_ptr<uint8_t[]> visibility;
};

struct StripPointRecord {
  int32_t height = 0, along = 0;
  float slope = 0, planAngle = 0;
  uint8_t id = 0, bytes[3] = {0, 0, 0};
};

// Type 8: a profile strip.
class StripObject : public WorldObject {
 public:
  using WorldObject::WorldObject;
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 8; }
  void GetPlacement(int32_t position[3], uint32_t* heading) const override;
  void SetPlacement(const int32_t position[3], uint32_t heading) override;
  uint8_t flags = 0;
  uint16_t surfaceIndex = 0;
  float heading = 0;
  uint8_t joinId[2] = {0, 0};
  uint16_t sourceObject[2] = {0, 0};
  std::vector<StripPointRecord> points;
  std::vector<uint8_t> triangles;  // three point indices and a flag byte each

  // grid and surfaces: read by the curved surfaces that use the strip as an
  // edge. `direction` 1 counts the points forwards, any other value from the
  // far end (along and slope then negated).
  bool IsJoined() const { return (flags & 1) != 0; }
  void Prepare() override;
  int32_t PointCount() const { return static_cast<int32_t>(points.size()); }
  int32_t PointHeight(uint32_t direction, int32_t i) const;
  int32_t PointAlong(uint32_t direction, int32_t i) const;
  float PointSlope(uint32_t direction, int32_t i) const;
  float PointAngle(uint32_t direction, int32_t i) const;
  uint8_t PointId(uint32_t direction, int32_t i) const;
  // The point's world position (16.16); a joined strip answers from its
  // source strips' points.
  void PointWorld(uint32_t direction, int32_t i, FixedVec3& out) const;
  // The source strips of a joined strip, linked after all objects are read.
  const StripObject* source[2] = {nullptr, nullptr};

  // World drawing: the triangles that face the view, lit against the sun
  // with the surface's colour (textured: its material and coordinates).
  void Draw() override;
};

struct CurveRecord {
  uint8_t kind = 0, flags = 0, point0 = 0, point1 = 0;
  float slopeOffset0 = 0, angleOffset0 = 0, slopeOffset1 = 0, angleOffset1 = 0;
  // grid and surfaces: derived by the curve's Prepare; the along parameter t
  // and the height (both 16.16) as cubics of the across parameter s.
  CubicSegment plan{0, 0, 0, 0}, height{0, 0, 0, 0};
};
struct BandRecord {
  uint16_t surfaceIndex = 0, solid = 0, third = 0;
  uint8_t first = 0, second = 0;
};
// Three u16 and the two index bytes; when the bytes are equal two u32 follow
// whose low bytes replace them. False when the record runs past the end.
bool ReadBandRecord(DataFile& file, BandRecord* out);
void WriteBandRecord(DataFile& file, const BandRecord& band);

// Type 9: a curved driving surface between two strips.
class CurveObject : public ModelObject {
 public:
  CurveObject() : ModelObject(0, 0) {}
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 9; }
  bool IsSolid() const override { return true; }
  bool HasSurface() const override { return (flags & 1) != 0; }
  int32_t HeightValue() const override { return lowestZ; }
  uint16_t flags = 0;
  uint16_t edgeDirection[2] = {0, 0}, edgeObject[2] = {0, 0};
  uint8_t checkpoint = 0;
  uint32_t checkpointMask = 0xFFFFFFFFu;
  std::vector<CurveRecord> curves;
  std::vector<BandRecord> bands;
  float segmentLength = 0, textureLength = 0;

  // grid and surfaces: derived by Prepare, read by Query, Intersect, the
  // object grid and the checkpoint count.
  void Prepare() override;
  int32_t Query(int32_t x, int32_t y, int32_t margin) override;
  int32_t Intersect(const FixedVec3& p, const FixedVec3& v, ContactHit& hit, uint32_t* surfaceWord, int32_t* weight,
                    int32_t* bump) override;
  // Mode 3: the bounds of the surface points; mode 4: the radius about the
  // centre. (Mode 0, the drawn object, comes with the world's drawing.)
  void BuildLod(int32_t level, int32_t mode) override;
  // Mode 0: the drawn level through the profile mesh builder (world drawing).
  void BuildDrawnLevel(int32_t level);
  // The surface points of one row (0 on edge 0 .. segments on edge 1), one
  // per cross-section.
  void RowPoints(int32_t row, int32_t segments, std::vector<FixedVec3>& out) const;
  int32_t lowestZ = 0, highestZ = 0;  // 16.16
  FixedVec3 cornerA{0, 0, 0}, cornerB{0, 0, 0};
  FixedVec3 dir0{0, 0, 0}, dir1Reversed{0, 0, 0};
  FixedVec3 span0{0, 0, 0}, span1{0, 0, 0};
  int32_t averageWidth = 0;
  // Linked after all objects are read: the two edges, the world's surface
  // records and its bump map.
  StripObject* edge[2] = {nullptr, nullptr};
  const std::vector<WorldSurface>* surfaceTable = nullptr;
  const WorldBumpMap* bumpMap = nullptr;
};

// The world's bump map (signed texels -32..32) and its (1 - cos) x 32 table.
struct WorldBumpMap {
  int8_t texels[256 * 256] = {};
  int8_t table[256] = {};
};

// The configuration bits for which curve hits report their checkpoint number;
// 0 except while the path searches its checkpoint nodes.
extern uint32_t gCheckpointQueryMask;

// ((p.y - a.y) d.x) >> 16 - ((p.x - a.x) d.y) >> 16 with 64-bit products:
// positive on the left of the direction.
int32_t SideOfLine(int32_t px, int32_t py, const FixedVec3& a, const FixedVec3& d);

// Type 10: a track camera point.
class TrackCameraObject : public WorldObject {
 public:
  using WorldObject::WorldObject;
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 10; }
  void GetPlacement(int32_t position[3], uint32_t* heading) const override;
  void SetPlacement(const int32_t position[3], uint32_t heading) override;
  bool IsFixed() const { return flags & 1; }
  bool HasConstantZoom() const { return flags & 2; }
  bool ZoomsByDistance() const { return flags & 4; }
  uint32_t flags = 0;
  float height = 0, heading = 0, pitch = 0, zoom = 1.0f;
  float farDistance = 100.0f, nearZoom = 1.0f, nearDistance = 10.0f;
};

// Type 15: the start grid.
class StartGridObject : public WorldObject {
 public:
  using WorldObject::WorldObject;
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 15; }
  void GetPlacement(int32_t position[3], uint32_t* heading) const override;
  void SetPlacement(const int32_t position[3], uint32_t heading) override;
  uint32_t flags = 0;
  uint8_t columns = 0, rows = 0, bendRow = 0;
  float heading = 0, width = 0, rowSpacing = 0, stagger = 0;
  int32_t bendEnd[2] = {0, 0};
  float bendHeading = 0;

  // Derived by Prepare (read by the start positions).
  void Prepare() override;
  // Position (16.16, z 0) and heading of start place n.
  void GetPlace(int32_t n, int32_t position[3], float* placeHeading) const;
  int32_t curve[2][4] = {};  // x and y: a s^3 + b s^2 + c s + d, 16.16
  int32_t forward[3] = {0, 0, 0};
  int32_t bendStart[2] = {0, 0};
  int32_t curveLength = 0;  // 16.16
};

// Reads a record header of the given file version; false with `error` set
// for a type without a record form (12, or outside 4..15) or a short file.
bool ReadWorldObjectHeader(DataFile& file, int32_t version, WorldObjectHeader* out, std::string* error);

// Reads one whole record: the header, then the type's body. Null with
// `error` set when the record is refused.
std::unique_ptr<WorldObject> CreateWorldObject(DataFile& file, int32_t version, std::string* error);

// Writes the object as one record of the given file version (251, or 249 and
// 250 in their older form): the header, then the type's body.
void WriteWorldObject(DataFile& file, int32_t version, const WorldObject& object);
