#include "kit/cardefs.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/datafile.h"
#include "gfx/colour.h"
#include "base/qmeobject.h"
#include "kit/vehicles.h"
#include "platform/files.h"
#include "vehicle/catalogue.h"
#include "vehicle/engine.h"
#include "vehicle/enginefile.h"
#include "vehicle/setup.h"

namespace kit {

namespace {

constexpr int32_t kVersion = 251;

const int kBodies[kCarCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 11, 11, 1, 5, 9, 12, 4, 10};

// The cockpit dashboard of each car (0 none; 1 and 2 analogue clocks on
// black and on white, 3 the bar-graph rev counter, 4 and 5 the LCD display,
// 6 the rev lights), spread so that every family and its branches are
// driven: GAV (class 5) shows the digital speed on analogue clocks, PLT the
// boost dial, KOR (class 11) and NOL (class 10) the LCD, MRW (class 4) and
// RSK the second LCD, CIT, IRG and TAR the rev lights.
const uint32_t kDashTypes[kCarCount] = {1, 1, 6, 2, 1, 3, 1, 0, 6, 3, 4, 2, 5, 4, 2, 1, 3, 5, 1, 6};

struct Kind {
  uint32_t flags, drive, suspension, gearPositions;
  float lump, lumpY, lumpZ;
  float wheelX, wheelY, wheelZ, tread, aspect, rim, rimWidth, travel, track;
  float driver[3], engine[3], tank[3], tankLitres;
  float ratios[7], finalDrive;
  float spring[2], bump, rebound, antiRoll[2], brake, pressure;
  uint8_t tyreType, centreDiff, rearDiff, frontDiff, wingRear, wingFront;
  float aero[4][3];  // lift area, drag area, side drag
};

// clang-format off
const Kind kKinds[5] = {
    // Hatch: front drive, H-pattern, suspension 1.
    {0x80000u | 0x100u | 0x40u, 2, 1, 7, 620.0f, 0.1f, 0.35f,
     0.74f, 1.25f, 0.30f, 0.185f, 0.6f, 0.19f, 0.15f, 0.22f, 1.48f,
     {0.37f, -0.2f, 0.25f}, {0.0f, 1.35f, 0.45f}, {0.0f, -1.0f, 0.3f}, 45.0f,
     {3.4f, 2.0f, 1.4f, 1.05f, 0.85f, 0.5f, 0.5f}, 4.0f,
     {28000.0f, 32000.0f}, 2000.0f, 3000.0f, {6000.0f, 9000.0f}, 1000.0f, 210.0f,
     5, 0, 0, 0, 0, 0,
     {{0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 0.0f}, {0.05f, 0.40f, 1.2f}}},
    // GT: rear drive, suspension 4, pit limiter.
    {0x40000000u | 0x80000u | 0x100u, 1, 4, 8, 900.0f, -0.1f, 0.35f,
     0.78f, 1.35f, 0.32f, 0.255f, 0.4f, 0.23f, 0.22f, 0.20f, 1.56f,
     {0.40f, -0.4f, 0.2f}, {0.0f, 1.2f, 0.4f}, {0.0f, -1.2f, 0.3f}, 90.0f,
     {3.0f, 2.1f, 1.6f, 1.3f, 1.1f, 0.95f, 0.5f}, 3.6f,
     {60000.0f, 70000.0f}, 3500.0f, 5000.0f, {15000.0f, 20000.0f}, 1800.0f, 200.0f,
     2, 0, 3, 0, 0, 0,
     {{0, 0, 0}, {0, 0, 0}, {-0.1f, 0.0f, 0.0f}, {0.02f, 0.42f, 1.2f}}},
    // Rally: four-wheel drive, viscous centre, suspension 3.
    {0x80000u | 0x100u | 0x400u, 3, 3, 7, 800.0f, 0.0f, 0.4f,
     0.75f, 1.28f, 0.31f, 0.205f, 0.55f, 0.19f, 0.16f, 0.26f, 1.50f,
     {0.38f, -0.3f, 0.25f}, {0.0f, 1.3f, 0.45f}, {0.0f, -1.1f, 0.3f}, 60.0f,
     {3.2f, 2.1f, 1.55f, 1.2f, 0.95f, 0.5f, 0.5f}, 4.3f,
     {35000.0f, 38000.0f}, 2500.0f, 3800.0f, {8000.0f, 10000.0f}, 1300.0f, 200.0f,
     5, 1, 3, 3, 0, 0,
     {{0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 0.0f}, {0.04f, 0.42f, 1.2f}}},
    // Kart: solid rear axle, suspension 0, one gear.
    {0x80000u, 1, 0, 3, 35.0f, -0.2f, 0.1f,
     0.55f, 0.52f, 0.14f, 0.13f, 0.45f, 0.08f, 0.12f, 0.03f, 1.10f,
     {0.0f, -0.25f, 0.05f}, {0.2f, -0.45f, 0.12f}, {0.0f, 0.3f, 0.12f}, 8.0f,
     {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f}, 5.5f,
     {20000.0f, 20000.0f}, 200.0f, 300.0f, {0.0f, 0.0f}, 150.0f, 100.0f,
     0, 0, 1, 0, 0, 0,
     {{0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.35f, 1.0f}}},
    // Formula: rear drive, wings, suspension 4, pit limiter, the brake
    // balance and both anti-roll bars adjustable while driving.
    {0x40000000u | 0x80000u | 0x2000u | 0x20000u | 0x40000u, 1, 4, 8, 330.0f, -0.2f, 0.2f,
     0.70f, 1.45f, 0.30f, 0.30f, 0.35f, 0.2f, 0.27f, 0.08f, 1.40f,
     {0.0f, -0.3f, 0.05f}, {0.0f, -0.9f, 0.25f}, {0.0f, -0.4f, 0.25f}, 60.0f,
     {2.8f, 2.1f, 1.7f, 1.4f, 1.2f, 1.05f, 0.5f}, 4.0f,
     {80000.0f, 90000.0f}, 4000.0f, 6000.0f, {20000.0f, 25000.0f}, 1000.0f, 150.0f,
     0, 0, 3, 0, 10, 10,
     {{-0.35f, 0.12f, 0.6f}, {-0.3f, 0.08f, 0.4f}, {-0.2f, 0.02f, 0.0f}, {0.0f, 0.35f, 1.2f}}},
};
// clang-format on

uint16_t RatioWord(float r) { return static_cast<uint16_t>((r - 0.5f) * 65535.0f / 7.0f + 0.5f); }

void MakeSetup(const Kind& k, int car, int variant, CarSetup* s) {
  MakeSampleSetup(s);
  s->brakeTorque = k.brake;
  s->brakeBalance = 65;
  s->frontTorqueSplit = k.drive == 3 ? 40 : 50;
  s->centreDiffType = k.centreDiff;
  s->rearWing = static_cast<uint8_t>(k.wingRear + 2 * variant);
  s->frontWing = static_cast<uint8_t>(k.wingFront + 2 * variant);
  s->steeringLock = k.suspension == 0 ? 30 : 32;
  const float shorten = 1.0f + 0.02f * (car % 5) + 0.05f * variant;
  for (int g = 0; g < 7; ++g) s->gears[g] = RatioWord(k.ratios[g]);
  s->finalDrive = RatioWord(k.finalDrive * shorten);
  for (int a = 0; a < 2; ++a) {
    AxleSetup& A = s->axles[a];
    A.springStiffness = k.spring[a];
    A.bumpDamping = k.bump;
    A.reboundDamping = k.rebound;
    A.antiRollStiffness = k.antiRoll[a];
    A.tyreType = k.tyreType;
    A.diffType = a == 0 ? k.rearDiff : k.frontDiff;
    A.caster = a == 1 ? 40 : 0;
    A.pressureLeft = A.pressureRight = static_cast<uint16_t>(k.pressure);
    A.camberLeft = A.camberRight = 40;
    A.toe = 9;
  }
  CarSetup::Validate(s);
}

void WriteTyreShape(DataFile& f, const Kind& k, bool front) {
  const float tread = front ? k.tread : k.tread * (k.suspension == 0 ? 1.2f : 1.0f);
  f.WriteF32(tread);
  f.WriteF32(k.aspect);
  f.WriteF32(k.rim);
  f.WriteF32(k.rimWidth);
  f.WriteU32(k.suspension);
  f.WriteF32(k.travel);
  f.WriteF32(0.0f);    // caster (from the setup)
  f.WriteF32(0.0f);
  f.WriteF32(front ? 0.15f : 0.0f);  // steering-axis inclination
  f.WriteF32(0.0f);    // camber base
  f.WriteF32(0.04f);   // hub offset
  f.WriteF32(k.track);
  f.WriteF32(0.0f);
  f.WriteF32(0.35f);   // arm 1
  f.WriteF32(0.30f);   // arm 2
  f.WriteF32(0.15f);   // upright half length
}

void WritePart(DataFile& f, float x, float y, float z, uint8_t kind) {
  f.WriteU32(static_cast<uint32_t>(static_cast<int32_t>(x * 65536.0f)));
  f.WriteU32(static_cast<uint32_t>(static_cast<int32_t>(y * 65536.0f)));
  f.WriteU32(static_cast<uint32_t>(static_cast<int32_t>(z * 65536.0f)));
  f.WriteF32(0.0f);
  f.WriteU16(0);
  f.WriteU8(kind);
  f.WriteU8(0);
}

// A colour as paint: the program reads paint channels from 10 to 160.
uint8_t Paint(uint8_t channel) { return static_cast<uint8_t>(10 + channel * 150 / 255); }

// The paint of colour set `set` (0 or 1) of the car: the first in the car's
// own colour, the second in the colour of the car seven places on, so that
// two cars of one model with different sets are told apart; the roof, sill
// and line shades (M2 to M4) grey.
CarColours KitColourSet(int car, int set) {
  CarColours c;
  std::snprintf(c.name, sizeof c.name, "%s", set == 0 ? "Standard" : "Second");
  uint8_t paint[3];
  KitCarColour(set == 0 ? car : (car + 7) % kCarCount, paint);
  const uint8_t greys[3] = {220, 90, 255};
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 3; ++k) c.body[j][k] = Paint(j == 0 ? paint[k] : greys[j - 1]);
    c.body[j][3] = 255;
    c.wheel[j][0] = c.wheel[j][1] = c.wheel[j][2] = 120;
    c.wheel[j][3] = 255;
  }
  return c;
}

