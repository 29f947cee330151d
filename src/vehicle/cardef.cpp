// The car's construction and its definition stream: the short load (up to
// the wing limits) for the screens and the full load that ends in the set-up
// and the first reset.
#include <cmath>
#include <cstdint>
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
#include "vehicle/catalogue.h"
#include "vehicle/enginefile.h"
#include "vehicle/enginefiles.h"
#include "vehicle/vehicleclass.h"

HostHandicap gHostHandicaps[20] = {};
// Written by a full load as soon as the code is read, so a load refused at a later step has still
// changed it.
char gLastLoadedCarCode[4] = {};

namespace {

constexpr uint32_t kMessageRed = 0xFF4040FFu;

// Always answers false, which LoadDefinition passes on as 0. The log takes at most three
// characters of the code, so the code needs no terminator there.
bool Refuse(const char* code, const char* why) {
  DebugLogf("Car definition %.3s refused: %s", code ? code : "", why);
  return false;
}

// The old mesh fixes of streams before the current version.
void FixOldBodyNodes(QmeObject& node) {
  // Each row holds the old x and y and then the new ones. No new pair equals an old pair, so
  // running the fix again over the same tree changes nothing.
  static const int32_t kMoves[5][4] = {{-3910, 73709, 3300, 73300},
                                       {8700, 60749, 11780, 60740},
                                       {6558, 53760, 9500, 53680},
                                       {16641, 70125, 25000, 70000},
                                       {13905, 74681, 19680, 73800}};
  if (node.kind == 10) {
    // Both coordinates must match exactly; z is left as it is.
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

// Leaves the car in a state that can be destroyed or loaded: the meshes are initialised so that
// they can be freed, and with no wheels the wheel loops do nothing. The mass is a placeholder
// until SetupPhysics has run.
Car::Car() {
  Init(1, 1, nullptr);
  // Room for every contact point and wheel touching another body in all 20
  // sub-steps, so that no step allocates.
  stepEffects.list.reserve(kCarStepEffectsRoom);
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
  look.reset();
  wheelMesh.Free();
  wheelMeshData.Free();
  FreeGeometry();
}

// Refuses a gear outside the gearbox and leaves the current one in place. With 7 positions the
// gears 0 to 6 are accepted.
bool Car::SetGear(int32_t gear) {
  if (gear < 0 || gear >= static_cast<int32_t>(gearPositions) || gear > 8) return false;
  gearIndex = gear;
  return true;
}

void Car::LoadEngineSound() {
  char* choice = EngineFiles().EngineSoundChoice(code);
  LoadEngineSound(code, choice);
}

// Each reading step answers the reason of a refusal, or null.
const char* Car::ReadClassAndEngine(DataFile& file) {
  // Four words of 4 bytes, the drive type byte and three skipped bytes make 20. The engine block
  // after them is checked by its own reader.
  if (!file.HasBytes(20)) return "cut short";
  definitionFlags = file.ReadU32();
  const uint32_t cls = file.ReadU32();
  // Checked before the value is used as an index into the class table and before it is narrowed to
  // a byte, which would hide a large value.
  if (cls >= static_cast<uint32_t>(kVehicleClassCount)) return "vehicle class out of range";
  vehicleClass = static_cast<uint8_t>(cls);
  twoStroke = gVehicleClasses[cls].twoStroke;
  const uint32_t gearbox = file.ReadU32();
  if (gearbox < 1 || gearbox > 5) return "gearbox type out of range";
  gearboxKind = static_cast<uint8_t>(gearbox);
  driveType = static_cast<uint8_t>(file.ReadU8());
  for (int i = 0; i < 3; ++i) (void)file.ReadU8();
  spareValue = file.ReadF32();
  if (!ReadEngine(engine, file, nullptr, 1)) return "engine block";
  return nullptr;
}

const char* Car::ReadSetupsColoursAndConfigurations(DataFile& file, int32_t version) {
  if (!file.HasBytes(4)) return "cut short";
  const uint32_t n = file.ReadU32();
  // The count is compared with the bytes left before anything is allocated, so a damaged count
  // cannot ask for a huge array. Zero is refused because ChooseSetupAndColours falls back on entry
  // 0; the colour sets below follow the same rule.
  if (n == 0 || !file.HasBytes(n, 140)) return "named setup count";
  namedSetups.assign(n, NamedSetup{});
  for (uint32_t i = 0; i < n; ++i)
    if (!NamedSetup::Read(&namedSetups[i], file, version)) return "named setup";
  if (!file.HasBytes(4)) return "cut short";
  const uint32_t m = file.ReadU32();
  if (m == 0 || !file.HasBytes(m, 48)) return "colour set count";
  colourSets.assign(m, CarColours{});
  for (uint32_t i = 0; i < m; ++i) CarColours::Read(&colourSets[i], file);
  if (!file.HasBytes(8)) return "cut short";
  renderOption = static_cast<int32_t>(file.ReadU32());
  const uint32_t k = file.ReadU32();
  if (!file.HasBytes(k, 16)) return "configuration count";
  for (CarConfiguration& c : configurations) c = CarConfiguration{};
  for (uint32_t i = 0; i < k; ++i) {
    CarConfiguration c{};
    file.ReadBytes(c.name, 12);
    c.value = file.ReadU32();
    // Surplus entries are still read, because the stream has to stand at the next field
    // afterwards; only their values are dropped.
    if (i < static_cast<uint32_t>(kCarMaxConfigurations)) configurations[i] = c;
  }
  configurationCount = static_cast<int32_t>(k < 16 ? k : 16);
  return nullptr;
}

const char* Car::ReadPlacesAidsAndCode(DataFile& file) {
  auto read3 = [&](float* v) {
    for (int i = 0; i < 3; ++i) v[i] = file.ReadF32();
  };
  // The 14 are tank place 3, lump place 3, lump mass 1, spare wheel 3, its tilt 1 and steering
  // wheel 3; the last 3 + 1 are the gear change times and the aid word. Without optional fields
  // that is 24 values or 96 bytes, with all three 29 or 116. A field added below must be added
  // here too.
  const uint64_t fixedFloats = 3 + 3 + ((definitionFlags & kDefRearSeats) ? 3 : 0) + 14 +
                               ((definitionFlags & kDefWheelbaseAddition) ? 1 : 0) +
                               ((definitionFlags & kDefTankCapacity) ? 1 : 0) + 3 + 1;
  if (!file.HasBytes(fixedFloats, 4)) return "cut short";
  read3(enginePosition);
  read3(driverPosition);
  if (definitionFlags & kDefRearSeats)
    read3(rearSeatOffset);
  else
    rearSeatOffset[0] = rearSeatOffset[1] = rearSeatOffset[2] = 0.0f;
  read3(fuelTankPosition);
  read3(lumpPosition);
  lumpMass = file.ReadF32();
  read3(spareWheelPlace);
  spareWheelTilt = file.ReadF32();
  read3(steeringWheelValues);
  steeringWheelLock = steeringWheelValues[0];
  // The same place in 16.16 fixed point, so 0.5 becomes 32768.
  spareWheelPosition = {RoundToInt(spareWheelPlace[0] * 65536.0f), RoundToInt(spareWheelPlace[1] * 65536.0f),
                        RoundToInt(spareWheelPlace[2] * 65536.0f)};
  // A missing wheelbase addition becomes 0, while a missing tank capacity leaves the value the car
  // already has.
  wheelbaseAddition = (definitionFlags & kDefWheelbaseAddition) ? file.ReadF32() : 0.0f;
  if (definitionFlags & kDefTankCapacity) fuelTankCapacity = file.ReadF32();
  // These times last only in a short load; a full load replaces them by gearbox type in
  // ReadGearsAndLights.
  read3(gearChangeTimes);
  driverAidEquipment = file.ReadU32();
  // The clock face and two skipped words take 12 bytes, the code field 4 and the wing limits 8; a
  // nonzero aid word brings two more skipped words.
  if (!file.HasBytes((driverAidEquipment ? 8 : 0) + 12 + 4 + 8)) return "cut short";
  if (driverAidEquipment) {
    (void)file.ReadU32();
    (void)file.ReadU32();
  }
  clockFace = file.ReadU32();
  (void)file.ReadU32();
  (void)file.ReadU32();
  char codeField[4] = {};
  file.ReadBytes(codeField, 4);
  // Only three characters count. The fourth byte of the field is replaced by a terminator,
  // whatever the stream holds there.
  std::memcpy(code, codeField, 3);
  code[3] = 0;
  file.ReadBytes(wingLimits, 8);
  return nullptr;
}

const char* Car::ReadGearsAndLights(DataFile& file) {
  // The gear fields take 16 bytes and the lights 32. The last 4 are the model code, which
  // ReadBodyModel reads without a check of its own.
  if (!file.HasBytes(16 + 32 + 4)) return "cut short";
  // With at most 9 positions the highest gear is 8, the same bound that SetGear keeps.
  gearPositions = static_cast<uint8_t>(std::min<uint32_t>(file.ReadU32(), 9u));
  gearRatios[0] = file.ReadF32();
  file.ReadBytes(figureAnimationName, 8);
  switch (gearboxKind) {
    case 1: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.2f; break;
    case 5: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.05f; break;
    default: gearChangeTimes[0] = gearChangeTimes[1] = gearChangeTimes[2] = 0.1f; break;
  }
  simulatedTime = steppedTime = 0;
  for (int i = 0; i < 8; ++i) file.ReadBytes(lightColours[i], 4);
  // Sets the lowest bit of the fourth byte, so that byte is never 0 after loading.
  for (auto& c : lightColours) c[3] |= 1;
  return nullptr;
}

// An index of -1 together with a pointer takes the caller's own set-up or colours; a valid index
// takes an entry of the definition; anything else falls back on entry 0 with a message. The car
// keeps only a pointer, so a caller's object has to live as long as the car uses it, and the lists
// must not be resized meanwhile.
void Car::ChooseSetupAndColours(int32_t setupIdx, CarSetup* setupPointer, int32_t colourIdx,
                                CarColours* coloursPointer, uint32_t skinLimit) {
  if (setupIdx == -1 && setupPointer) {
    setup = setupPointer;
  } else if (setupIdx >= 0 && static_cast<size_t>(setupIdx) < namedSetups.size()) {
    setup = &namedSetups[setupIdx].setup;
  } else {
    setup = &namedSetups[0].setup;
    setupIdx = 0;
    Reports().ShowMessage("Using default settings", kMessageRed);
  }
  // Stays -1 for a caller's own set-up, but is 0 after the fallback.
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
}

void Car::ReadBodyModel(DataFile& file, int32_t version) {
  file.ReadBytes(modelCode, 4);
  modelCode[3] = 0;
  if (!IsPlainDrawnModel(modelCode)) definitionFlags |= kDefModelNotPlain;
  QmeObject* model = FindBodyModel(modelCode);
  // The fix changes the model's nodes in place, so it has to come before the skin is applied. It
  // runs only for older streams, and not for models on the exception list.
  if (version < kCarDefinitionVersion && model && !ModelSkipsOldMeshFixes(modelCode)) FixOldBodyNodes(*model);
  ApplySkin(model);
}

const char* Car::ReadPartsAndLinks(DataFile& file) {
  if (!file.HasBytes(4)) return "cut short";
  const uint32_t partCount = file.ReadU32();
  if (!file.HasBytes(partCount, 20)) return "part count";
  parts.assign(partCount, CarPartRecord{});
  // INT32_MIN is refused because its negative does not fit in 32 bits, so such a part could not be
  // mirrored to the other side.
  for (CarPartRecord& p : parts) {
    p.Read(file);
    // The mass sums take every part on both sides of the centre line.
    if (p.x == INT32_MIN) return "part position";
  }
  if (!file.HasBytes(4)) return "cut short";
  const uint32_t linkCount = file.ReadU32();
  if (!file.HasBytes(linkCount, 12)) return "link count";
  links.assign(linkCount, CarLinkRecord{});
  // A link to a part that is not there is an invalid link: the set-up and
  // the mass sums check both ends against the part count.
  for (CarLinkRecord& l : links) l.Read(file);
  return nullptr;
}

// Everything here is freed or reset before it is read, so loading into a car that was loaded
// before does not leak the old tyres and meshes or keep surplus wheels.
const char* Car::ReadWheelsTyresAndAero(DataFile& file, int32_t version) {
  if (!file.HasBytes(4)) return "cut short";
  const uint32_t w = file.ReadU32();
  if (w == 0 || w > static_cast<uint32_t>(kCarMaxWheels) || !file.HasBytes(w, 12)) return "wheel count";
  wheelCount = static_cast<int32_t>(w);
  for (int i = 0; i < kCarMaxWheels; ++i) wheels[i] = CarWheel();
  for (uint32_t i = 0; i < w; ++i) wheels[i].ReadPosition(file, version);
  // Two tyre shapes of 64 bytes each and the wheel mesh value.
  if (!file.HasBytes(2 * 64 + 4)) return "cut short";
  tyreShapes[0].Free();
  tyreShapes[1].Free();
  tyreShapes[0].Read(file, version);
  tyreShapes[1].Read(file, version);
  wheelMeshValue = file.ReadU32();
  wheelMesh.Free();
  wheelMesh.Init();
  if (!wheelMesh.Read(file, version, false, false)) return "wheel mesh";
  wheelMeshData.Free();
  if (!wheelMeshData.Read(file)) return "wheel mesh data";
  // Twelve floats, which is three for each of four aero records. A change in the number of records
  // needs a change here.
  if (!file.HasBytes(12, 4)) return "cut short";
  for (CarAeroSetup& a : aeroRecords) {
    a = CarAeroSetup{};
    a.liftArea = file.ReadF32();
    a.dragArea = file.ReadF32();
    a.sideDrag = file.ReadF32();
  }
  return nullptr;
}

// Values the rest of the car relies on: finite geometry and a driven wheel.
const char* Car::CheckGeometryAndDrive() const {
  const float* checks[] = {enginePosition, driverPosition, rearSeatOffset, fuelTankPosition, lumpPosition};
  for (const float* v : checks)
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(v[i]) || std::fabs(v[i]) > 100.0f) return "position out of range";
  if (!std::isfinite(lumpMass) || lumpMass < 0.0f || lumpMass > 1e5f) return "lump mass";
  if (!std::isfinite(fuelTankCapacity) || fuelTankCapacity < 0.0f || fuelTankCapacity > 1e4f)
    return "tank capacity";
  for (int i = 0; i < wheelCount; ++i) {
    const Vec3& p = wheels[i].definedPosition;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > 100.0f ||
        std::fabs(p.y) > 100.0f || std::fabs(p.z) > 100.0f)
      return "wheel position";
  }
  for (const TyreShape& t : tyreShapes) {
    const float dims[] = {t.treadWidth, t.aspectRatio, t.rimRadius, t.rimWidth, t.axleTravel};
    for (float d : dims)
      if (!std::isfinite(d) || d < 0.0f || d > 10.0f) return "tyre shape";
  }
  bool driven = false;
  for (int i = 0; i < wheelCount; ++i) {
    // A wheel with positive y is on axle 1, any other on axle 0, and the drive type has one bit
    // for each. With wheels at y = 1.3 and -1.2, drive type 2 drives the first and 1 the second,
    // while 0 is refused.
    const uint32_t axle = wheels[i].definedPosition.y > 0.0f ? 1u : 0u;
    if (driveType & (1u << axle)) driven = true;
  }
  if (!driven) return "no driven wheel";
  return nullptr;
}

// The set-up's mass, centre of mass and inertia.
const char* Car::CheckMassAndInertia() const {
  // The negated comparison also catches NaN, which a test for mass <= 0 would let through.
  if (!(mass > 0.0f) || !std::isfinite(mass)) return "total mass not above 0";
  if (!std::isfinite(centreOfMass.x) || !std::isfinite(centreOfMass.y) || !std::isfinite(centreOfMass.z))
    return "centre of mass";
  const Mat3& I = inertia;
  // The determinant of the inertia matrix. Near zero the matrix has no usable inverse, and turning
  // a torque into a rotation needs that inverse.
  const float det = I.m[0][0] * (I.m[1][1] * I.m[2][2] - I.m[1][2] * I.m[2][1]) -
                    I.m[0][1] * (I.m[1][0] * I.m[2][2] - I.m[1][2] * I.m[2][0]) +
                    I.m[0][2] * (I.m[1][0] * I.m[2][1] - I.m[1][1] * I.m[2][0]);
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return "singular inertia";
  return nullptr;
}

// Answers 1 on success and 0 on refusal. The steps must run in this order, as each continues where
// the last one left the stream. A refused car keeps what was read so far, so it should be
// discarded, as LoadFromImage does.
int32_t Car::LoadDefinition(DataFile& file, int32_t version, const char* carCode, bool mirrored, int32_t animSet,
                            int32_t setupIdx, CarSetup* setupPointer, int32_t colourIdx, CarColours* coloursPointer,
                            uint32_t skinLimit, const char* plate, bool shortLoad) {
  const char* cc = carCode ? carCode : "";
  if (!file.IsOpen()) return Refuse(cc, "no stream");
  if (!shortLoad) {
    // Copies the full size of plateText, so the caller's buffer must be at least that long even
    // for a short plate.
    if (plate) std::memcpy(plateText, plate, sizeof plateText);
    mirroredLayout = mirrored ? 1 : 0;
    animationSet = animSet;
  }
  const char* why = ReadClassAndEngine(file);
  if (!why) why = ReadSetupsColoursAndConfigurations(file, version);
  if (!why) why = ReadPlacesAidsAndCode(file);
  if (why) return Refuse(cc, why);
  // A driver less than 0.2 from the centre line sits in the middle, so there is no other side to
  // mirror the car to.
  if (std::fabs(driverPosition[0]) < 0.2f) mirroredLayout = 0;
  leftHandDrive = static_cast<uint8_t>(mirroredLayout);
  if (shortLoad) return 1;

  // Full load.
  LoadEngineSound();
  std::memcpy(gLastLoadedCarCode, code, 4);
  if ((why = ReadGearsAndLights(file))) return Refuse(cc, why);
  ChooseSetupAndColours(setupIdx, setupPointer, colourIdx, coloursPointer, skinLimit);
  ReadBodyModel(file, version);
  why = ReadPartsAndLinks(file);
  if (!why) why = ReadWheelsTyresAndAero(file, version);
  if (!why) why = CheckGeometryAndDrive();
  if (why) return Refuse(cc, why);

  // Needs the chosen set-up, the parts, the wheels and the tyres, so it comes after all the
  // reading. Its results are checked before ResetState puts the car into its first state.
  SetupPhysics(0);
  if ((why = CheckMassAndInertia())) return Refuse(cc, why);
  ResetState(0.0f, 0, 1);
  return 1;
}

namespace {

// The new car is held by a unique_ptr until the load has succeeded, so a refusal destroys it and
// answers null. On success the caller owns the car and has to delete it.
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

// Short load of a car file for the screens. The result has no model, wheels or chosen set-up and
// cannot be driven. It is null when the name is refused or the file cannot be read or loaded;
// otherwise the caller owns it.
Car* CreateCarFromFile(const char* carCode) {
  if (!carCode || !IsPlainFileName(carCode, 3)) return nullptr;
  char path[32];
  std::snprintf(path, sizeof path, "data\\veh\\%s.veh", carCode);
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return nullptr;
  BodyWorld* saved = gBodyWorld;
  // The world is hidden while the car is built and loaded, and put back whether or not the load
  // succeeds.
  gBodyWorld = nullptr;
  Car* car = LoadFromImage(bytes.data(), bytes.size(), carCode, true, -1, nullptr, -1, nullptr);
  gBodyWorld = saved;
  return car;
}

// Full load from memory. The set-up and colour pointers are used only when their index is -1, and
// then the car refers to them without owning them.
Car* CreateCarFromImage(const uint8_t* image, size_t length, const char* carCode, int32_t setupIndex,
                        CarSetup* setup, int32_t colourIndex, CarColours* colours) {
  return LoadFromImage(image, length, carCode, false, setupIndex, setup, colourIndex, colours);
}

// Passes no set-up or colours of its own, so an index of -1 or beyond the list ends in the default
// entry and its message.
Car* CreateCatalogueCar(int32_t carIndex, int32_t setupIndex, int32_t colourIndex) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDataBlob(carIndex, &data, &size);
  // Tested before the index is used on the code table.
  if (!data) return nullptr;
  return CreateCarFromImage(data, size, gCarCodes[carIndex], setupIndex, nullptr, colourIndex, nullptr);
}
