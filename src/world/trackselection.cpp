/*
 * Handles a chosen track as a fixed block of bytes and turns map outline files into figures for
 * drawing. A selection from a packet is decoded, clamped against the site table and only then
 * handed out. An outline is read whole and its points widen the caller's bounds; MakeMapProjection
 * turns those into a scale and origin, and Project maps points such as those of MakeMapBandPoint
 * to drawing coordinates. Positions are 16.16 metres until Project.
 */
#include "world/trackselection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "world/sites.h"

const char kMapOutlineMagic[] = "VTLPTH";

namespace {

constexpr int32_t kOneMetre = 65536;
constexpr int32_t kBandHalfWidth = 20 * kOneMetre;
constexpr float kBandCentreScale = 21823.0f;  // 0.333 of the two distances' sum, 16.16
constexpr float kMetresPerMile = 0.00062138814f;

// (a x b) >> 16 as 32-bit words that wrap: a file's values cannot make the
// arithmetic undefined.
int32_t WrappingMul(int32_t a, int32_t b) {
  // In 16.16, -1.5 x 2.0 is -98304 x 131072, which shifts down to -196608, or -3.0.
  const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(a)) * static_cast<uint64_t>(static_cast<int64_t>(b));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(product) >> 16));
}
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void TrackSelection::SetSite(const char* name) {
  // Zeroing the whole field keeps leftover bytes after the name from making equal selections
  // differ in SameTrackSelection. It also means name must not point into site. A null name leaves
  // the field empty and a long one is cut.
  std::memset(site, 0, sizeof site);
  if (name) std::snprintf(site, sizeof site, "%s", name);
}

void TrackSelection::ToBytes(uint8_t out[kTrackSelectionBytes]) const {
  out[0] = type;
  out[1] = config;
  out[2] = reversed;
  out[3] = environment;
  for (int32_t i = 0; i < kTrackSelectionNameBytes; ++i) out[4 + i] = static_cast<uint8_t>(site[i]);
}

TrackSelection TrackSelection::FromBytes(const uint8_t in[kTrackSelectionBytes]) {
  TrackSelection s;
  s.type = in[0];
  s.config = in[1];
  s.reversed = in[2];
  s.environment = in[3];
  for (int32_t i = 0; i < kTrackSelectionNameBytes; ++i) s.site[i] = static_cast<char>(in[4 + i]);
  // A name that fills the field has no terminator, so its last byte is given up for one.
  s.site[kTrackSelectionNameBytes - 1] = 0;
  return s;
}

int32_t TrackSelection::SiteRow() const {
  char name[kTrackSelectionNameBytes];
  std::memcpy(name, site, sizeof name);
  name[kTrackSelectionNameBytes - 1] = 0;
  return TrackSite::IndexOf(name);
}

// An unknown site returns false with nothing changed. With 3 configurations and 2 environments,
// config 7 becomes 3 and environment 5 becomes 1, as config counts from 1 and environment from 0.
// The max with 1 keeps the upper bound from falling below the lower, for which std::clamp is
// undefined.
bool TrackSelection::ClampToSite() {
  const int32_t row = SiteRow();
  if (row < 0) return false;
  const TrackSite& t = gTrackSites[row];
  config = static_cast<uint8_t>(std::clamp<int32_t>(config, 1, std::max<int32_t>(1, t.configCount)));
  reversed = reversed ? 1 : 0;
  environment = static_cast<uint8_t>(std::clamp<int32_t>(environment, 0, std::max<int32_t>(1, t.environmentCount) - 1));
  return true;
}

// Compares raw bytes, so reversed values of 1 and 2 differ here; ClampToSite brings both to 1.
bool SameTrackSelection(const TrackSelection& a, const TrackSelection& b) {
  uint8_t x[kTrackSelectionBytes], y[kTrackSelectionBytes];
  a.ToBytes(x);
  b.ToBytes(y);
  return std::memcmp(x, y, sizeof x) == 0;
}

// The result is written only on success, so a refused packet leaves the caller's selection as it
// was.
bool ReadTrackSelectionPacket(const uint8_t* packet, int32_t length, TrackSelection* out) {
  if (!packet || length != kTrackSelectionBytes || !out) return false;
  TrackSelection s = TrackSelection::FromBytes(packet);
  if (!s.ClampToSite()) return false;
  *out = s;
  return true;
}

// --- Map outlines --------------------------------------------------------

void MapOutlineBounds::Add(int32_t x, int32_t y) {
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

std::string MapOutlinePath(const char* siteCode, int32_t config) {
  char path[64];
  std::snprintf(path, sizeof path, "data\\smx\\%s%d.pth", siteCode ? siteCode : "", config);
  return path;
}

// The bounds grow only after all points have passed and out is filled last, so a refused file
// leaves the bounds untouched and the outline empty.
bool ReadMapOutlineBody(DataFile& file, MapOutline& out, MapOutlineBounds* bounds) {
  out = MapOutline{};
  if (!file.HasBytes(8)) return false;
  const int32_t count = static_cast<int32_t>(file.ReadU32());
  const int32_t start = static_cast<int32_t>(file.ReadU32());
  // A count above 2147483647 turns negative and is refused, and the size check comes before the
  // allocation.
  if (count <= 0 || !file.HasBytes(static_cast<uint64_t>(count), kMapOutlinePointBytes)) return false;
  std::vector<MapOutlinePoint> points(static_cast<size_t>(count));
  for (MapOutlinePoint& p : points) {
    p.x = static_cast<int32_t>(file.ReadU32());
    p.y = static_cast<int32_t>(file.ReadU32());
    p.z = static_cast<int32_t>(file.ReadU32());
    p.dir[0] = file.ReadF32();
    p.dir[1] = file.ReadF32();
    for (float& u : p.unused) u = file.ReadF32();
    p.lateral[0] = file.ReadF32();
    p.lateral[1] = file.ReadF32();
    if (!std::isfinite(p.dir[0]) || !std::isfinite(p.dir[1]) || !std::isfinite(p.lateral[0]) ||
        !std::isfinite(p.lateral[1]))
      return false;
  }
  float length = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const MapOutlinePoint& a = points[i];
    // The modulo joins the last point to the first to close the loop; a single point gives length
    // 0.
    const MapOutlinePoint& b = points[(i + 1) % points.size()];
    length += FixedVec3::DistanceMetres({a.x, a.y, a.z}, {b.x, b.y, b.z});
  }
  if (bounds)
    for (const MapOutlinePoint& p : points) bounds->Add(p.x, p.y);
  out.start = start;
  out.length = length;
  out.points = std::move(points);
  return true;
}

