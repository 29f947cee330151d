// The small records of a car definition: frame points (parts), the links
// (tubes and rods) between them, the mass elements from which mass, centre
// of mass and inertia are summed, and the wheel mesh table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/containers.h"
#include "base/colourcode.h"

struct DataFile;

// A frame point: 20 bytes in the file (i32 x, y, z; f32; u16; u8; u8).
struct CarPartRecord {
  int32_t x = 0, y = 0, z = 0;  // position in the car frame, 16.16
  float value = 0.0f;           // largest drawing radius of the links ending here
  uint16_t flags = 0;           // bit 0: a link with flag bit 0 ends here
  uint8_t kind = 0;             // 1..3: one of an axle's mount points
  uint8_t extra = 0;            // read and kept

  void Read(DataFile& file);
};

inline constexpr uint32_t kLinkEndPoints = 1u << 0;
inline constexpr uint32_t kLinkRadiusOnly = 1u << 1;  // the file's value is the drawing radius; no mass

// A link between two parts (12 bytes in the file: i16 A, i16 B, f32 value,
// u32 flags). Equal indices link a point to its mirror image; -1..-6 name
// attachment points outside the part list.
struct CarLinkRecord {
  int16_t partA = 0, partB = 0;
  float massPerMetre = 0.0f;  // kg/m
  float drawRadius = 0.0f;    // m
  float mass = 0.0f;          // kg, filled by the mass computation
  uint32_t flags = 0;

  static constexpr float kMinMassPerMetre = 0.5f;
  static constexpr float kMaxMassPerMetre = 40.0f;

  void Read(DataFile& file);
  // Limited to [0.5, 40]; a value that is not at least 0.5 (NaN too) is 0.5.
  void SetMassPerMetre(float value);
};

// A 4-byte display colour, as kept in the colour records the mass elements
// are shown in.
struct ColourRecord {
  uint8_t rgba[4] = {};
};

struct MassElement {
  float mass = 0.0f;                  // kg
  float position[3] = {};             // centre in the car frame, m
  float size[3] = {};                 // half extents, m
  uint8_t colour[4] = {};             // the colour the element is drawn in

  void Init(float m, const float pos[3], const float halfSize[3], const ColourRecord& colourRecord);
};

// The table the tyre-shape build uses: the pairs, the colour codes of the
// wheel mesh and records of four words.
struct WheelMeshData : FloatPairTable {
  std::vector<std::array<uint32_t, 4>> records;  // read from four u16 each
  ColourCodeTable colourCodes;

  WheelMeshData() = default;
  void Init();
  // The pairs, the colour-code table, u32 record count and the records.
  // False, with nothing kept, when a count promises more than the data holds.
  bool Read(DataFile& file);
  void Free() override;
  uint32_t RecordCount() const { return static_cast<uint32_t>(records.size()); }
};
