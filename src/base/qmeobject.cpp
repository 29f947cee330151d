/*
 * Loads, saves and reshapes a tree of mesh nodes. LoadQmeObjectFile opens the file and has Read
 * parse a node's fixed head, then ReadTail its arrays and, through Read again, its children; one
 * bad node fails the whole load. Write puts out the same fields in the same order, so a change to
 * one side needs the same change on the other. Mirroring, clock renaming and bounds work on the
 * tree in memory and rely on the index checks made while reading.
 */
#include "base/qmeobject.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/datafile.h"
#include "base/report.h"

// Must be set before a node is read: the prefix goes into the material names during the read and
// is not renewed later.
char gMeshCarCode[4] = {};

namespace {

// The order matters: SetClockFace picks by position, style 1 being the first entry.
const char* const kClockNames[6] = {"s_clock",    "s_clock_white", "s_clock_formula",
                                    "s_clock_f1", "s_clock_f3",    "s_clock_kdu"};

// The cast brings counts and indices into 0..65535, so a word read as -1 becomes 65535.
uint16_t U16(DataFile& r) { return static_cast<uint16_t>(r.ReadI16()); }
int32_t I32(DataFile& r) { return static_cast<int32_t>(r.ReadU32()); }

// Fixed-size node bytes before the variable arrays: label, four words, the
// LOD distances, four words, angles, position and the colour table counts.
uint64_t HeadBytes(uint32_t lodCount) { return 16 + 8 + 4ull * lodCount + 8 + 8 + 12 + 4; }

// Reads what follows the fixed head. Each count is checked against the bytes left before its array
// is sized, so a false count is refused instead of allocated. Indices are checked as soon as the
// array they point into is known: corners against points, surfaces against materials, mappings
// against surfaces.
bool ReadTail(QmeObject& n, DataFile& r, int32_t version, bool zeroPlacement, bool readName, int32_t depth,
              uint32_t pointCount, uint32_t triangleCount, uint32_t childCount) {
  if (!n.colourCodes.Read(r)) return false;
  if (!r.HasBytes(pointCount, 16)) return false;
  n.points.resize(pointCount);
  for (QmePoint& p : n.points) {
    p.flags = static_cast<uint8_t>(r.ReadU8());
    p.bone = static_cast<uint8_t>(r.ReadU8());
    // Two bytes that are not kept; they complete the 16 bytes per point checked above.
    r.ReadI16();
    p.position.x = I32(r);
    p.position.y = I32(r);
    p.position.z = I32(r);
  }
  if (!r.HasBytes(triangleCount, 12)) return false;
  n.triangles.resize(triangleCount);
  for (QmeTriangle& t : n.triangles) {
    t.flags = static_cast<uint8_t>(r.ReadU8());
    t.selection = static_cast<uint8_t>(r.ReadU8());
    t.colour = static_cast<uint8_t>(r.ReadU8());
    t.weight = static_cast<uint8_t>(r.ReadU8());
    t.lod = static_cast<int8_t>(r.ReadU8());
    t.group = static_cast<uint8_t>(r.ReadU8());
    for (uint16_t& c : t.corners) c = U16(r);
    // Only the index bits are compared, because a corner may also carry kQmeCornerMirror.
    for (uint16_t c : t.corners)
      if ((c & kQmeCornerIndex) >= pointCount) return false;
    if (t.colour >= n.colourCodes.width || t.group >= n.groupCount) return false;
  }
  // Without flag 64 the file has one 32-bit word per group here. They are read past to reach the
  // material count.
  if ((n.flags & 64) == 0) {
    if (!r.HasBytes(n.groupCount, 4)) return false;
    for (uint32_t i = 0; i < n.groupCount; ++i) r.ReadU32();
  }
  const uint32_t materialCount = r.ReadU32();
  if (!r.HasBytes(materialCount, 20)) return false;
  n.materials.resize(materialCount);
  for (QmeMaterial& m : n.materials) {
    r.ReadBytes(m.flags, 4);
    // One byte longer than the field, so a name that fills all 16 bytes still ends in a zero.
    char raw[17] = {};
    r.ReadBytes(raw, 16);
    // The name as read is kept beside the working name so that Write can give it back without the
    // prefix.
    std::memcpy(m.stored, raw, sizeof m.stored);
    // With flag 1 the name takes the car code: code "abc" and raw name "rim" give "abc_rim".
    if (m.flags[0] & 1)
      std::snprintf(m.name, sizeof m.name, "%.3s_%s", gMeshCarCode, raw);
    else
      std::memcpy(m.name, raw, sizeof raw);
  }
  const uint32_t surfaceCount = r.ReadU32();
  if (!r.HasBytes(surfaceCount, 24)) return false;
  n.surfaces.resize(surfaceCount);
  for (QmeSurface& s : n.surfaces) {
    r.ReadBytes(s.kept, 16);
    s.flags = static_cast<uint8_t>(r.ReadU8());
    s.orientation = static_cast<uint8_t>(r.ReadU8());
    s.material = static_cast<uint8_t>(r.ReadU8());
    s.reflective = static_cast<uint8_t>(r.ReadU8());
    s.uScale = static_cast<uint8_t>(r.ReadU8());
    s.vScale = static_cast<uint8_t>(r.ReadU8());
    s.uOffset = static_cast<uint8_t>(r.ReadU8());
    s.vOffset = static_cast<uint8_t>(r.ReadU8());
    if (s.material >= materialCount || s.orientation > 7) return false;
  }
  const uint32_t mappingCount = r.ReadU32();
  if (!r.HasBytes(mappingCount, 44)) return false;
  n.mappings.resize(mappingCount);
  for (QmeMapping& m : n.mappings) {
    r.ReadBytes(m.name, 16);
    m.projection = static_cast<uint8_t>(r.ReadU8());
    m.kept = static_cast<uint8_t>(r.ReadU8());
    m.work = static_cast<uint8_t>(r.ReadU8());
    m.rotation = static_cast<int8_t>(r.ReadU8());
    m.uMin = I32(r);
    m.uMax = I32(r);
    m.vMin = I32(r);
    m.vMax = I32(r);
    m.surface[0] = r.ReadU32();
    m.surface[1] = r.ReadU32();
    if (m.projection > 6 || m.surface[0] >= surfaceCount || m.surface[1] >= surfaceCount) return false;
  }
  // This check has to wait until here, as the colour table comes before the mappings in the file.
  // In a node without mappings the numbers go unchecked, so code using them must test the range
  // itself.
  for (const ColourCodeEntry& e : n.colourCodes.entries)
    if (mappingCount > 0 && (e.mapping & 0xFF) >= mappingCount) return false;
  if (readName) {
    // Files before version 249 carry no name. SaveQmeObjectFile uses the same limit when it
    // decides whether to write one.
    if (version >= 249) {
      if (!r.HasBytes(256)) return false;
      r.ReadString(n.name, sizeof n.name);
    } else {
      std::strcpy(n.name, "main");
    }
  }
  (void)zeroPlacement;
  // Each child needs at least its fixed head.
  if (!r.HasBytes(childCount, HeadBytes(1))) return false;
  n.children.resize(childCount);
  // Children are read without a name and with their own hidden state and angles; the growing depth
  // lets Read stop a tree nested deeper than kQmeMaxDepth.
  for (QmeObject& c : n.children)
    if (!c.Read(r, version, false, false, depth + 1)) return false;
  return true;
}

// The values that mirroring negates are never the one 32-bit value without
// a negative, and the bounds fit 32 bits.
bool Representable(const QmeObject& n) {
  if (n.position.x == INT32_MIN) return false;
  for (const QmePoint& p : n.points)
    if (p.position.x == INT32_MIN) return false;
  // Only the u bounds matter here, since QmeMapping::Mirror negates u and leaves v alone.
  for (const QmeMapping& m : n.mappings)
    if (m.uMin == INT32_MIN || m.uMax == INT32_MIN) return false;
  FixedVec3 centre;
  int32_t radius = 0;
  return n.ComputeBounds(centre, radius);
}

}  // namespace

