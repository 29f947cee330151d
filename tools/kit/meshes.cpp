#include "kit/meshes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/simmath.h"
#include "gfx/humanfile.h"
#include "kit/images.h"
#include "vehicle/catalogue.h"

namespace kit {
namespace {

static_assert(kKitBodyCount == kBodyModelCount);

using sim::kPi;

int32_t Fx(float metres) { return static_cast<int32_t>(std::lround(metres * 65536.0f)); }

struct BodyShape {
  float length, width, bodyHeight, clearance;
  float cabinStart, cabinEnd, cabinHeight, noseDrop;
  bool winged;
  // The height of the car's origin (the physics origin) above the road when
  // a kit car of this body rests on its wheels: the body is shaped from the
  // road up (clearance, heights) and then lowered by it, so that it stands
  // on the wheels.
  float rest = 0.0f;
};

// HA CP TR RD SD XR SP KT GT RL OW FO PR: hatches, coupes, a kart, open
// wheelers and prototypes of different proportions.
const BodyShape kShapes[kBodyModelCount] = {
    {3.8f, 1.65f, 0.75f, 0.16f, 0.30f, 0.85f, 0.55f, 0.10f, false, 0.215f},  // HA
    {4.2f, 1.75f, 0.70f, 0.15f, 0.35f, 0.75f, 0.45f, 0.15f, false, 0.18f},  // CP
    {4.4f, 1.80f, 0.80f, 0.18f, 0.25f, 0.70f, 0.55f, 0.12f, false, 0.18f},  // TR
    {4.0f, 1.70f, 0.72f, 0.14f, 0.30f, 0.80f, 0.50f, 0.10f, false, 0.18f},  // RD
    {4.6f, 1.80f, 0.75f, 0.16f, 0.30f, 0.75f, 0.50f, 0.10f, false, 0.195f},  // SD
    {4.3f, 1.85f, 0.65f, 0.12f, 0.35f, 0.70f, 0.42f, 0.18f, false, 0.18f},  // XR
    {4.1f, 1.90f, 0.60f, 0.10f, 0.40f, 0.70f, 0.40f, 0.20f, false, 0.25f},  // SP
    {1.9f, 1.20f, 0.30f, 0.05f, 0.35f, 0.55f, 0.25f, 0.02f, false, 0.14f},  // KT
    {4.5f, 2.00f, 0.62f, 0.10f, 0.40f, 0.75f, 0.40f, 0.22f, false, 0.25f},  // GT
    {4.3f, 1.80f, 0.70f, 0.13f, 0.30f, 0.80f, 0.48f, 0.12f, false, 0.18f},  // RL
    {3.9f, 0.95f, 0.55f, 0.08f, 0.35f, 0.55f, 0.30f, 0.25f, true, 0.24f},   // OW
    {4.4f, 0.90f, 0.50f, 0.06f, 0.38f, 0.55f, 0.30f, 0.28f, true, 0.24f},   // FO
    {4.7f, 2.00f, 0.58f, 0.08f, 0.40f, 0.70f, 0.38f, 0.25f, true, 0.25f},   // PR
};

struct Ring {
  float halfWidth, top, bottom;
};

float Plateau(float t, float a, float b) {
  const float ramp = 0.1f;
  const float up = std::clamp((t - (a - ramp)) / ramp, 0.0f, 1.0f);
  const float down = std::clamp(((b + ramp) - t) / ramp, 0.0f, 1.0f);
  const float s = std::min(up, down);
  return s * s * (3 - 2 * s);
}

Ring BodyRing(const BodyShape& s, float t) {
  const float end = std::max(0.35f, std::pow(std::sin(kPi * t), 0.25f));
  const float nose = t > 0.7f ? (t - 0.7f) / 0.3f : 0.0f;
  Ring r;
  r.halfWidth = s.width / 2 * (0.75f + 0.25f * end);
  r.bottom = s.clearance;
  r.top = s.clearance + s.bodyHeight * (0.55f + 0.45f * end) - s.noseDrop * nose +
          s.cabinHeight * Plateau(t, s.cabinStart, s.cabinEnd);
  return r;
}

Ring HelmetRing(const BodyShape&, float t) {
  const float e = std::max(0.2f, std::sqrt(std::sin(kPi * t)));
  return {0.125f * e, 0.14f + 0.13f * e, 0.14f - 0.12f * e};
}

float SignedPow(float v, float p) { return v < 0 ? -std::pow(-v, p) : std::pow(v, p); }

// Entries of the body's colour rows: the four paint colours, the glass,
// plate and light entries (the same in every variant: "G_", "L_", "K_"),
// and the shades the car colouring derives from the paint ("C2" of M2, "D3"
// three fifths of M3, "E4" two fifths of M4).
enum Entry { kM1, kM2, kM3, kM4, kGlass, kPlate, kHead, kTail, kBrake, kC2, kD3, kE4, kEntryCount };

using RingFn = Ring (*)(const BodyShape&, float);
using StripColour = uint8_t (*)(const BodyShape&, float t, float q);
using CapColour = uint8_t (*)(bool front, int j, float q);

void AddTriangle(QmeObject& n, int lod, uint8_t colour, uint16_t a, uint16_t b, uint16_t c, uint8_t flags = 1) {
  QmeTriangle t;
  t.flags = flags;
  t.colour = colour;
  t.weight = 1;
  t.lod = static_cast<int8_t>(lod);
  t.corners[0] = a;
  t.corners[1] = b;
  t.corners[2] = c;
  n.triangles.push_back(t);
}

// One level: `stations` half rings of k points from the top centre round the
// side to the bottom centre, strips between them and capped ends; every
// triangle is mirrored, the centre points lie on the mirror plane.
void AddRingBody(QmeObject& n, const BodyShape& s, int lod, int stations, int k, RingFn ring, StripColour strip,
                 CapColour cap) {
  const uint16_t base = static_cast<uint16_t>(n.points.size());
  for (int i = 0; i < stations; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(stations - 1);
    const Ring r = ring(s, t);
    const float mid = (r.top + r.bottom) / 2, hh = (r.top - r.bottom) / 2;
    for (int j = 0; j < k; ++j) {
      const float th = kPi * static_cast<float>(j) / static_cast<float>(k - 1);
      const bool centre = j == 0 || j == k - 1;
      QmePoint p;
      p.flags = centre ? 2 : 1;
      if (!centre && static_cast<float>(j) / static_cast<float>(k - 1) > 0.8f) p.flags |= 0x40;  // shaded sill
      p.position = {centre ? 0 : Fx(r.halfWidth * SignedPow(std::sin(th), 0.6f)), Fx(-s.length / 2 + s.length * t),
                    Fx(mid + hh * SignedPow(std::cos(th), 0.6f))};
      n.points.push_back(p);
    }
  }
  auto P = [&](int i, int j) { return static_cast<uint16_t>(base + i * k + j); };
  for (int i = 0; i + 1 < stations; ++i) {
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(stations - 1);
    for (int j = 0; j + 1 < k; ++j) {
      const float q = (static_cast<float>(j) + 0.5f) / static_cast<float>(k - 1);
      const uint8_t c = strip(s, t, q);
      AddTriangle(n, lod, c, P(i, j), P(i, j + 1), P(i + 1, j));
      AddTriangle(n, lod, c, P(i, j + 1), P(i + 1, j + 1), P(i + 1, j));
    }
  }
  for (int j = 1; j + 1 < k; ++j) {
    const float q = static_cast<float>(j) / static_cast<float>(k - 1);
    AddTriangle(n, lod, cap(false, j, q), P(0, 0), P(0, j + 1), P(0, j));
    AddTriangle(n, lod, cap(true, j, q), P(stations - 1, 0), P(stations - 1, j), P(stations - 1, j + 1));
  }
}

uint8_t BodyStrip(const BodyShape& s, float t, float q) {
  if (q < 0.12f) return kC2;
  if (q < 0.34f && t > s.cabinStart && t < s.cabinEnd) return kGlass;
  if (q > 0.45f && q < 0.52f) return kE4;
  if (q > 0.8f) return kD3;
  return kM1;
}

uint8_t BodyCap(bool front, int j, float q) {
  if (front) return (q > 0.25f && q < 0.5f) ? kHead : kM1;
  if (j == 1) return kBrake;
  if (q < 0.35f) return kTail;
  return kD3;
}

// The number plate: a rectangle of the plate picture's proportions (4 : 1)
// a few millimetres behind the middle of the rear face, centred a quarter
// of the face's half height below its middle.
struct PlateArea {
  float halfWidth, bottom, top, y;
};

PlateArea RearPlateArea(const BodyShape& s) {
  const Ring rear = BodyRing(s, 0.0f);
  const float halfWidth = std::min(0.26f, 0.4f * rear.halfWidth);
  const float mid = (rear.top + rear.bottom) / 2, hh = (rear.top - rear.bottom) / 2;
  const float centre = mid - 0.25f * hh;
  return {halfWidth, centre - halfWidth / 4, centre + halfWidth / 4, -s.length / 2 - 0.004f};
}

// The plate's right half (mirrored to the left) at one level, facing back
// as the rear cap does.
void AddRearPlate(QmeObject& n, const PlateArea& a, int lod) {
  const uint16_t base = static_cast<uint16_t>(n.points.size());
  const float corners[4][2] = {{0, a.top}, {a.halfWidth, a.top}, {a.halfWidth, a.bottom}, {0, a.bottom}};
  for (const auto& c : corners) {
    QmePoint p;
    p.flags = c[0] == 0 ? 2 : 1;
    p.position = {Fx(c[0]), Fx(a.y), Fx(c[1])};
    n.points.push_back(p);
  }
  const auto P = [&](int i) { return static_cast<uint16_t>(base + i); };
  AddTriangle(n, lod, kPlate, P(0), P(2), P(1));
  AddTriangle(n, lod, kPlate, P(0), P(3), P(2));
}

uint8_t Plain(const BodyShape&, float, float) { return kM1; }
uint8_t PlainCap(bool, int, float) { return kM1; }

uint8_t HelmetStrip(const BodyShape&, float t, float q) {
  if (q < 0.2f) return kM1;
  if (q < 0.4f) return t > 0.7f ? kM4 : kM2;
  return kM3;
}

void SetLabel(QmeObject& n, const char* label) { std::snprintf(n.label, sizeof n.label, "%s", label); }

void AddMaterial(QmeObject& n, const char* name, uint8_t flags) {
  QmeMaterial m;
  m.flags[0] = flags;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  n.materials.push_back(m);
}

void AddSurface(QmeObject& n, uint8_t material, uint8_t orientation = 0, uint8_t reflective = 0) {
  QmeSurface s;
  s.material = material;
  s.orientation = orientation;
  s.reflective = reflective;
  n.surfaces.push_back(s);
}

void AddMapping(QmeObject& n, const char* name, uint8_t projection, float u0, float u1, float v0, float v1,
                uint32_t surface, int8_t rotation = 0) {
  QmeMapping m;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.projection = projection;
  m.rotation = rotation;
  m.uMin = Fx(u0);
  m.uMax = Fx(u1);
  m.vMin = Fx(v0);
  m.vMax = Fx(v1);
  m.surface[0] = m.surface[1] = surface;
  n.mappings.push_back(m);
}

void SetEntries(QmeObject& n, const std::vector<std::vector<uint8_t>>& rows, const char* const* codes,
                const uint16_t* mappings, int width) {
  n.colourCodes.rows = static_cast<uint16_t>(rows.size());
  n.colourCodes.width = static_cast<uint16_t>(width);
  n.colourCodes.entries.clear();
  for (const auto& row : rows)
    for (int e = 0; e < width; ++e) {
      ColourCodeEntry c;
      c.red = row[3 * e], c.green = row[3 * e + 1], c.blue = row[3 * e + 2];
      c.code[0] = codes[e][0];
      c.code[1] = codes[e][1];
      c.mapping = mappings[e];
      n.colourCodes.entries.push_back(c);
    }
}

QmeObject AeroPoint(uint16_t kind, const char* label, float y, float z) {
  QmeObject c;
  c.kind = kind;
  SetLabel(c, label);
  c.position = {0, Fx(y), Fx(z)};
  return c;
}

}  // namespace

QmeObject MakeBodyModel(int index) {
  const BodyShape& s = kShapes[std::clamp(index, 0, kBodyModelCount - 1)];
  QmeObject n;
  SetLabel(n, gBodyModelCodes[std::clamp(index, 0, kBodyModelCount - 1)]);
  std::snprintf(n.name, sizeof n.name, "%s body", gBodyModelCodes[std::clamp(index, 0, kBodyModelCount - 1)]);
  n.lodCount = 4;
  n.groupCount = 1;
  const float dist[4] = {25, 70, 160, 1000};
  for (int i = 0; i < 4; ++i) n.lodDistance[i] = Fx(dist[i]);
  AddRingBody(n, s, 0, 26, 21, BodyRing, BodyStrip, BodyCap);
  AddRingBody(n, s, 1, 14, 11, BodyRing, BodyStrip, BodyCap);
  AddRingBody(n, s, 2, 8, 6, BodyRing, BodyStrip, BodyCap);
  AddRingBody(n, s, 3, 3, 4, BodyRing, Plain, PlainCap);  // the collision hull
  const PlateArea plate = RearPlateArea(s);
  for (int lod = 0; lod < 3; ++lod) AddRearPlate(n, plate, lod);

  AddMaterial(n, "DEFAULT", 1);  // the car's skin
  AddMaterial(n, "GLASSALPHA", 0);
  AddMaterial(n, "s_plate", 0);
  AddMaterial(n, "l_head", 0);
  AddMaterial(n, "l_tail", 0);
  AddMaterial(n, "l_brk", 0);
  AddSurface(n, 0);
  AddSurface(n, 1, 0, 1);  // the glass reflects
  AddSurface(n, 2);
  AddSurface(n, 3);
  AddSurface(n, 4);
  AddSurface(n, 5);
  const float top = s.clearance + s.bodyHeight + s.cabinHeight;
  AddMapping(n, "body", 3, -s.length / 2, s.length / 2, 0, top, kSurfSkin);
  AddMapping(n, "glass", 2, -s.width / 2, s.width / 2, 0, top, kSurfGlass, 8);
  AddMapping(n, "u_plate", 2, -plate.halfWidth, plate.halfWidth, plate.bottom, plate.top, kSurfPlate);
  AddMapping(n, "head", 2, -s.width / 2, s.width / 2, 0, top, kSurfHead);
  AddMapping(n, "tail", 2, -s.width / 2, s.width / 2, 0, top, kSurfTail);
  AddMapping(n, "brake", 2, -s.width / 2, s.width / 2, 0, top, kSurfBrake);
  static const char* const kCodes[kEntryCount] = {"M1", "M2", "M3", "M4", "G_", "L_",
                                                   "K_", "K_", "K_", "C2", "D3", "E4"};
  static const uint16_t kMappings[kEntryCount] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
  SetEntries(n,
             {{230, 230, 230, 200, 200, 200, 60, 60, 60, 40, 90, 200, 140, 170, 200, 255, 255, 255, 255, 250, 220,
               200, 30, 30, 255, 40, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0},
              {200, 40, 40, 240, 240, 240, 40, 40, 40, 240, 200, 40, 140, 170, 200, 255, 255, 255, 255, 250, 220,
               200, 30, 30, 255, 40, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
             kCodes, kMappings, kEntryCount);
  n.colourCodes.Apply(0);
  n.children.push_back(AeroPoint(9, "body", 0, s.clearance + s.bodyHeight / 2));
  n.children.push_back(AeroPoint(8, "undertray", 0, s.clearance));
  if (s.winged) {
    n.children.push_back(AeroPoint(6, "rear wing", -s.length / 2 + 0.2f, s.clearance + s.bodyHeight + 0.3f));
    n.children.push_back(AeroPoint(7, "front wing", s.length / 2 - 0.15f, s.clearance + 0.05f));
  }
  // Down from the road to the car's origin.
  const int32_t drop = Fx(s.rest);
  for (QmePoint& p : n.points) p.position.z -= drop;
  for (QmeObject& c : n.children) c.position.z -= drop;
  for (QmeMapping& m : n.mappings) m.vMin -= drop, m.vMax -= drop;
  return n;
}

QmeObject MakeHelmetModel() {
  static const BodyShape kHead = {0.30f, 0.25f, 0.27f, 0.02f, 0, 0, 0, 0, false};
  QmeObject n;
  SetLabel(n, "helmet");
  std::snprintf(n.name, sizeof n.name, "helmet");
  n.lodCount = 3;
  n.groupCount = 1;
  const float dist[3] = {8, 30, 1000};
  for (int i = 0; i < 3; ++i) n.lodDistance[i] = Fx(dist[i]);
  AddRingBody(n, kHead, 0, 14, 13, HelmetRing, HelmetStrip, PlainCap);
  AddRingBody(n, kHead, 1, 8, 7, HelmetRing, HelmetStrip, PlainCap);
  AddRingBody(n, kHead, 2, 4, 4, HelmetRing, Plain, PlainCap);
  // Modelled about the head's centre and upside down: the car drawing puts
  // it on the head turned half a turn about x.
  const int32_t centre = Fx(0.14f);
  for (QmePoint& p : n.points) p.position = {p.position.x, -p.position.y, centre - p.position.z};
  AddMaterial(n, "DEFAULT", 1);
  AddSurface(n, 0);
  AddMapping(n, "helmet", 3, -0.15f, 0.15f, -0.16f, 0.14f, 0);
  static const char* const kCodes[4] = {"M1", "M2", "M3", "M4"};
  static const uint16_t kMappings[4] = {0, 0, 0, 0};
  SetEntries(n, {{240, 240, 240, 200, 40, 40, 40, 40, 40, 240, 200, 40}, {40, 90, 200, 240, 240, 240, 30, 30, 30, 200, 40, 40}},
             kCodes, kMappings, 4);
  return n;
}

QmeObject MakeWheelNode(float radius, float width) {
  QmeObject n;
  SetLabel(n, "wheel");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(1000);
  // The rim: a tube about the x axis from its outer edge (+x) to the mirror
  // copies of the same points (-x).
  const int seg = 16;
  for (int i = 0; i < seg; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / seg;
    QmePoint p;
    p.flags = 1;
    p.position = {Fx(width / 2), Fx(radius * std::cos(a)), Fx(radius * std::sin(a))};
    n.points.push_back(p);
  }
  for (int i = 0; i < seg; ++i) {
    const uint16_t a = static_cast<uint16_t>(i), b = static_cast<uint16_t>((i + 1) % seg);
    AddTriangle(n, 0, 0, a, b, static_cast<uint16_t>(b | kQmeCornerMirror), 0);
    AddTriangle(n, 0, 0, a, static_cast<uint16_t>(b | kQmeCornerMirror), static_cast<uint16_t>(a | kQmeCornerMirror), 0);
  }
  AddMaterial(n, "TYRE", 0);
  AddSurface(n, 0);
  AddMapping(n, "rim", 3, -radius, radius, -radius, radius, 0);
  static const char* const kCodes[1] = {"K_"};
  static const uint16_t kMappings[1] = {0};
  SetEntries(n, {{180, 180, 190}}, kCodes, kMappings, 1);
  // One spoke from the hub to the rim along +z (a thin box).
  QmeObject spoke;
  SetLabel(spoke, "spoke");
  spoke.groupCount = 1;
  spoke.lodDistance[0] = Fx(1000);
  const float h = 0.02f, inner = 0.05f, outer = radius * 0.95f;
  for (int i = 0; i < 8; ++i) {
    QmePoint p;
    p.position = {Fx((i & 1) ? h : -h), Fx((i & 2) ? h : -h), Fx((i & 4) ? outer : inner)};
    spoke.points.push_back(p);
  }
  const uint16_t faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : faces) {
    AddTriangle(spoke, 0, 0, f[0], f[1], f[2], 0);
    AddTriangle(spoke, 0, 0, f[0], f[2], f[3], 0);
  }
  AddMaterial(spoke, "TYRE", 0);
  AddSurface(spoke, 0);
  AddMapping(spoke, "spoke", 3, -radius, radius, -radius, radius, 0);
  SetEntries(spoke, {{200, 200, 210}}, kCodes, kMappings, 1);
  n.children.push_back(std::move(spoke));
  return n;
}

namespace {
bool MakeDirs(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool WriteMeshContent(const std::string& root, std::string* err) {
  const std::string data = root + "/data";
  if (!MakeDirs(data + "/veh", err) || !MakeDirs(data + "/hmn", err) || !MakeDirs(data + "/pic", err)) return false;
  for (int i = 0; i < kBodyModelCount; ++i) {
    const std::string path = data + "/veh/" + gBodyModelCodes[i] + ".vob";
    if (!SaveQmeObjectFile(MakeBodyModel(i), path)) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  if (!SaveQmeObjectFile(MakeHelmetModel(), data + "/hmn/helmet.qme")) {
    if (err) *err = "cannot write the helmet mesh";
    return false;
  }
  if (!WriteHumanContent(root, err)) return false;
  // The entry screen's background: a dusk gradient.
  RgbImage bkg;
  bkg.width = 256;
  bkg.height = 128;
  bkg.rgb.resize(static_cast<size_t>(bkg.width) * bkg.height * 3);
  for (int y = 0; y < bkg.height; ++y)
    for (int x = 0; x < bkg.width; ++x) {
      uint8_t* p = &bkg.rgb[(static_cast<size_t>(y) * bkg.width + x) * 3];
      p[0] = static_cast<uint8_t>(30 + y);
      p[1] = static_cast<uint8_t>(40 + y / 2);
      p[2] = static_cast<uint8_t>(90 + x / 4);
    }
  if (!WriteJpeg(data + "/pic/bkg_entry.jpg", bkg)) {
    if (err) *err = "cannot write the entry background";
    return false;
  }
  // The race setup screen's background (slate with a lighter band) and the
  // garage picture the in-game session shows behind its menus (warm grey).
  const char* const names[2] = {"/pic/bkg_setup.jpg", "/pic/bkg_garage.jpg"};
  for (int k = 0; k < 2; ++k) {
    for (int y = 0; y < bkg.height; ++y)
      for (int x = 0; x < bkg.width; ++x) {
        uint8_t* p = &bkg.rgb[(static_cast<size_t>(y) * bkg.width + x) * 3];
        const int band = (y > 40 && y < 56) ? 30 : 0;
        p[0] = static_cast<uint8_t>(k ? 70 + y / 4 : 35 + band);
        p[1] = static_cast<uint8_t>(k ? 62 + y / 4 : 45 + band + x / 16);
        p[2] = static_cast<uint8_t>(k ? 55 + x / 16 : 60 + band + y / 3);
      }
    if (!WriteJpeg(data + names[k], bkg)) {
      if (err) *err = std::string("cannot write ") + names[k];
      return false;
    }
  }
  return true;
}


// --- Human figures -----------------------------------------------------------

namespace {

struct KitBone {
  uint32_t flags;  // 1 a mirrored pair (left at +x, right at -x)
  float half[3];
  float pos[3];
};

// Box bones: body 0 the head, body 1 the neck (the car drawing turns them),
// then torso and pelvis, mirrored upper and lower arms and legs. A seated
// driver: y forward, z up, metres from the hip point.
std::vector<KitBone> KitBones(float scale) {
  const float s = scale;
  return {
      {0, {0.09f * s, 0.10f * s, 0.11f * s}, {0, 0.05f * s, 0.78f * s}},   // head
      {0, {0.05f * s, 0.05f * s, 0.05f * s}, {0, 0.03f * s, 0.64f * s}},   // neck
      {0, {0.18f * s, 0.11f * s, 0.22f * s}, {0, 0, 0.38f * s}},           // torso
      {0, {0.17f * s, 0.12f * s, 0.09f * s}, {0, 0, 0.08f * s}},           // pelvis
      {1, {0.05f * s, 0.14f * s, 0.05f * s}, {0.22f * s, 0.12f * s, 0.48f * s}},  // upper arm
      {1, {0.04f * s, 0.13f * s, 0.04f * s}, {0.20f * s, 0.38f * s, 0.45f * s}},  // forearm
      {1, {0.07f * s, 0.22f * s, 0.07f * s}, {0.10f * s, 0.24f * s, 0.06f * s}},  // thigh
      {1, {0.05f * s, 0.06f * s, 0.22f * s}, {0.10f * s, 0.50f * s, -0.12f * s}}, // shin
  };
}

// Joints: neck-head, torso-neck, pelvis-torso, torso-upper arm, upper
// arm-forearm, pelvis-thigh, thigh-shin.
void AddJoints(HumanSkeleton& sk) {
  const uint32_t pairs[7][3] = {{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {2, 4, 1}, {4, 5, 1}, {3, 6, 1}, {6, 7, 1}};
  for (const auto& p : pairs) {
    SkeletonJoint j;
    j.kind = (p[1] == 5 || p[1] == 7) ? 1 : 0;
    j.flags = p[2];
    j.boneA = p[0];
    j.boneB = p[1];
    const SkeletonBone& a = sk.bones[p[0]];
    const SkeletonBone& b = sk.bones[p[1]];
    j.position = {(a.position.x + b.position.x) / 2, (a.position.y + b.position.y) / 2,
                  (a.position.z + b.position.z) / 2};
    j.limits[0] = 30.0f;
    j.limits[1] = 60.0f;
    sk.joints.push_back(j);
  }
}

// Key k of n: every body at its bone's rest place; the arms of a steering
// animation move forward and back with the wheel (full left lock first).
AnimTrack KitKey(const HumanSkeleton& sk, int k, int n, bool steer) {
  AnimTrack key;
  key.value = n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
  const float lock = n > 1 ? -1.0f + 2.0f * key.value : 0.0f;
  for (size_t b = 0; b < sk.bones.size(); ++b) {
    const SkeletonBone& bone = sk.bones[b];
    for (int side = 0; side < ((bone.flags & 1) ? 2 : 1); ++side) {
      FixedFrame f{};
      f.m = gIdentityFixedMat3;
      f.t = bone.position;
      if (side) f.t.x = -f.t.x;
      if (steer && (b == 4 || b == 5)) f.t.y += Fx(0.06f * lock * (side ? -1.0f : 1.0f));
      key.placements.push_back(f);
    }
  }
  return key;
}

Animation KitAnimation(const HumanSkeleton& sk, int keys, bool steer) {
  Animation a;
  for (int k = 0; k < keys; ++k) a.keys.push_back(KitKey(sk, k, keys, steer));
  a.keyCount = static_cast<uint16_t>(keys);
  return a;
}

enum class Pose { kStanding, kPointLeft, kPointRight, kSeated };

// A key of one pose, feet at z = 0: standing (thighs and arms turned
// upright), one arm held out to its side, or seated on a seat `seat` metres
// high (the driver's rest pose lifted, the shins lowered to the floor).
AnimTrack PoseKey(const HumanSkeleton& sk, Pose pose, float scale, float seat) {
  FixedMat3 upright, sideways;  // a quarter turn about x, and about z
  FixedMat3::Set(upright, 65536, 0, 0, 0, 0, -65536, 0, 65536, 0);
  FixedMat3::Set(sideways, 0, -65536, 0, 65536, 0, 0, 0, 0, 65536);
  const float s = scale, lift = 0.88f * s;
  AnimTrack key;
  for (size_t b = 0; b < sk.bones.size(); ++b) {
    const SkeletonBone& bone = sk.bones[b];
    for (int side = 0; side < ((bone.flags & 1) ? 2 : 1); ++side) {
      const float sign = side ? -1.0f : 1.0f;  // left at +x
      FixedFrame f{};
      f.m = gIdentityFixedMat3;
      f.t = bone.position;
      if (side) f.t.x = -f.t.x;
      if (pose == Pose::kSeated) {
        f.t.z += Fx(seat);
        if (b == 7) f.t.z -= Fx(std::max(0.0f, seat - 0.34f * s));  // the shins reach the floor
      } else {
        const bool out = (pose == Pose::kPointLeft && side == 0) || (pose == Pose::kPointRight && side == 1);
        f.t.z += Fx(lift);
        switch (b) {
          case 4:  // upper arm
          case 5:  // forearm
            if (out) {
              f.m = sideways;
              f.t = {Fx(sign * (b == 4 ? 0.36f : 0.63f) * s), 0, Fx(lift + 0.55f * s)};
            } else {
              f.m = upright;
              f.t = {Fx(sign * 0.22f * s), 0, Fx(lift + (b == 4 ? 0.34f : 0.07f) * s)};
            }
            break;
          case 6:  // thigh
            f.m = upright;
            f.t = {Fx(sign * 0.10f * s), 0, Fx(lift - 0.22f * s)};
            break;
          case 7:  // shin
            f.t = {Fx(sign * 0.10f * s), 0, Fx(lift - 0.66f * s)};
            break;
          default:
            f.t.y = 0;
            break;
        }
      }
      key.placements.push_back(f);
    }
  }
  return key;
}

Animation PoseAnimation(const HumanSkeleton& sk, Pose pose, float scale, float seat = 0.0f) {
  Animation a;
  a.keys.push_back(PoseKey(sk, pose, scale, seat));
  a.keyCount = 1;
  return a;
}

// The pose sets after the driver's: the track-side figures' standing and
// pointing poses (class bits 0, 8 and 9, flag word 0), the crowd's standing
// pose (flag word 0: any seat height) and its seated poses, one for any
// seat up to 1 m (flag word 1; the height range is 0..1, the file keeps no
// range without a blend) and one a blend between a seat of 0.35 m and one
// of 0.65 m over the heights 0.3..0.7 m.
void AddPoseSets(HumanSkeleton& sk, float scale) {
  const auto add = [&](uint32_t flags, uint32_t classBit, Animation a, Animation b, float low, float high) {
    PoseSet p;
    p.flags = flags;
    p.value = 1u << classBit;
    p.a = std::move(a);
    p.b = std::move(b);
    p.params[0] = low;
    p.params[1] = high;
    sk.poseSets.push_back(std::move(p));
  };
  add(0, kPoseClassTrackSide, PoseAnimation(sk, Pose::kStanding, scale), {}, 0.0f, 1.0f);
  add(0, kPoseClassPointLeft, PoseAnimation(sk, Pose::kPointLeft, scale), {}, 0.0f, 1.0f);
  add(0, kPoseClassPointRight, PoseAnimation(sk, Pose::kPointRight, scale), {}, 0.0f, 1.0f);
  add(0, kPoseClassCrowdStanding, PoseAnimation(sk, Pose::kStanding, scale), {}, 0.0f, 1.0f);
  add(1, kPoseClassCrowdSeated, PoseAnimation(sk, Pose::kSeated, scale, 0.34f * scale), {}, 0.0f, 1.0f);
  add(4, kPoseClassCrowdSeated, PoseAnimation(sk, Pose::kSeated, scale, 0.35f),
      PoseAnimation(sk, Pose::kSeated, scale, 0.65f), 0.3f, 0.7f);
}

HumanSkeleton KitSkeleton(float scale) {
  HumanSkeleton sk;
  sk.density = 1000.0f;
  for (const KitBone& kb : KitBones(scale)) {
    SkeletonBone b;
    b.flags = kb.flags;
    for (int i = 0; i < 3; ++i) b.halfSize[i] = kb.half[i];
    b.position = {Fx(kb.pos[0]), Fx(kb.pos[1]), Fx(kb.pos[2])};
    b.colour[0] = 200, b.colour[1] = 160, b.colour[2] = 130, b.colour[3] = 255;
    sk.bones.push_back(b);
  }
  AddJoints(sk);
  sk.animations[0] = KitAnimation(sk, 1, false);  // still
  sk.animationCount = 1;
  PoseSet p;
  p.a = KitAnimation(sk, 1, false);
  sk.poseSets.push_back(p);
  AddPoseSets(sk, scale);
  return sk;
}

// A figure: one box per bone at each of four levels, skinned to its bone;
// mirrored bones are drawn on both sides. Entries: suit (M1), helmet and
// gloves (M2), skin (S_).
QmeObject KitFigureMesh(const HumanSkeleton& sk, const std::vector<std::vector<uint8_t>>& variants) {
  QmeObject n;
  SetLabel(n, "figure");
  std::snprintf(n.name, sizeof n.name, "figure");
  n.lodCount = 4;
  n.groupCount = 1;
  const float dist[4] = {6, 20, 60, 1000};
  for (int i = 0; i < 4; ++i) n.lodDistance[i] = Fx(dist[i]);
  for (int lod = 0; lod < 4; ++lod) {
    for (size_t b = 0; b < sk.bones.size(); ++b) {
      const SkeletonBone& bone = sk.bones[b];
      const uint16_t base = static_cast<uint16_t>(n.points.size());
      for (int i = 0; i < 8; ++i) {
        QmePoint p;
        p.bone = static_cast<uint8_t>(b);
        p.position = {bone.position.x + Fx((i & 1) ? bone.halfSize[0] : -bone.halfSize[0]),
                      bone.position.y + Fx((i & 2) ? bone.halfSize[1] : -bone.halfSize[1]),
                      bone.position.z + Fx((i & 4) ? bone.halfSize[2] : -bone.halfSize[2])};
        n.points.push_back(p);
      }
      const uint8_t colour = b == 0 ? 1 : (b == 5 ? 2 : 0);
      const uint8_t mirror = (bone.flags & 1) ? 1 : 0;
      const uint16_t faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
      for (const auto& f : faces) {
        AddTriangle(n, lod, colour, static_cast<uint16_t>(base + f[0]), static_cast<uint16_t>(base + f[1]),
                    static_cast<uint16_t>(base + f[2]), mirror);
        AddTriangle(n, lod, colour, static_cast<uint16_t>(base + f[0]), static_cast<uint16_t>(base + f[2]),
                    static_cast<uint16_t>(base + f[3]), mirror);
      }
    }
  }
  AddMaterial(n, "", 0);
  AddSurface(n, 0);
  AddMapping(n, "figure", 3, -0.3f, 0.3f, -0.3f, 0.9f, 0);
  static const char* const kCodes[3] = {"M1", "M2", "S_"};
  static const uint16_t kMappings[3] = {0, 0, 0};
  SetEntries(n, variants, kCodes, kMappings, 3);
  n.colourCodes.Apply(0);
  return n;
}

}  // namespace

HumanFile MakeHumanFile() {
  HumanFile f;
  f.skeletons.push_back(KitSkeleton(1.0f));   // male
  f.skeletons.push_back(KitSkeleton(0.94f));  // female
  const std::vector<std::vector<uint8_t>> suits = {{200, 30, 30, 240, 240, 240, 220, 180, 150},
                                                   {30, 60, 200, 250, 210, 40, 200, 160, 130}};
  const std::vector<std::vector<uint8_t>> marshal = {{240, 110, 20, 60, 60, 60, 220, 180, 150},
                                                     {240, 220, 40, 60, 60, 60, 170, 130, 100}};
  // Shirt, trousers and skin of the spectators.
  const std::vector<std::vector<uint8_t>> crowd = {
      {90, 120, 90, 60, 60, 60, 220, 180, 150},   {150, 150, 160, 90, 60, 40, 170, 130, 100},
      {200, 40, 40, 40, 50, 90, 230, 190, 160},   {240, 240, 230, 70, 70, 80, 120, 85, 60},
      {40, 90, 170, 120, 110, 90, 200, 160, 130}, {230, 190, 40, 50, 50, 50, 225, 185, 155}};
  struct Figure {
    uint32_t flags, skeleton;
    const std::vector<std::vector<uint8_t>>* colours;
  };
  const Figure figures[] = {{kFigureDriver, 0, &suits}, {kFigureDriver, 1, &suits}, {kFigureTrackSide, 0, &marshal},
                            {kFigureCrowd, 0, &crowd},  {kFigureCrowd, 1, &crowd}};
  for (const Figure& fig : figures) {
    FigureRecord r;
    r.flags = fig.flags;
    r.skeleton = fig.skeleton;
    r.value = 1.0f;  // the figure's scale
    r.mesh = KitFigureMesh(f.skeletons[fig.skeleton], *fig.colours);
    f.figures.push_back(std::move(r));
  }
  return f;
}

Animation MakeFigureAnimation(int skeleton, bool steer) {
  const HumanSkeleton sk = KitSkeleton(skeleton == 0 ? 1.0f : 0.94f);
  return KitAnimation(sk, steer ? 9 : 1, steer);
}

bool WriteHumanContent(const std::string& root, std::string* err) {
  const std::string data = root + "/data";
  if (!MakeDirs(data, err) || !MakeDirs(data + "/hmn", err) || !MakeDirs(data + "/move", err)) return false;
  if (!SaveHumanFile(MakeHumanFile(), data + "/hmn/hmn.hmn")) {
    if (err) *err = "cannot write the human figures";
    return false;
  }
  for (int skeleton = 0; skeleton < 2; ++skeleton)
    for (bool steer : {true, false}) {
      const std::string path = data + "/move/" + (steer ? "steer" : "sit") + "_" + kFigureAnimationName +
                               (skeleton ? "_F" : "") + ".ban";
      if (!SaveAnimationFile(MakeFigureAnimation(skeleton, steer), path)) {
        if (err) *err = "cannot write " + path;
        return false;
      }
    }
  return true;
}

}  // namespace kit

// --- Track-side models of the sample world ----------------------------------

namespace kit {
namespace {

// A box from (x0, y0, z0) to (x1, y1, z1) at a level, one colour entry.
void AddBox(QmeObject& n, int lod, uint8_t colour, float x0, float x1, float y0, float y1, float z0, float z1) {
  const uint16_t base = static_cast<uint16_t>(n.points.size());
  for (int i = 0; i < 8; ++i) {
    QmePoint p;
    p.position = {Fx((i & 1) ? x1 : x0), Fx((i & 2) ? y1 : y0), Fx((i & 4) ? z1 : z0)};
    n.points.push_back(p);
  }
  const uint16_t faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : faces) {
    AddTriangle(n, lod, colour, static_cast<uint16_t>(base + f[0]), static_cast<uint16_t>(base + f[1]),
                static_cast<uint16_t>(base + f[2]), 0);
    AddTriangle(n, lod, colour, static_cast<uint16_t>(base + f[0]), static_cast<uint16_t>(base + f[2]),
                static_cast<uint16_t>(base + f[3]), 0);
  }
}

// One untextured surface per colour entry: entry k maps to surface k, whose
// material is material k.
void PlainEntries(QmeObject& n, const std::vector<const char*>& materials, const std::vector<std::vector<uint8_t>>& rgb,
                  const char* const* codes) {
  std::vector<uint16_t> mappings;
  std::vector<uint8_t> row;
  for (size_t k = 0; k < materials.size(); ++k) {
    AddMaterial(n, materials[k], 0);
    AddSurface(n, static_cast<uint8_t>(k));
    AddMapping(n, "plain", 3, 0, 1, 0, 1, static_cast<uint32_t>(k));
    mappings.push_back(static_cast<uint16_t>(k));
    row.insert(row.end(), rgb[k].begin(), rgb[k].end());
  }
  SetEntries(n, {row}, codes, mappings.data(), static_cast<int>(materials.size()));
}

// A closed upright prism of `sides` faces round the z axis from z0 to z1,
// its corners `radius` from the axis, one colour entry: side walls and two
// capping fans, every face wound outwards.
void AddPrism(QmeObject& n, int lod, uint8_t colour, int sides, float radius, float z0, float z1) {
  const uint16_t base = static_cast<uint16_t>(n.points.size());
  for (int k = 0; k < sides; ++k) {
    float s, c;
    sim::SinCos(2.0f * kPi * static_cast<float>(k) / static_cast<float>(sides), s, c);
    for (float z : {z0, z1}) {
      QmePoint p;
      p.position = {Fx(radius * c), Fx(radius * s), Fx(z)};
      n.points.push_back(p);
    }
  }
  const auto low = [&](int k) { return static_cast<uint16_t>(base + 2 * (k % sides)); };
  const auto high = [&](int k) { return static_cast<uint16_t>(base + 2 * (k % sides) + 1); };
  for (int k = 0; k < sides; ++k) {
    AddTriangle(n, lod, colour, low(k), low(k + 1), high(k + 1), 0);
    AddTriangle(n, lod, colour, low(k), high(k + 1), high(k), 0);
  }
  for (int k = 1; k + 1 < sides; ++k) {
    AddTriangle(n, lod, colour, high(0), high(k), high(k + 1), 0);
    AddTriangle(n, lod, colour, low(0), low(k + 1), low(k), 0);
  }
}

}  // namespace

QmeObject MakeStartLightModel() {
  QmeObject n;
  SetLabel(n, "startlight");
  std::snprintf(n.name, sizeof n.name, "startlight");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(1000);
  // A post, a housing facing -y and four lamps on its face, bottom to top
  // green, red 3, red 2, red 1.
  AddBox(n, 0, 0, -0.08f, 0.08f, -0.08f, 0.08f, 0.0f, 3.0f);
  AddBox(n, 0, 0, -0.3f, 0.3f, -0.2f, 0.2f, 3.0f, 5.0f);
  for (int k = 0; k < 4; ++k) {
    const float z = 3.2f + 0.45f * static_cast<float>(k);
    AddBox(n, 0, static_cast<uint8_t>(4 - k), -0.18f, 0.18f, -0.3f, -0.2f, z, z + 0.36f);
  }
  static const char* const kCodes[5] = {"H_", "L1", "L2", "L3", "L4"};
  PlainEntries(n, {"", "l_red1", "l_red2", "l_red3", "l_green"},
               {{40, 40, 44}, {50, 20, 20}, {50, 20, 20}, {50, 20, 20}, {20, 50, 20}}, kCodes);
  return n;
}

QmeObject MakeBarrierModel() {
  QmeObject n;
  SetLabel(n, "barrier");
  std::snprintf(n.name, sizeof n.name, "barrier");
  n.groupCount = 1;
  n.lodCount = 3;
  n.lodDistance[0] = Fx(20);
  n.lodDistance[1] = Fx(50);
  n.lodDistance[2] = Fx(150);
  // 4 m along x, 0.5 m thick, 1 m high: red and white blocks, fewer with
  // each level, the last a single red block.
  for (int level = 0; level < 3; ++level) {
    const int blocks = level == 0 ? 8 : level == 1 ? 2 : 1;
    for (int b = 0; b < blocks; ++b) {
      const float x0 = -2.0f + 4.0f * static_cast<float>(b) / static_cast<float>(blocks);
      const float x1 = -2.0f + 4.0f * static_cast<float>(b + 1) / static_cast<float>(blocks);
      AddBox(n, level, static_cast<uint8_t>(level == 2 ? 0 : b & 1), x0, x1, -0.25f, 0.25f, 0.0f, 1.0f);
    }
  }
  static const char* const kCodes[2] = {"R_", "W_"};
  PlainEntries(n, {"", ""}, {{190, 30, 30}, {220, 220, 220}}, kCodes);
  return n;
}

QmeObject MakeChalkLineModel() {
  QmeObject n;
  SetLabel(n, "chalk line");
  std::snprintf(n.name, sizeof n.name, "chalk line");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(80);
  // A white stripe 2 m across the heading, 0.1 m wide, 1 cm thick.
  AddBox(n, 0, 0, -1.0f, 1.0f, -0.05f, 0.05f, 0.0f, 0.01f);
  static const char* const kCodes[1] = {"W_"};
  PlainEntries(n, {""}, {{240, 240, 240}}, kCodes);
  return n;
}

QmeObject MakeTyreStackModel() {
  QmeObject n;
  SetLabel(n, "tyre stack");
  std::snprintf(n.name, sizeof n.name, "tyre stack");
  n.groupCount = 1;
  n.lodCount = 2;
  n.lodDistance[0] = Fx(40);
  n.lodDistance[1] = Fx(200);
  // Three tyres of 12 faces, black and dark grey by turns; the far level
  // (the body's hull) one octagonal column of their height.
  for (int k = 0; k < 3; ++k)
    AddPrism(n, 0, static_cast<uint8_t>(k & 1), 12, 0.33f, 0.25f * static_cast<float>(k),
             0.25f * static_cast<float>(k + 1));
  AddPrism(n, 1, 0, 8, 0.33f, 0.0f, 0.75f);
  static const char* const kCodes[2] = {"B_", "G_"};
  PlainEntries(n, {"", ""}, {{25, 25, 28}, {60, 60, 64}}, kCodes);
  return n;
}

QmeObject MakeBarrierBlockModel() {
  QmeObject n;
  SetLabel(n, "barrier block");
  std::snprintf(n.name, sizeof n.name, "barrier block");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(300);
  // A grey concrete block 2 m across the heading, 0.6 m thick, 0.8 m high.
  AddBox(n, 0, 0, -1.0f, 1.0f, -0.3f, 0.3f, 0.0f, 0.8f);
  static const char* const kCodes[1] = {"C_"};
  PlainEntries(n, {""}, {{150, 150, 145}}, kCodes);
  return n;
}

}  // namespace kit

namespace kit {

QmeObject MakeWindMastModel() {
  QmeObject n;
  SetLabel(n, "windmast");
  std::snprintf(n.name, sizeof n.name, "windmast");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(1000);
  // A white mast 6 m high with a grey head; its first child, the three cups
  // on their arms about the mast's top, turns in the wind.
  AddBox(n, 0, 0, -0.06f, 0.06f, -0.06f, 0.06f, 0.0f, 6.0f);
  AddBox(n, 0, 1, -0.12f, 0.12f, -0.12f, 0.12f, 6.0f, 6.2f);
  static const char* const kCodes[2] = {"W_", "G_"};
  PlainEntries(n, {"", ""}, {{235, 235, 235}, {90, 90, 95}}, kCodes);
  QmeObject cups;
  SetLabel(cups, "cups");
  std::snprintf(cups.name, sizeof cups.name, "cups");
  cups.groupCount = 1;
  cups.lodDistance[0] = Fx(1000);
  cups.position = {0, 0, Fx(6.25f)};
  AddBox(cups, 0, 0, -0.5f, 0.5f, -0.02f, 0.02f, -0.02f, 0.02f);
  AddBox(cups, 0, 0, -0.02f, 0.02f, -0.5f, 0.5f, -0.02f, 0.02f);
  AddBox(cups, 0, 1, 0.42f, 0.56f, -0.07f, 0.07f, -0.07f, 0.07f);
  AddBox(cups, 0, 1, -0.56f, -0.42f, -0.07f, 0.07f, -0.07f, 0.07f);
  AddBox(cups, 0, 1, -0.07f, 0.07f, 0.42f, 0.56f, -0.07f, 0.07f);
  static const char* const kCupCodes[2] = {"A_", "C_"};
  PlainEntries(cups, {"", ""}, {{60, 60, 65}, {230, 60, 30}}, kCupCodes);
  n.children.push_back(std::move(cups));
  return n;
}

}  // namespace kit

namespace kit {

QmeObject MakeGrandstandModel() {
  QmeObject n;
  SetLabel(n, "grandstand");
  std::snprintf(n.name, sizeof n.name, "grandstand");
  n.groupCount = 1;
  n.lodDistance[0] = Fx(1000);
  // Three concrete tiers along x, each 1.2 m deep and 0.6 m above the one in
  // front, the first 2.4 m behind the origin (+y), and a back wall.
  for (int k = 0; k < kGrandstandTiers; ++k) {
    const float y = kGrandstandFirstTier + kGrandstandTierDepth * static_cast<float>(k);
    AddBox(n, 0, 0, -kGrandstandLength / 2, kGrandstandLength / 2, y - kGrandstandTierDepth / 2,
           y + kGrandstandTierDepth / 2, 0.0f, kGrandstandTierRise * static_cast<float>(k + 1));
  }
  const float back = kGrandstandFirstTier + kGrandstandTierDepth * (static_cast<float>(kGrandstandTiers) - 0.5f);
  AddBox(n, 0, 1, -kGrandstandLength / 2, kGrandstandLength / 2, back, back + 0.2f, 0.0f,
         kGrandstandTierRise * static_cast<float>(kGrandstandTiers) + 1.5f);
  static const char* const kCodes[2] = {"T_", "B_"};
  PlainEntries(n, {"", ""}, {{170, 168, 160}, {120, 40, 40}}, kCodes);
  return n;
}

}  // namespace kit
