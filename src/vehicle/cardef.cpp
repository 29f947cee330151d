// The car's construction and its definition stream: the short load (up to
// the wing limits) for the screens and the full load that ends in the set-up
// and the first reset.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/report.h"
#include "base/textsafe.h"
#include "platform/files.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "gfx/gametextures.h"
#include "vehicle/catalogue.h"
#include "vehicle/enginefile.h"
#include "vehicle/enginefiles.h"
#include "vehicle/vehicleclass.h"

HostHandicap gHostHandicaps[20] = {};
char gLastLoadedCarCode[4] = {};

namespace {

constexpr uint32_t kMessageRed = 0xFF4040FFu;

bool Refuse(const char* code, const char* why) {
  DebugLogf("Car definition %.3s refused: %s", code ? code : "", why);
  return false;
}

// The old mesh fixes of streams before the current version.
void FixOldBodyNodes(QmeObject& node) {
  static const int32_t kMoves[5][4] = {{-3910, 73709, 3300, 73300},
                                       {8700, 60749, 11780, 60740},
                                       {6558, 53760, 9500, 53680},
                                       {16641, 70125, 25000, 70000},
                                       {13905, 74681, 19680, 73800}};
  if (node.kind == 10) {
    for (const auto& m : kMoves)
      if (node.position.x == m[0] && node.position.y == m[1]) {
        node.position.x = m[2];
        node.position.y = m[3];
        break;
      }
  }
  for (QmeObject& child : node.children) FixOldBodyNodes(child);
}

}  // namespace

Car::Car() {
  Init(1, 1, nullptr);
  mass = 1200.0f;
  stiffness = 0.0f;
  damping = 0.0f;
  frictionFactor = 0.5f;
  engine.Init();
  controls[ControlWord::kSteer] = 32768;
  controls[ControlWord::kShifterGear] = 255;
  gearPositions = 7;
  gearIndex = 1;
  wheelCount = 0;
  wheelMesh.Init();
  wheelMeshData.Init();
  for (CarConfiguration& c : configurations) c = CarConfiguration{};
  ResetRaceState();
  ClearStatusTexts();
}

Car::~Car() {
  ReleaseModel(1);
  if (plateHandle >= 0) ReleaseNumberPlate(plateHandle);
  wheelMesh.Free();
  wheelMeshData.Free();
  FreeGeometry();
}

bool Car::SetGear(int32_t gear) {
  if (gear < 0 || gear >= static_cast<int32_t>(gearPositions) || gear > 8) return false;
  gearIndex = gear;
  return true;
}

void Car::LoadEngineSound() {
  char* choice = EngineFiles().EngineSoundChoice(code);
  LoadEngineSound(code, choice);
}