// Puts the node into its empty state: no arrays, one LOD, flags 34. Read also falls back on it, so
// a refused node never keeps half-read data.
void QmeObject::Init() {
  Free();
  std::memset(label, 0, sizeof label);
  kind = 0;
  lodCount = 1;
  flags = 34;
  groupCount = 0;
  hidden = 0;
  std::fill(std::begin(lodDistance), std::end(lodDistance), 0);
  std::fill(std::begin(angles), std::end(angles), int16_t{0});
  spare = 0;
  position = FixedVec3{};
  builtMesh = nullptr;
  std::memset(name, 0, sizeof name);
}

// Drops the arrays and children only; label, flags, placement and name stay until Init.
void QmeObject::Free() {
  points.clear();
  triangles.clear();
  children.clear();
  colourCodes.FreeEntries();
  materials.clear();
  surfaces.clear();
  mappings.clear();
}

// Parses one node with its subtree. On false the node is in the state Init gives, whichever check
// failed.
bool QmeObject::Read(DataFile& r, int32_t version, bool zeroPlacement, bool readName, int32_t depth) {
  Init();
  if (depth > kQmeMaxDepth || !r.HasBytes(HeadBytes(1))) return false;
  r.ReadBytes(label, sizeof label);
  flags = U16(r);
  kind = U16(r);
  const int32_t lods = r.ReadI16();
  groupCount = U16(r);
  // The label and four words, 24 bytes, are already consumed, so only the rest of the head is
  // asked for: with 4 LODs 72 - 24 = 48 bytes.
  if (lods < 1 || lods > 4 || !r.HasBytes(HeadBytes(static_cast<uint32_t>(lods)) - 24)) {
    Init();
    return false;
  }
  lodCount = static_cast<uint16_t>(lods);
  // The low 16 bits are dropped: 0x0002ABCD becomes 0x00020000, and that is also what a later
  // Write puts out.
  for (int i = 0; i < lods; ++i) lodDistance[i] = static_cast<int32_t>(r.ReadU32() & 0xFFFF0000u);
  // The declarators are evaluated from left to right, which keeps the three reads in file order.
  const uint32_t pointCount = U16(r), triangleCount = U16(r), childCount = U16(r);
  hidden = static_cast<uint8_t>(r.ReadI16() & 0xFF);
  for (int16_t& a : angles) a = static_cast<int16_t>(r.ReadI16());
  spare = static_cast<int16_t>(r.ReadI16());
  position.x = I32(r);
  position.y = I32(r);
  position.z = I32(r);
  // Clears the hidden state and the angles of this node; position keeps the value read.
  if (zeroPlacement) {
    hidden = 0;
    std::fill(std::begin(angles), std::end(angles), int16_t{0});
  }
  // A corner can address points 0 to kQmeCornerIndex, so a larger count is refused before the tail
  // is read. Representable comes last because it needs the finished arrays.
  if (pointCount > kQmeCornerIndex + 1u ||
      !ReadTail(*this, r, version, zeroPlacement, readName, depth, pointCount, triangleCount, childCount) ||
      !Representable(*this)) {
    Init();
    return false;
  }
  return true;
}

