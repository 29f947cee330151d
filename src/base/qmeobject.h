// Object meshes: the node tree of car bodies, wheels, the helmet, driver
// figures and placed track objects, stored once for one side with parts
// marked to exist mirrored in x.
//
// File form ("QMEOBJ", version <= 251, little-endian after the header), one
// node: label[16], flags, kind, lodCount, groupCount (i16 each), lodCount x
// u32 LOD distance, pointCount, triangleCount, childCount, hidden (i16 each),
// angles 1..3 and spare (4 x i16), position (3 x i32), the colour-code table,
// points (u8 flags, u8 bone, 2 skipped, 3 x i32), triangles (12 bytes), the
// group block (groupCount x 4 bytes, absent with flags bit 6), u32
// materialCount and 20-byte materials, u32 surfaceCount and 24-byte
// surfaces, u32 mappingCount and 44-byte mappings, the 256-byte name (root
// only, version 249 on), then the children in the same layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixedmath.h"
#include "base/colourcode.h"

struct DataFile;
struct Material;
struct RenderMesh;
struct ScreenBase;

inline constexpr int32_t kQmeMaxVersion = 251;
inline constexpr int32_t kQmeMaxDepth = 16;        // nesting a reader accepts
inline constexpr uint16_t kQmeCornerMirror = 0x8000;
inline constexpr uint16_t kQmeCornerIndex = 0x3FFF;

struct QmePoint {
  uint8_t flags = 0;  // bit 0 mirrored copy at -x; bit 1 on the mirror plane; bits 6-7 shade
  uint8_t bone = 0;
  FixedVec3 position{};
  uint16_t out[2] = {0, 0};  // built vertex of the point and of its mirror copy; 65535 none
  void* work = nullptr;      // hull builder bookkeeping

  bool HasMirror() const { return (flags & 1) != 0; }
  bool OnMirrorPlane() const { return (flags & 2) != 0; }
};

struct QmeTriangle {
  uint8_t flags = 0;      // bit 0 also mirrored; bit 4 side-switchable
  uint8_t selection = 0;  // group-mask bit (& 31)
  uint8_t colour = 0;     // entry within the variant's row
  uint8_t weight = 1;     // normal weight
  int8_t lod = 0;         // negative: no level
  uint8_t group = 0;      // build group
  uint16_t corners[3] = {0, 0, 0};
};

struct QmeMaterial {
  uint8_t flags[4] = {};  // byte 0: bit 0 car texture, bit 1 uncompressed
  char name[24] = {};     // up to 16 bytes, or car code, "_" and 16 bytes
  char stored[16] = {};   // the name as the file holds it (written back when set)
  // Memory only: the colour word (RGBA, red in the low byte) that the track
  // world's start lights switch and the drawing of lamp meshes reads.
  uint32_t colour = 0xFFFFFFFFu;
};

struct QmeSurface {
  uint8_t kept[16] = {};
  uint8_t flags = 0;
  uint8_t orientation = 0;  // 0..7
  uint8_t material = 0;     // material index
  uint8_t reflective = 0;
  uint8_t uScale = 64, vScale = 64, uOffset = 0, vOffset = 0;  // x 64
  Material* found = nullptr;  // memory only
};

struct QmeMapping {
  char name[16] = {};
  uint8_t projection = 0;  // 0..6
  uint8_t kept = 0;
  uint8_t work = 0;
  int8_t rotation = 0;  // degrees
  int32_t uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  uint32_t surface[2] = {0, 0};  // normal side, mirrored side

  // Adjusts the mapping for its node mirrored in x.
  static void Mirror(QmeMapping& mapping, const struct QmeObject& node);
};

struct QmeObject {
  char label[16] = {};
  uint16_t kind = 0;
  uint16_t lodCount = 1;
  uint16_t flags = 34;  // bit 0 mirrored child; bit 6 no group block
  uint16_t groupCount = 0;
  uint8_t hidden = 0;
  int32_t lodDistance[4] = {0, 0, 0, 0};
  int16_t angles[3] = {0, 0, 0};
  int16_t spare = 0;
  FixedVec3 position{};
  ColourCodeTable colourCodes;
  std::vector<QmePoint> points;
  std::vector<QmeTriangle> triangles;
  std::vector<QmeMaterial> materials;
  std::vector<QmeSurface> surfaces;
  std::vector<QmeMapping> mappings;
  std::vector<QmeObject> children;
  RenderMesh* builtMesh = nullptr;  // not owned
  char name[256] = {};

  // Clears the whole record: lodCount 1, flags 34.
  void Init();
  void Free();
  // Reads one node and its children. Every count is checked against the
  // bytes left and every index against its array; false (and the node as
  // initialised) on a refusal.
  bool Read(DataFile& reader, int32_t version, bool zeroPlacement, bool readName, int32_t depth = 0);
  // The counterpart of Read (a node and its children; name with writeName).
  void Write(DataFile& writer, bool writeName) const;

  void MirrorX();
  void MirrorMarkedParts();
  void SetClockFace(int32_t style);
  // Centre of the box of the points that triangles use (mirror copies
  // included) and half its rounded diagonal; zero without triangles. False
  // when a side of the box or its diagonal does not fit 32 bits: then centre
  // zero and the largest radius. The reader refuses such a node.
  bool ComputeBounds(FixedVec3& centre, int32_t& radius) const;
  uint16_t PointVertex(uint16_t corner) const;
  uint16_t MirrorPointVertex(uint16_t corner) const;
};

// The three-letter code set before a car's meshes are read; car-texture
// materials take it and "_" as the prefix of their names.
extern char gMeshCarCode[4];

// Opens a "QMEOBJ" file (maximum version 251), reads the root with its name;
// with zeroPlacement also clears flags bit 0 of the root. 1, or 0 with the
// node as initialised (refusals are shown over the screen when given). The
// refusal names the file and the reason: "File is corrupted : <path>" for a
// body that does not read, the open's refusal and the path otherwise. With
// `refusal` given the line goes there for the caller to report; without it a
// body refusal goes to deb.log (an open refusal of a file that exists always
// does, through DataFile::OpenRead).
int32_t LoadQmeObjectFile(QmeObject* node, ScreenBase* screen, const std::string& path, bool zeroPlacement,
                          std::string* refusal = nullptr);
// Writes a "QMEOBJ" file of the given version; false when it cannot be written.
bool SaveQmeObjectFile(const QmeObject& node, const std::string& path, int32_t version = kQmeMaxVersion);

// True for the material names of the built-in textures (mirror, clocks, plates).
bool IsBuiltInMaterialName(const char* name);