int32_t Car::LoadDefinition(DataFile& f, int32_t version, const char* carCode, bool mirrored, int32_t animSet,
                            int32_t setupIdx, CarSetup* setupPointer, int32_t colourIdx, CarColours* coloursPointer,
                            uint32_t skinLimit, const char* plate, bool shortLoad) {
  const char* cc = carCode ? carCode : "";
  if (!f.IsOpen()) return Refuse(cc, "no stream");
  if (!shortLoad) {
    if (plate) std::memcpy(plateText, plate, sizeof plateText);
    plateHandle = -1;  // the number-plate service is the drawing's
    mirroredLayout = mirrored ? 1 : 0;
    animationSet = animSet;
  }
  if (!f.HasBytes(20)) return Refuse(cc, "cut short");
  definitionFlags = f.ReadU32();
  const uint32_t cls = f.ReadU32();
  if (cls >= static_cast<uint32_t>(kVehicleClassCount)) return Refuse(cc, "vehicle class out of range");
  vehicleClass = static_cast<uint8_t>(cls);
  twoStroke = gVehicleClasses[cls].twoStroke;
  const uint32_t gearbox = f.ReadU32();
  if (gearbox < 1 || gearbox > 5) return Refuse(cc, "gearbox type out of range");
  gearboxKind = static_cast<uint8_t>(gearbox);
  driveType = static_cast<uint8_t>(f.ReadU8());
  for (int i = 0; i < 3; ++i) (void)f.ReadU8();
  spareValue = f.ReadF32();
  if (!ReadEngine(engine, f, nullptr, 1)) return Refuse(cc, "engine block");

  if (!f.HasBytes(4)) return Refuse(cc, "cut short");
  const uint32_t n = f.ReadU32();
  if (n == 0 || !f.HasBytes(n, 140)) return Refuse(cc, "named setup count");
  namedSetups.assign(n, NamedSetup{});
  for (uint32_t i = 0; i < n; ++i)
    if (!NamedSetup::Read(&namedSetups[i], f, version)) return Refuse(cc, "named setup");
  if (!f.HasBytes(4)) return Refuse(cc, "cut short");
  const uint32_t m = f.ReadU32();
  if (m == 0 || !f.HasBytes(m, 48)) return Refuse(cc, "colour set count");
  colourSets.assign(m, CarColours{});
  for (uint32_t i = 0; i < m; ++i) CarColours::Read(&colourSets[i], f);
  if (!f.HasBytes(8)) return Refuse(cc, "cut short");
  renderOption = static_cast<int32_t>(f.ReadU32());
  const uint32_t k = f.ReadU32();
  if (!f.HasBytes(k, 16)) return Refuse(cc, "configuration count");
  for (CarConfiguration& c : configurations) c = CarConfiguration{};
  for (uint32_t i = 0; i < k; ++i) {
    CarConfiguration c{};
    f.ReadBytes(c.name, 12);
    c.value = f.ReadU32();
    if (i < static_cast<uint32_t>(kCarMaxConfigurations)) configurations[i] = c;
  }
  configurationCount = static_cast<int32_t>(k < 16 ? k : 16);

  auto read3 = [&](float* v) {
    for (int i = 0; i < 3; ++i) v[i] = f.ReadF32();
  };
  const uint64_t fixedFloats = 3 + 3 + ((definitionFlags & kDefRearSeats) ? 3 : 0) + 14 +
                               ((definitionFlags & kDefWheelbaseAddition) ? 1 : 0) +
                               ((definitionFlags & kDefTankCapacity) ? 1 : 0) + 3 + 1;
  if (!f.HasBytes(fixedFloats, 4)) return Refuse(cc, "cut short");
  read3(enginePosition);
  read3(driverPosition);
  if (definitionFlags & kDefRearSeats)
    read3(rearSeatOffset);
  else
    rearSeatOffset[0] = rearSeatOffset[1] = rearSeatOffset[2] = 0.0f;
  read3(fuelTankPosition);
  read3(lumpPosition);
  lumpMass = f.ReadF32();
  read3(spareWheelPlace);
  spareWheelTilt = f.ReadF32();
  read3(steeringWheelValues);
  steeringWheelLock = steeringWheelValues[0];
  spareWheelPosition = {RoundToInt(spareWheelPlace[0] * 65536.0f), RoundToInt(spareWheelPlace[1] * 65536.0f),
                        RoundToInt(spareWheelPlace[2] * 65536.0f)};
  wheelbaseAddition = (definitionFlags & kDefWheelbaseAddition) ? f.ReadF32() : 0.0f;
  if (definitionFlags & kDefTankCapacity) fuelTankCapacity = f.ReadF32();
  read3(gearChangeTimes);
  driverAidEquipment = f.ReadU32();
  if (!f.HasBytes((driverAidEquipment ? 8 : 0) + 12 + 4 + 8)) return Refuse(cc, "cut short");
  if (driverAidEquipment) {
    (void)f.ReadU32();
    (void)f.ReadU32();
  }
  clockFace = f.ReadU32();
  (void)f.ReadU32();
  (void)f.ReadU32();
  char codeField[4] = {};
  f.ReadBytes(codeField, 4);
  std::memcpy(code, codeField, 3);
  code[3] = 0;
  f.ReadBytes(wingLimits, 8);
  if (std::fabs(driverPosition[0]) < 0.2f) mirroredLayout = 0;
  leftHandDrive = static_cast<uint8_t>(mirroredLayout);
  if (shortLoad) return 1;

  // Full load.
  LoadEngineSound();
  std::memcpy(gLastLoadedCarCode, code, 4);
  if (!f.HasBytes(16 + 32 + 4)) return Refuse(cc, "cut short");
  gearPositions = static_cast<uint8_t>(std::min<uint32_t>(f.ReadU32(), 9u));
  gearRatios[0] = f.ReadF32();
  f.ReadBytes(figureAnimationName, 8);
  switch (gearboxKind) {
    case 1: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.2f; break;
    case 5: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.05f; break;
    default: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.1f; break;
  }
  simulatedTime = steppedTime = 0;
  for (int i = 0; i < 8; ++i) f.ReadBytes(lightColours[i], 4);
  for (auto& c : lightColours) c[3] |= 1;

  if (setupIdx == -1 && setupPointer) {
    setup = setupPointer;
  } else if (setupIdx >= 0 && static_cast<size_t>(setupIdx) < namedSetups.size()) {
    setup = &namedSetups[setupIdx].setup;
  } else {
    setup = &namedSetups[0].setup;
    setupIdx = 0;
    Reports().ShowMessage("Using default settings", kMessageRed);
  }
  setupIndex = setupIdx;
  skinTimeLimit = skinLimit;
  if (colourIdx == -1 && coloursPointer) {
    colours = coloursPointer;
  } else if (colourIdx >= 0 && static_cast<size_t>(colourIdx) < colourSets.size()) {
    colours = &colourSets[colourIdx];
  } else {
    colours = &colourSets[0];
    colourIdx = 0;
    Reports().ShowMessage("Using default colour config", kMessageRed);
  }
  colourIndex = colourIdx;

  f.ReadBytes(modelCode, 4);
  modelCode[3] = 0;
  if (!IsPlainDrawnModel(modelCode)) definitionFlags |= kDefModelNotPlain;
  QmeObject* model = FindBodyModel(modelCode);
  if (version < kCarDefinitionVersion && model && !ModelSkipsOldMeshFixes(modelCode)) FixOldBodyNodes(*model);
  ApplySkin(model);

  if (!f.HasBytes(4)) return Refuse(cc, "cut short");
  const uint32_t partCount = f.ReadU32();
  if (!f.HasBytes(partCount, 20)) return Refuse(cc, "part count");
  parts.assign(partCount, CarPartRecord{});
  for (CarPartRecord& p : parts) p.Read(f);
  if (!f.HasBytes(4)) return Refuse(cc, "cut short");
  const uint32_t linkCount = f.ReadU32();
  if (!f.HasBytes(linkCount, 12)) return Refuse(cc, "link count");
  links.assign(linkCount, CarLinkRecord{});
  // A link to a part that is not there is an invalid link: the set-up and
  // the mass sums check both ends against the part count.
  for (CarLinkRecord& l : links) l.Read(f);

  if (!f.HasBytes(4)) return Refuse(cc, "cut short");
  const uint32_t w = f.ReadU32();
  if (w == 0 || w > static_cast<uint32_t>(kCarMaxWheels) || !f.HasBytes(w, 12)) return Refuse(cc, "wheel count");
  wheelCount = static_cast<int32_t>(w);
  for (int i = 0; i < kCarMaxWheels; ++i) wheels[i] = CarWheel();
  for (uint32_t i = 0; i < w; ++i) wheels[i].ReadPosition(f, version);
  if (!f.HasBytes(2 * 64 + 4)) return Refuse(cc, "cut short");
  tyreShapes[0].Free();
  tyreShapes[1].Free();
  tyreShapes[0].Read(f, version);
  tyreShapes[1].Read(f, version);
  wheelMeshValue = f.ReadU32();
  wheelMesh.Free();
  wheelMesh.Init();
  if (!wheelMesh.Read(f, version, false, false)) return Refuse(cc, "wheel mesh");
  wheelMeshData.Free();
  if (!wheelMeshData.Read(f)) return Refuse(cc, "wheel mesh data");
  if (!f.HasBytes(12, 4)) return Refuse(cc, "cut short");
  for (CarAeroSetup& a : aeroRecords) {
    a = CarAeroSetup{};
    a.liftArea = f.ReadF32();
    a.dragArea = f.ReadF32();
    a.sideDrag = f.ReadF32();
  }

  // Values the rest of the car relies on: finite geometry and a driven wheel.
  const float* checks[] = {enginePosition, driverPosition, rearSeatOffset, fuelTankPosition, lumpPosition};
  for (const float* v : checks)
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(v[i]) || std::fabs(v[i]) > 100.0f) return Refuse(cc, "position out of range");
  if (!std::isfinite(lumpMass) || lumpMass < 0.0f || lumpMass > 1e5f) return Refuse(cc, "lump mass");
  if (!std::isfinite(fuelTankCapacity) || fuelTankCapacity < 0.0f || fuelTankCapacity > 1e4f)
    return Refuse(cc, "tank capacity");
  for (int i = 0; i < wheelCount; ++i) {
    const Vec3& p = wheels[i].definedPosition;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > 100.0f ||
        std::fabs(p.y) > 100.0f || std::fabs(p.z) > 100.0f)
      return Refuse(cc, "wheel position");
  }
  for (const TyreShape& t : tyreShapes) {
    const float dims[] = {t.treadWidth, t.aspectRatio, t.rimRadius, t.rimWidth, t.axleTravel};
    for (float d : dims)
      if (!std::isfinite(d) || d < 0.0f || d > 10.0f) return Refuse(cc, "tyre shape");
  }
  bool driven = false;
  for (int i = 0; i < wheelCount; ++i) {
    const uint32_t axle = wheels[i].definedPosition.y > 0.0f ? 1u : 0u;
    if (driveType & (1u << axle)) driven = true;
  }
  if (!driven) return Refuse(cc, "no driven wheel");

  SetupPhysics(0);
  if (!(mass > 0.0f) || !std::isfinite(mass)) return Refuse(cc, "total mass not above 0");
  if (!std::isfinite(centreOfMass.x) || !std::isfinite(centreOfMass.y) || !std::isfinite(centreOfMass.z))
    return Refuse(cc, "centre of mass");
  const Mat3& I = inertia;
  const float det = I.m[0][0] * (I.m[1][1] * I.m[2][2] - I.m[1][2] * I.m[2][1]) -
                    I.m[0][1] * (I.m[1][0] * I.m[2][2] - I.m[1][2] * I.m[2][0]) +
                    I.m[0][2] * (I.m[1][0] * I.m[2][1] - I.m[1][1] * I.m[2][0]);
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return Refuse(cc, "singular inertia");
  ResetState(0.0f, 0, 1);
  return 1;
}