// Writes the node and then its children, depth first, in the order Read expects. Array counts go
// out as 16-bit words or are indexed by small fields, so a node built in memory must keep to the
// limits that Read checks.
void QmeObject::Write(DataFile& w, bool writeName) const {
  w.WriteBytes(label, sizeof label);
  w.WriteU16(flags);
  w.WriteU16(kind);
  w.WriteU16(lodCount);
  w.WriteU16(groupCount);
  for (int i = 0; i < lodCount && i < 4; ++i) w.WriteU32(static_cast<uint32_t>(lodDistance[i]));
  w.WriteU16(static_cast<uint32_t>(points.size()));
  w.WriteU16(static_cast<uint32_t>(triangles.size()));
  w.WriteU16(static_cast<uint32_t>(children.size()));
  w.WriteU16(hidden);
  for (int16_t a : angles) w.WriteU16(static_cast<uint16_t>(a));
  w.WriteU16(static_cast<uint16_t>(spare));
  w.WriteU32(static_cast<uint32_t>(position.x));
  w.WriteU32(static_cast<uint32_t>(position.y));
  w.WriteU32(static_cast<uint32_t>(position.z));
  // No entry count is written, so the number of entries must follow from rows and width.
  w.WriteU16(colourCodes.rows);
  w.WriteU16(colourCodes.width);
  for (const ColourCodeEntry& e : colourCodes.entries) {
    w.WriteU8(e.red);
    w.WriteU8(e.green);
    w.WriteU8(e.blue);
    w.WriteU8(e.flags);
    w.WriteBytes(e.code, 2);
    w.WriteBytes(e.kept, sizeof e.kept);
    w.WriteU16(e.mapping);
  }
  for (const QmePoint& p : points) {
    w.WriteU8(p.flags);
    w.WriteU8(p.bone);
    w.WriteU16(0);
    w.WriteU32(static_cast<uint32_t>(p.position.x));
    w.WriteU32(static_cast<uint32_t>(p.position.y));
    w.WriteU32(static_cast<uint32_t>(p.position.z));
  }
  for (const QmeTriangle& t : triangles) {
    w.WriteU8(t.flags);
    w.WriteU8(t.selection);
    w.WriteU8(t.colour);
    w.WriteU8(t.weight);
    w.WriteU8(static_cast<uint8_t>(t.lod));
    w.WriteU8(t.group);
    for (uint16_t c : t.corners) w.WriteU16(c);
  }
  if ((flags & 64) == 0) w.WriteZeroWords(4 * static_cast<int64_t>(groupCount));
  w.WriteU32(static_cast<uint32_t>(materials.size()));
  for (const QmeMaterial& m : materials) {
    w.WriteBytes(m.flags, 4);
    // A node that was read writes the names as they were read (a car-texture
    // name without the car prefix it took).
    char raw[16] = {};
    // An empty stored name marks a material that was renamed or made in memory. Its working name
    // is then cut to 16 bytes and padded with zeros.
    if (m.stored[0])
      std::memcpy(raw, m.stored, sizeof raw);
    else
      std::memcpy(raw, m.name, std::min(sizeof raw, std::strlen(m.name)));
    w.WriteBytes(raw, sizeof raw);
  }
  w.WriteU32(static_cast<uint32_t>(surfaces.size()));
  for (const QmeSurface& s : surfaces) {
    w.WriteBytes(s.kept, 16);
    w.WriteU8(s.flags);
    w.WriteU8(s.orientation);
    w.WriteU8(s.material);
    w.WriteU8(s.reflective);
    w.WriteU8(s.uScale);
    w.WriteU8(s.vScale);
    w.WriteU8(s.uOffset);
    w.WriteU8(s.vOffset);
  }
  w.WriteU32(static_cast<uint32_t>(mappings.size()));
  for (const QmeMapping& m : mappings) {
    w.WriteBytes(m.name, 16);
    w.WriteU8(m.projection);
    w.WriteU8(m.kept);
    // The work byte is not saved; 0 goes out in its place.
    w.WriteU8(0);
    w.WriteU8(static_cast<uint8_t>(m.rotation));
    w.WriteU32(static_cast<uint32_t>(m.uMin));
    w.WriteU32(static_cast<uint32_t>(m.uMax));
    w.WriteU32(static_cast<uint32_t>(m.vMin));
    w.WriteU32(static_cast<uint32_t>(m.vMax));
    w.WriteU32(m.surface[0]);
    w.WriteU32(m.surface[1]);
  }
  if (writeName) w.WriteString(name, sizeof name);
  for (const QmeObject& c : children) c.Write(w, false);
}