void WriteStream(DataFile& f, int car) {
  const KitEngine& ke = KitEngineOf(car);
  const CarKind kind = KitCarKind(car);
  const Kind& k = kKinds[kind];
  const float vary = 1.0f + 0.04f * (car % 4);
  f.WriteU32(k.flags);
  f.WriteU32(static_cast<uint32_t>(ke.vehicleClass));
  f.WriteU32(gCarGearboxTypes[car]);
  f.WriteU8(k.drive);
  f.WriteU8(0), f.WriteU8(0), f.WriteU8(0);
  f.WriteF32(0.0f);
  Engine engine;
  MakeKitEngine(car, &engine);
  WriteEngine(engine, f, 1);
  // Two named setups.
  f.WriteU32(2);
  const char* names[2] = {"Road", "Race"};
  for (int v = 0; v < 2; ++v) {
    CarSetup s;
    MakeSetup(k, car, v, &s);
    f.WriteString(names[v], 16);
    CarSetup::Write(&s, f);
  }
  // Two colour sets.
  f.WriteU32(2);
  for (int v = 0; v < 2; ++v) CarColours::Write(KitColourSet(car, v), f);
  f.WriteU32(0);  // render option
  f.WriteU32(1);
  f.WriteString("STANDARD", 12);
  f.WriteU32(0xFFFFFFFFu);
  for (float v : k.engine) f.WriteF32(v);
  for (float v : k.driver) f.WriteF32(v);
  if (k.flags & 0x400u) f.WriteF32(0.0f), f.WriteF32(-1.0f), f.WriteF32(0.25f);
  for (float v : k.tank) f.WriteF32(v);
  f.WriteF32(0.0f), f.WriteF32(k.lumpY), f.WriteF32(k.lumpZ);
  f.WriteF32(k.lump * vary);
  f.WriteF32(0.0f), f.WriteF32(-1.6f), f.WriteF32(0.3f);
  f.WriteF32(0.0f);
  f.WriteF32(kind == kKart ? 1.6f : 7.85f), f.WriteF32(0.0f), f.WriteF32(0.7853982f);
  if (k.flags & 0x4000u) f.WriteF32(0.0f);
  if (k.flags & 0x80000u) f.WriteF32(k.tankLitres);
  f.WriteF32(0.2f), f.WriteF32(0.2f), f.WriteF32(0.2f);
  const bool traction = kind == kFormula || kind == kGrandTourer;  // traction control fitted
  f.WriteU32(traction ? 1u : 0u);
  if (traction) f.WriteU32(0), f.WriteU32(0);
  f.WriteU32(kDashTypes[car]);             // clock face (dash type)
  f.WriteU32(0), f.WriteU32(0);
  char code[4] = {};
  std::memcpy(code, gCarCodes[car], 3);
  f.WriteBytes(code, 4);
  const uint8_t wings[8] = {0, 30, 0, 0, 0, 30, 0, 0};
  f.WriteBytes(wings, 8);
  // Full part.
  f.WriteU32(k.gearPositions);
  f.WriteF32(-3.3f);
  char anim[8] = {'S', 'T', 'D', 0, 0, 0, 0, 0};
  f.WriteBytes(anim, 8);
  for (int i = 0; i < 8; ++i) {
    const uint8_t c[4] = {255, static_cast<uint8_t>(i < 2 ? 255 : 40), static_cast<uint8_t>(i < 2 ? 230 : 20), 255};
    f.WriteBytes(c, 4);
  }
  char model[4] = {};
  std::memcpy(model, gBodyModelCodes[KitCarBody(car)], 2);
  f.WriteBytes(model, 4);
  // Parts: four frame points and the three mount points of each axle.
  const float wy = k.wheelY;
  f.WriteU32(10);
  WritePart(f, 0.45f, wy, 0.2f, 0);
  WritePart(f, 0.45f, -wy, 0.2f, 0);
  WritePart(f, 0.45f, 0.0f, 0.5f, 0);
  WritePart(f, 0.0f, 0.0f, 0.1f, 0);
  for (int a = 0; a < 2; ++a) {
    const float y = a ? wy : -wy;
    WritePart(f, 0.30f, y, 0.10f, 1);  // mount point 2
    WritePart(f, 0.35f, y, 0.35f, 2);  // mount point 1
    WritePart(f, 0.35f, y, 0.60f, 3);  // mount point 3
  }
  // Links with mass: the side rails, the cross members, the roof hoop.
  f.WriteU32(4);
  const int16_t ends[4][2] = {{0, 1}, {0, 0}, {1, 1}, {0, 2}};
  const float perMetre = kind == kKart ? 3.0f : 12.0f;
  for (const auto& e : ends) {
    f.WriteU16(static_cast<uint16_t>(e[0]));
    f.WriteU16(static_cast<uint16_t>(e[1]));
    f.WriteF32(perMetre);
    f.WriteU32(0);
  }
  // Four wheels: rear left, rear right, front left, front right.
  f.WriteU32(4);
  const float wx[4] = {-k.wheelX, k.wheelX, -k.wheelX, k.wheelX};
  const float wyy[4] = {-wy, -wy, wy, wy};
  for (int i = 0; i < 4; ++i) f.WriteF32(wx[i]), f.WriteF32(wyy[i]), f.WriteF32(k.wheelZ);
  WriteTyreShape(f, k, false);
  WriteTyreShape(f, k, true);
  f.WriteU32(6);  // wheel mesh value: six rotated copies
  QmeObject wheel;
  wheel.Init();
  wheel.Write(f, false);
  // Wheel mesh data: four pairs, one colour row of two entries, no records.
  f.WriteU32(4);
  const float pairs[4][2] = {{0.0f, 1.0f}, {0.3f, 0.95f}, {0.7f, 0.8f}, {1.0f, 0.6f}};
  for (const auto& p : pairs) f.WriteF32(p[0]), f.WriteF32(p[1]);
  f.WriteU16(1);
  f.WriteU16(2);
  for (int e = 0; e < 2; ++e) {
    const uint8_t entry[16] = {static_cast<uint8_t>(e ? 30 : 180), static_cast<uint8_t>(e ? 30 : 180),
                               static_cast<uint8_t>(e ? 30 : 185), 0, 'M', static_cast<uint8_t>('1' + e)};
    f.WriteBytes(entry, 16);
  }
  f.WriteU32(0);
  for (const auto& a : k.aero) f.WriteF32(a[0]), f.WriteF32(a[1]), f.WriteF32(a[2]);
}

}  // namespace

