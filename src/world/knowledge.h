// What a computer driver knows of one track configuration with one car: the
// racing line as a chain of segments over the track path's nodes, the setup
// it was made with and what the car achieved with it.
//
// Knowledge file "data\knw\<track code>_<car code>.knw": magic "VTLKNW",
// version 5 (the only version read), then, little-endian:
//   rearWing u8, frontWing u8, setupByte2 u8, setupByte3 u8,
//   finalDrive u16, setupWord i16,
//   fuelPerLap f32 (litres), topSpeed f32 (m/s), lapTime f32 (s),
//   tankCapacity f32 (litres),
//   nodeCount i16 (the path's node count), segmentCount i16,
//   segmentCount records of 24 bytes:
//     kind i16, spare i16, startScale i8, endScale i8, spare 2 x u8,
//     firstNode u32, lastNode u32, angle f32 (radians), offset f32 (metres).
// The program only reads these files; the content kit writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cubic.h"

class Car;
struct CarSetup;
struct DataFile;
struct TrackPath;

inline constexpr int32_t kKnowledgeFileVersion = 5;
inline constexpr int32_t kKnowledgeSegmentBytes = 24;
inline constexpr int32_t kKnowledgeHeaderBytes = 28;  // after the 8-byte file header

// One node of a racing line: where the line runs at a path node, how it
// curves, climbs and banks, what grip it offers and how fast the car can take
// it. Axles are numbered 0 rear, 1 front.
struct AiNode {
  float offset = 0;         // from the path centre, metres, positive to the right
  float speed = 0;          // target speed, m/s
  float curvature = 0;      // 1/m, positive when the line turns left
  float vertCurvature = 0;  // 1/m, positive in a dip, negative on a crest
  float rearGrip = 0;       // friction coefficient per unit normal acceleration
  float frontGrip = 0;
  float sideSlope = 0;      // minus the normal's component along the right-hand lateral
  float longSlope = 0;      // along the line, positive uphill
  float bankFactor = 0;
  float distance = 0;       // horizontal distance to the next node, metres
  uint8_t leftSurface = 0, rightSurface = 0;  // surface kinds 0..11 at the line's edges
  uint8_t surface = 0;       // the kind on the outside of the turn
  uint8_t surfaceClass = 0;  // 0 hard, 1 loose
  uint8_t brakeLevel = 0;    // 0..255
  uint8_t throttleLevel = 0; // 0..255 (display profile only)
  int32_t x = 0, y = 0, z = 0;  // the line point, 16.16 metres
  float direction[3] = {0, 0, 0};  // unit, horizontal
  float normal[3] = {0, 0, 0};     // unit surface normal, up
};

// One segment of a racing line between two path nodes: its end point's
// heading and offset as the file gives them, and the two integer cubics (x
// and y, 16.16, Hermite form) of the line between firstNode and lastNode.
// The path is closed: node indices wrap.
struct KnowledgeSegment {
  uint16_t kind = 0;       // kept as read, not interpreted
  uint8_t unclamped = 0;   // 1: end points at the plain offsets (lines the program builds itself)
  uint32_t firstNode = 0;  // where the segment starts
  uint32_t lastNode = 0;   // where it ends (the control point)
  float angle = 0;         // heading at lastNode against the path direction, radians
  float offset = 0;        // lateral offset at lastNode, metres, positive to the right
  int8_t startScale = 0;   // tangent factor (v + 100) x 0.01 at the start
  int8_t endScale = 0;     // and at the end
  CubicSegment xCurve = {0, 0, 0, 0};
  CubicSegment yCurve = {0, 0, 0, 0};

  // One 24-byte file record (the caller has checked the bytes are there);
  // false when a float is not finite.
  bool Read(DataFile& file);

  // (lastNode - firstNode + N) mod N for the path's N nodes; 0 for an empty
  // path or a node index outside it.
  int32_t NodeSpan(const TrackPath& path) const;
  static int32_t NodeSpan(uint32_t first, uint32_t last, int32_t nodeCount);