// Compares without regard to case. QmeMapping::Mirror treats a material with such a name like a
// car texture and keeps its picture the right way round.
bool IsBuiltInMaterialName(const char* name) {
  static const char* const kBuiltIn[] = {"s_mirr", "s_plate", "s_plate_atest"};
  for (const char* b : kBuiltIn)
    if (strcasecmp(name, b) == 0) return true;
  for (const char* c : kClockNames)
    if (strcasecmp(name, c) == 0) return true;
  return false;
}

// Adapts a mapping to geometry reflected in x. The picture normally turns over with the geometry;
// it keeps its direction when the mapping's name starts with "u_", or when the material of its
// first surface has flag 1 or a built-in name.
void QmeMapping::Mirror(QmeMapping& m, const QmeObject& node) {
  bool keep = (m.name[0] == 'u' || m.name[0] == 'U') && m.name[1] == '_';
  if (m.surface[0] < node.surfaces.size()) {
    const QmeSurface& s = node.surfaces[m.surface[0]];
    if (s.material < node.materials.size()) {
      const QmeMaterial& mat = node.materials[s.material];
      if ((mat.flags[0] & 1) || IsBuiltInMaterialName(mat.name)) keep = true;
    }
  }
  const bool horizontal = m.projection == 1 || m.projection == 2 || m.projection == 5 || m.projection == 6;
  if (horizontal) {
    const int32_t lo = m.uMin, hi = m.uMax;
    // For u from -10 to 30, keep gives -30 to 10, still rising, so the picture is not reversed.
    // Otherwise the result is 10 to -30: each point keeps its old texture place, and the rotation
    // changes sign with the reflection.
    if (keep) {
      m.uMin = -hi;
      m.uMax = -lo;
    } else {
      m.rotation = static_cast<int8_t>(-m.rotation);
      m.uMin = -lo;
      m.uMax = -hi;
    }
  } else if (keep) {
    std::swap(m.surface[0], m.surface[1]);
  }
}