bool ReadMapOutline(const std::string& path, MapOutline& out, MapOutlineBounds* bounds) {
  out = MapOutline{};
  DataFile file;
  int32_t version = 0;
  file.OpenRead(nullptr, path, kMapOutlineMagic, version, kMapOutlineVersion, false);
  if (!file.IsOpen()) return false;
  const bool ok = ReadMapOutlineBody(file, out, bounds);
  file.Close();
  return ok;
}

// The length is not stored; ReadMapOutlineBody works it out again from the points.
bool WriteMapOutline(const std::string& hostPath, const MapOutline& outline) {
  DataFile f;
  f.OpenWrite(nullptr, hostPath, kMapOutlineMagic, kMapOutlineVersion);
  if (!f.IsOpen()) return false;
  f.WriteU32(static_cast<uint32_t>(outline.points.size()));
  f.WriteU32(static_cast<uint32_t>(outline.start));
  for (const MapOutlinePoint& p : outline.points) {
    f.WriteU32(static_cast<uint32_t>(p.x));
    f.WriteU32(static_cast<uint32_t>(p.y));
    f.WriteU32(static_cast<uint32_t>(p.z));
    f.WriteF32(p.dir[0]);
    f.WriteF32(p.dir[1]);
    for (float u : p.unused) f.WriteF32(u);
    f.WriteF32(p.lateral[0]);
    f.WriteF32(p.lateral[1]);
  }
  return f.Close();
}

MapProjection MakeMapProjection(const MapOutlineBounds& b, float aspect) {
  MapProjection m;
  const float span = 288.0f * static_cast<float>(kOneMetre);
  // 288 m cover 0.2 in y and 0.2 / aspect in x; the negative sy makes a larger y give a smaller
  // result.
  m.sx = 0.2f / (aspect * span);
  m.sy = -0.2f / span;
  m.centreY = (static_cast<int64_t>(b.minY) + b.maxY) >> 1;
  // With west added, no x within the bounds is negative, so Project places none left of -0.7. The
  // absolute value is taken in 64 bits because that of -2147483648 does not fit in 32.
  m.west = std::max<int64_t>(std::llabs(static_cast<int64_t>(b.minX)), 600LL * kOneMetre);
  return m;
}

void MapProjection::Project(int32_t px, int32_t py, float* x, float* y) const {
  *x = static_cast<float>(px + west) * sx - 0.7f;
  *y = static_cast<float>(py - centreY) * sy + 0.1f;
}

MapBandPoint MakeMapBandPoint(const MapOutlinePoint& p) {
  const int32_t lx = RoundToInt(p.dir[1] * 65536.0f), ly = RoundToInt(-p.dir[0] * 65536.0f);
  // Offsets of -6 and 12 m sum to 6, so c is 130938, about 2 m, and the band runs from about -18
  // to 22 m along (dir y, -dir x).
  const int32_t c = RoundToInt((p.lateral[0] + p.lateral[1]) * kBandCentreScale);
  const int32_t inner = WrappingAdd(c, -kBandHalfWidth), outer = WrappingAdd(c, kBandHalfWidth);
  MapBandPoint b;
  b.first[0] = WrappingAdd(p.x, WrappingMul(lx, inner));
  b.first[1] = WrappingAdd(p.y, WrappingMul(ly, inner));
  b.second[0] = WrappingAdd(p.x, WrappingMul(lx, outer));
  b.second[1] = WrappingAdd(p.y, WrappingMul(ly, outer));
  b.centre[0] = WrappingAdd(p.x, WrappingMul(lx, c));
  b.centre[1] = WrappingAdd(p.y, WrappingMul(ly, c));
  return b;
}

// The angle is 0 towards +y and grows towards -x: dir (-1, 0) gives pi / 2. The reversed angle is
// not brought back below pi.
float MapStartArrowAngle(const MapOutlinePoint& p, bool reversed) {
  const float a = std::atan2(-p.dir[0], p.dir[1]);
  return reversed ? a + 3.14159265f : a;
}

void FormatMapLength(char* out, size_t size, float lengthMetres, bool metric, bool nounFirst) {
  const double value = metric ? lengthMetres * 0.001f : lengthMetres * kMetresPerMile;
  const char* circuit = Tx(TX_3a_info_cir);
  TextId id;
  if (nounFirst) id = metric ? TX_3g_x_x_km__ : TX_3g_x_x_mile;
  else id = metric ? TX_3g_x_km_xxx : TX_3g_x_mile_x;
  const char* format = MatchingFormat(Tx(id), gTranslations[id].english);
  // The argument order must follow the text chosen by nounFirst, since a string and a number
  // swapped in snprintf are undefined behaviour. 5000 m give 5.0 km or about 3.107 miles.
  if (nounFirst) std::snprintf(out, size, format, circuit, value);
  else std::snprintf(out, size, format, value, circuit);
}