namespace {

Car* LoadFromImage(const uint8_t* image, size_t length, const char* carCode, bool shortLoad, int32_t setupIndex,
                   CarSetup* setup, int32_t colourIndex, CarColours* colours) {
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image, length, version);
  if (!f.IsOpen()) return nullptr;
  auto car = std::make_unique<Car>();
  const char plate[8] = {};
  if (!car->LoadDefinition(f, version, carCode, false, -1, setupIndex, setup, colourIndex, colours, 0, plate,
                           shortLoad))
    return nullptr;
  return car.release();
}

}  // namespace

Car* CreateCarFromFile(const char* carCode) {
  if (!carCode || !IsPlainFileName(carCode, 3)) return nullptr;
  char path[32];
  std::snprintf(path, sizeof path, "data\\veh\\%s.veh", carCode);
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return nullptr;
  BodyWorld* saved = gBodyWorld;
  gBodyWorld = nullptr;
  Car* car = LoadFromImage(bytes.data(), bytes.size(), carCode, true, -1, nullptr, -1, nullptr);
  gBodyWorld = saved;
  return car;
}

Car* CreateCarFromImage(const uint8_t* image, size_t length, const char* carCode, int32_t setupIndex,
                        CarSetup* setup, int32_t colourIndex, CarColours* colours) {
  return LoadFromImage(image, length, carCode, false, setupIndex, setup, colourIndex, colours);
}

Car* CreateCatalogueCar(int32_t carIndex, int32_t setupIndex, int32_t colourIndex) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDataBlob(carIndex, &data, &size);
  if (!data) return nullptr;
  return CreateCarFromImage(data, size, gCarCodes[carIndex], setupIndex, nullptr, colourIndex, nullptr);
}
