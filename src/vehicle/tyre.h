// The tyre of one axle: the suspension and tyre dimensions of the car
// definition, the values the car set-up derives from them, and the tyre's
// cross-section (a closed outline of tyre and rim in the plane of the wheel,
// from which the wheel is drawn). With it the three fixed tables: the tyre
// types, the surface kinds and the grip of each tyre type on each surface.
#pragma once

#include <cstdint>

#include "base/grip.h"
#include "base/texts.h"

struct DataFile;
struct DrawNode;
struct WheelMeshData;
struct CarWheel;

inline constexpr int kTyreTypeCount = 8;
inline constexpr int kSurfaceKindCount = 17;
inline constexpr uint32_t kNoSurfaceKind = 13;  // where a wheel finds no surface record
inline constexpr int kTyreSegments = 16;

// A surface kind as an index of the surface tables (anything above 16 is
// taken as the kind of no surface).
inline uint32_t SurfaceIndex(uint32_t kind) { return kind < kSurfaceKindCount ? kind : kNoSurfaceKind; }
inline uint32_t TyreTypeIndex(uint32_t type) { return type < kTyreTypeCount ? type : kTyreTypeCount - 1; }

// ---------------------------------------------------------------------------
// Tables

struct TyreTypeRow {
  float stiffnessFactor;
  float optimumCelsius;
  float heatFactor;
  float wearRate;  // m of tread per J of sliding work
};
struct TyreTypeTable {
  TextId names[kTyreTypeCount];  // the translated names ("SLICK_R1" ...)
  TyreTypeRow rows[kTyreTypeCount];
};
extern const TyreTypeTable gTyreTypeTable;
inline const TyreTypeRow& TyreTypeOf(uint32_t type) { return gTyreTypeTable.rows[TyreTypeIndex(type)]; }

// One surface kind: 12 bytes in the state check (two f32, four u8).
struct SurfaceRow {
  float factorA;     // read by no rule; kept for the state check
  float softGround;  // resistance of soft ground
  uint8_t loose;     // loose material: the second curve row and the dirt rules
  uint8_t level;     // read by no rule; kept for the state check
  uint8_t road;      // skid marks are laid, the path counts it as track
  uint8_t dirtPercent;
};
inline constexpr int kSurfaceRowBytes = 12;
extern const SurfaceRow gSurfaceTable[kSurfaceKindCount];
inline const SurfaceRow& SurfaceOf(uint32_t kind) { return gSurfaceTable[SurfaceIndex(kind)]; }
// The table as the state check reads it: 17 rows of 12 bytes, each field
// little-endian in row order.
void SurfaceTableBytes(uint8_t out[kSurfaceKindCount * kSurfaceRowBytes]);

// Grip of each tyre type (row) on each surface kind (column).
extern float gGripTable[kTyreTypeCount][kSurfaceKindCount];
void InitGripTable();  // start-up
inline float GripOf(uint32_t tyreType, uint32_t kind) { return gGripTable[TyreTypeIndex(tyreType)][SurfaceIndex(kind)]; }

// A grip curve at x: linear from 0 below the first sample, the last sample
// beyond the end, linear between samples.
float GripCurveAt(const GripCurveTable& curve, float x);
// The same at u = x over the curve's sample step.
float GripCurveInSteps(const GripCurveTable& curve, float u);

// ---------------------------------------------------------------------------
// The cross-section

inline constexpr int kTyreMaxPoints = 64;
inline constexpr int kTyreMaxEdges = 32;

// Point kinds.
inline constexpr uint8_t kTyrePointRim = 0;
inline constexpr uint8_t kTyrePointBead = 1;
inline constexpr uint8_t kTyrePointSidewall = 2;
inline constexpr uint8_t kTyrePointTread = 3;

struct TyrePoint {
  float x = 0.0f;  // lateral, positive towards side +1
  float y = 0.0f;  // radial distance from the axis
  float nx = 0.0f, ny = 0.0f;
  float v = 0.0f;  // texture v
  uint32_t colour = 0;
  uint8_t kind = 0;
  uint8_t spare = 0;
  uint8_t neighbours[2] = {};
  float factor = 1.0f;
};

struct TyreEdge {
  int32_t a = 0, b = 0;
  float nx = 0.0f, ny = 0.0f;  // outward normal
  float offset = 0.0f;         // line offset c
  float slope = 0.0f;
};

// Profile kinds and rim kinds.
inline constexpr uint32_t kProfileFlat = 0;
inline constexpr uint32_t kProfileRound = 1;
inline constexpr uint32_t kRimMesh = 1;
inline constexpr uint32_t kRimPlain = 2;

struct TyreShape {
  uint8_t axlePresent = 0;
  uint8_t lockedAxle = 0;  // the wheels turn together
  CarWheel* leftWheel = nullptr;   // side -1 or 0
  CarWheel* rightWheel = nullptr;  // side +1

  // From the car definition.
  float treadWidth = 0.0f;
  float aspectRatio = 0.0f;  // sidewall height / width
  float rimRadius = 0.0f;
  float rimWidth = 0.0f;
  uint32_t suspensionType = 0;  // 0..5
  float axleTravel = 0.0f;
  float casterAngle = 0.0f;
  float steeringInclination = 0.0f;
  float camberBase = 0.0f;
  float hubOffset = 0.0f;
  float trackWidth = 0.0f;
  float arm1Length = 0.0f;
  float arm2Length = 0.0f;
  float uprightHalfLength = 0.0f;

  uint32_t tyreType = 0;     // 0..7, from the setup
  float brakeTorque = 0.0f;  // N m per wheel
  int32_t mountPoints[3][3] = {};  // 16.16, car frame, as for side +1

  // Made by Build.
  uint32_t profileKind = kProfileFlat;
  uint32_t rimKind = kRimPlain;
  float radius = 0.0f;
  float profileRadius = 0.0f;
  float innerWidth = 0.0f;
  int32_t boundingRadius = 0;  // 16.16
  int32_t detailDistance = 0;

  // Set by the car set-up.
  float rimVolume = 0.0f;    // m^3
  float airVolume = 0.0f;    // m^3
  float zoneArea = 0.0f;     // per segment and zone, m^2
  float carcassArea = 0.0f;  // per segment and half, m^2

  // Made by Build.
  float stiffnessPerPressure = 0.0f;
  float contactFactor = 0.0f;  // contact area per metre of radial deflection
  float treadDamping = 0.0f;   // N s/m

  DrawNode* wheelMesh = nullptr;  // owned; made by the car's wheel-mesh build

  uint32_t pointCount = 0;
  uint32_t edgeCount = 0;
  TyrePoint points[kTyreMaxPoints];
  TyreEdge edges[kTyreMaxEdges];

  TyreShape() = default;
  ~TyreShape() { Free(); }
  TyreShape(const TyreShape&) = delete;
  TyreShape& operator=(const TyreShape&) = delete;

  // Sixteen 32-bit values (two of them discarded); the wheel mesh link is
  // cleared (not freed). The version is not used.
  void Read(DataFile& file, int32_t version);
  // The cross-section and the values derived from the dimensions and the
  // tyre type. A rim outline that does not fit the profile's slots gives the
  // plain rim.
  void Build(float hub, int32_t colourRow, const WheelMeshData& meshData, uint32_t rim, bool roundProfile,
             bool class10);
  // Destroys a cached wheel mesh.
  void Free();

  // Sizes every formula of the tyre model uses.
  float NewTreadDepth() const { return 0.03f * radius; }
  float MinTreadDepth() const { return 0.3f * NewTreadDepth(); }
};