// Reflects the node and its whole subtree in x. A second call undoes the first, so a node must not
// be passed through it twice by accident.
void QmeObject::MirrorX() {
  position.x = -position.x;
  // A reflection in x reverses turns about the other two axes, hence angles 1 and 2 change sign
  // while angle 0 stays.
  angles[1] = static_cast<int16_t>(-angles[1]);
  angles[2] = static_cast<int16_t>(-angles[2]);
  for (QmePoint& p : points) p.position.x = -p.position.x;
  // Reflection reverses the winding; swapping two corners restores it, so the triangles keep
  // facing outwards.
  for (QmeTriangle& t : triangles) std::swap(t.corners[1], t.corners[2]);
  for (QmeMapping& m : mappings) QmeMapping::Mirror(m, *this);
  for (QmeObject& c : children) c.MirrorX();
}

void QmeObject::MirrorMarkedParts() {
  // Several triangles can share a mapping. The marks make sure it is mirrored once, as a second
  // time would turn it back.
  std::vector<uint8_t> marked(mappings.size(), 0);
  for (QmeTriangle& t : triangles) {
    // Takes triangles with 0x10 set and 0x01 clear: flags 0x30 pass, 0x11 do not.
    if ((t.flags & 0x11) != 0x10) continue;
    const ColourCodeEntry* e = colourCodes.At(0, t.colour);
    if (e && (e->mapping & 0xFF) < marked.size()) marked[e->mapping & 0xFF] = 1;
    // Flipping the mirror bit moves each corner to the point's counterpart across x = 0. Corners 1
    // and 2 then change places to keep the winding.
    const uint16_t a = t.corners[0] ^ kQmeCornerMirror, b = t.corners[1] ^ kQmeCornerMirror,
                   c = t.corners[2] ^ kQmeCornerMirror;
    t.corners[0] = a;
    t.corners[1] = c;
    t.corners[2] = b;
  }
  for (size_t i = 0; i < marked.size(); ++i)
    if (marked[i]) QmeMapping::Mirror(mappings[i], *this);
  // Children of kind 4 and 10 are reflected whole; the others are left as they are, marked
  // triangles included.
  for (QmeObject& c : children)
    if (c.kind == 4 || c.kind == 10) c.MirrorX();
}

namespace {
// Descends only into children of kind 2, so clock materials below other kinds keep their names.
void RenameClocks(QmeObject& node, const char* chosen) {
  for (QmeMaterial& m : node.materials)
    for (const char* c : kClockNames)
      if (strcasecmp(m.name, c) == 0) {
        std::snprintf(m.name, sizeof m.name, "%s", chosen);
        // Without this Write would prefer the stored name and save the old clock face.
        std::memset(m.stored, 0, sizeof m.stored);
        break;
      }
  for (QmeObject& c : node.children)
    if (c.kind == 2) RenameClocks(c, chosen);
}
}  // namespace

// A style outside 1..6 changes nothing; style 3 gives "s_clock_formula".
void QmeObject::SetClockFace(int32_t style) {
  if (style < 1 || style > 6) return;
  RenameClocks(*this, kClockNames[style - 1]);
}