  // Stores first and last and builds both curves: from the point at the
  // first node's startOffset to the point at the last node's endOffset (kept
  // inside the road edges by 1 m + margin unless `unclamped`), with tangents
  // of the node directions (the points' when given, indexed by node) x span
  // x tangent scale x the distance to the neighbouring path node. False,
  // with nothing built, for a node outside the path.
  bool Build(const TrackPath& path, const AiNode* points, uint32_t first, uint32_t last, float startOffset,
             float endOffset, float margin);
  // The curve's value at the k-th node after the first (0 < k < span).
  void PointAt(int32_t k, int32_t span, int32_t* px, int32_t* py) const;
  // The curve's positions (z 0) into the span - 1 records after `points`
  // (consecutive, not wrapping with the node index).
  void FillPoints(const TrackPath& path, AiNode* points) const;
  // The curve's lateral offsets at the intermediate nodes into the records of
  // those nodes (`points` indexed by node, wrapping round the path).
  void FillFloatPoints(const TrackPath& path, AiNode* points) const;
  // 1 when the curve between its end nodes leaves the drivable road for a
  // car of half width w: a probe at +-(w + 0.9) m finds grass, gravel, sand
  // or no surface record (kinds 2, 3, 4, 5, 8, 11, 13), the band leaves the
  // outer limits, the band leaves and rejoins the road edges twice, or the
  // curve crosses the other line whose offsets `points` holds (indexed by
  // node). Probes the current track world (none: no probe hits).
  int32_t LeavesRoad(const TrackPath& path, const AiNode* points, float halfWidth) const;
};

// The in-memory holder of a knowledge file and of the racing line built from
// it. The holder owns the node and segment arrays. The racing line itself
// (building the nodes, the car model, the speed profile) is world/racingline.h.
struct AiKnowledge {
  // Set by the user before the car model is computed (not owned, except
  // through FreeCar).
  Car* car = nullptr;
  // The car model (ComputeCarModel).
  float brakeDecel = 0, rearAero = 0, frontAero = 0, rearTrack = 0, frontTrack = 0;
  // The file's header fields.
  uint8_t rearWing = 0, frontWing = 0, setupByte2 = 0, setupByte3 = 0;
  uint16_t finalDrive = 0;
  int16_t setupWord = 0;
  float fuelPerLap = 0, topSpeed = 0, lapTime = 0, tankCapacity = 0;
  uint32_t nodeCount = 0;             // the path node count the line was made for
  std::vector<AiNode> nodes;          // nodeCount records once the line is built
  std::vector<KnowledgeSegment> segments;

  AiKnowledge() = default;
  ~AiKnowledge();
  AiKnowledge(const AiKnowledge&) = default;
  AiKnowledge& operator=(const AiKnowledge&) = default;
  AiKnowledge(AiKnowledge&&) = default;
  AiKnowledge& operator=(AiKnowledge&&) = default;

  uint32_t SegmentCount() const { return static_cast<uint32_t>(segments.size()); }

  // Reads a knowledge file for a path of pathNodeCount nodes into the
  // (cleared) holder: 1 on success. A missing file: 0, silently (a car
  // need not have one). Every other refusal gives 0 and a deb.log line
  // naming the file and the reason: another magic or a header cut short, a
  // version other than 5, a segment count below 0 or beyond the bytes, a
  // node index outside the path, a float that is not finite; a node count
  // other than the path's is also shown as the message line "Wrong number
  // of nodes". Nothing is
  // allocated before the counts are checked; a refusal leaves the holder
  // cleared.
  int32_t Load(const char* fileName, int32_t pathNodeCount);
  // The body of an open knowledge file: 1, or 0 with `why` set (the node
  // count's refusal is "Wrong number of nodes").
  int32_t Read(DataFile& file, int32_t version, int32_t pathNodeCount, const char** why = nullptr);
  // Frees both arrays and zeroes every field (the car pointer too).
  void Clear();
  // Destroys the car the holder points to and clears the pointer.
  void FreeCar();
  // rearWing, frontWing and finalDrive into / compared with a car setup.
  void CopySetupIdentity(CarSetup* setup) const;
  int32_t MatchesSetup(const CarSetup* setup) const;
  // The last segment whose node span holds the node ((node - first + N) mod
  // N < span); 0 when none does or there are no segments. An int: a file may
  // hold more segments than a byte counts.
  int32_t FindSegment(int32_t node) const;
};

// "data\knw\<track code>_<car code>.knw" into out (size bytes).
void FormatKnowledgeFileName(char* out, size_t size, const char* trackCode, const char* carCode);
// The same with the current track's code (the world provider's).
void MakeKnowledgeFileName(char* out, size_t size, const char* carCode);
// The same for a car's full name: 1, or "Could not open file :" with the
// name as a message line and 0 when no car has that name.
int32_t MakeKnowledgeFileNameByName(char* out, size_t size, const char* carName);