CarKind KitCarKind(int car) {
  switch (KitEngineOf(car).vehicleClass) {
    case 2: return kHatch;
    case 5: return kGrandTourer;
    case 1:
    case 3: return kRally;
    case 6:
    case 7:
    case 8:
    case 9: return kKart;
    default: return kFormula;
  }
}

int KitCarBody(int car) { return kBodies[(car >= 0 && car < kCarCount) ? car : 0]; }

void KitCarColour(int car, uint8_t rgb[3]) {
  static const uint8_t kColours[kCarCount][3] = {
      {200, 40, 40},  {40, 90, 200},  {230, 200, 40}, {40, 160, 70},  {230, 120, 30}, {130, 50, 170}, {30, 170, 180},
      {220, 220, 220}, {60, 60, 60},  {190, 60, 120}, {120, 180, 40}, {40, 40, 140},  {170, 110, 60}, {250, 80, 160},
      {90, 200, 230}, {150, 20, 20},  {200, 180, 120}, {20, 110, 80}, {110, 110, 170}, {240, 150, 100},
  };
  const uint8_t* c = kColours[(car >= 0 && car < kCarCount) ? car : 0];
  rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

bool WriteCarDefinitionFile(int car, const std::string& path) {
  DataFile f;
  f.OpenWrite(nullptr, path, "VTLVEH", kVersion);
  if (!f.IsOpen()) return false;
  WriteStream(f, car);
  if (!f.Close()) return false;
  // The stored header carries six zero bytes where a file's magic stands.
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes) || bytes.size() < 8) return false;
  std::memset(bytes.data(), 0, 6);
  FILE* out = plat::OpenFile(path, "wb");
  if (!out) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

std::vector<uint8_t> MakeCarDefinitionImage(int car) {
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/vtl_cardef_%d_%d.veh", static_cast<int>(::getpid()), car);
  std::vector<uint8_t> bytes;
  if (WriteCarDefinitionFile(car, name)) plat::ReadWholeFile(name, bytes);
  plat::RemoveFile(name);
  return bytes;
}

bool WriteCarDefinitions(const std::string& data, std::string* err) {
  for (int i = 0; i < kCarCount; ++i) {
    const std::string path = data + "/veh/" + gCarCodes[i] + ".veh";
    if (!WriteCarDefinitionFile(i, path)) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace kit