// Boxes the points that triangles use, without the children: centre is the middle of the box,
// radius half its diagonal. Sides 6, 8 and 0 give diagonal 10 and radius 5. With no used point it
// returns true with zeros; when a value does not fit 32 bits it returns false with radius
// INT32_MAX and a zero centre.
bool QmeObject::ComputeBounds(FixedVec3& centre, int32_t& radius) const {
  centre = FixedVec3{};
  radius = 0;
  std::vector<uint8_t> used(points.size(), 0);
  for (const QmeTriangle& t : triangles)
    for (uint16_t c : t.corners)
      if ((c & kQmeCornerIndex) < used.size()) used[c & kQmeCornerIndex] = 1;
  bool any = false;
  int64_t lo[3] = {}, hi[3] = {};
  auto add = [&](int64_t x, int64_t y, int64_t z) {
    const int64_t v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      if (!any || v[i] < lo[i]) lo[i] = v[i];
      if (!any || v[i] > hi[i]) hi[i] = v[i];
    }
    any = true;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    if (!used[i]) continue;
    const FixedVec3& p = points[i].position;
    add(p.x, p.y, p.z);
    // A point with a mirror counts on both sides, whichever side the triangles use. The negation
    // is done in 64 bits, where even INT32_MIN has a positive counterpart.
    if (points[i].HasMirror()) add(-static_cast<int64_t>(p.x), p.y, p.z);
  }
  if (!any) return true;
  int32_t side[3], middle[3];
  for (int i = 0; i < 3; ++i) {
    // Needs 64 bits, as a side can reach nearly 2^32. The shift rounds down: -3 and 0 have the
    // middle -2.
    const int64_t s = hi[i] - lo[i], m = (lo[i] + hi[i]) >> 1;
    if (s > INT32_MAX || m < INT32_MIN || m > INT32_MAX) {
      radius = INT32_MAX;
      return false;
    }
    side[i] = static_cast<int32_t>(s);
    middle[i] = static_cast<int32_t>(m);
  }
  const int32_t diagonal = IntHypot3(side[0], side[1], side[2]);  // negative when it does not fit
  if (diagonal < 0) {
    radius = INT32_MAX;
    return false;
  }
  centre = FixedVec3{middle[0], middle[1], middle[2]};
  radius = diagonal / 2;
  return true;
}

// Gives the built vertex for a corner, so the points' out values must be filled first. 65535 means
// no such point; a mirror bit on a point without a mirror falls back to the plain vertex.
uint16_t QmeObject::PointVertex(uint16_t corner) const {
  const uint32_t i = corner & kQmeCornerIndex;
  if (i >= points.size()) return 65535;
  const QmePoint& p = points[i];
  return ((corner & kQmeCornerMirror) && p.HasMirror()) ? p.out[1] : p.out[0];
}

// Ignores the corner's own mirror bit: a point that has a mirror always gives its mirrored vertex,
// out[1].
uint16_t QmeObject::MirrorPointVertex(uint16_t corner) const {
  const uint32_t i = corner & kQmeCornerIndex;
  if (i >= points.size()) return 65535;
  const QmePoint& p = points[i];
  return p.HasMirror() ? p.out[1] : p.out[0];
}

// Returns 1 on success; on 0 the node is empty. A given refusal string receives the failure text,
// and for corrupt content it replaces the call to ReportReadFailure.
int32_t LoadQmeObjectFile(QmeObject* node, ScreenBase* screen, const std::string& path, bool zeroPlacement,
                          std::string* refusal) {
  node->Init();
  DataFile r;
  int32_t version = 0;
  r.OpenRead(screen, path, "QMEOBJ", version, kQmeMaxVersion, false);
  if (!r.IsOpen()) {
    if (refusal) *refusal = ReadFailureText(r.Refusal(), path);
    return 0;
  }
  const bool ok = node->Read(r, version, zeroPlacement, true);
  r.Close();
  if (!ok) {
    if (refusal) *refusal = ReadFailureText(CorruptFileText(), path);
    else ReportReadFailure(CorruptFileText(), path, nullptr, false);
    // Shown whenever a screen is given, even if the caller also takes the refusal text.
    if (screen) Reports().ShowMessageBoxJoined(screen, CorruptFileText(), path.c_str());
    return 0;
  }
  // Done after Read, which sets flags from the file; only the root loses bit 1.
  if (zeroPlacement) node->flags = static_cast<uint16_t>(node->flags & ~1u);
  return 1;
}

bool SaveQmeObjectFile(const QmeObject& node, const std::string& path, int32_t version) {
  DataFile w;
  w.OpenWrite(nullptr, path, "QMEOBJ", static_cast<uint32_t>(version));
  if (!w.IsOpen()) return false;
  node.Write(w, version >= 249);
  // The result of Close decides, so a failure it reports reaches the caller.
  return w.Close();
}
