/*
 * Keeps the player's profile and the user list in memory and in their files, and derives the
 * control flags of the local car from the profile and the configuration. A profile is read into a
 * copy that replaces gPlayerProfile only at the end, and its file is named after gDriverName. The
 * user list is an array sorted by id with spare capacity; adding a record that fills it saves the
 * file and loads it again to regain room. Save and load walk the same fields in the same order, so
 * a change to one needs the same change in the other.
 */
#include "input/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/datafile.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "input/controls.h"

PlayerProfile gPlayerProfile = {};
UserList gUsers;

namespace {

constexpr char kProfileMagic[] = "VTLPLY";
constexpr char kUserMagic[] = "VTLUSR";
constexpr char kUserFilePath[] = "data\\misc\\usr.bin";
// Header to the record count: the fixed part every readable version has.
constexpr uint64_t kProfileFixedBody = 320 - 8;

bool ProfilePath(char* path, size_t size) {
  char name[sizeof gDriverName];
  // Works on a copy with a forced terminator, so a driver name that fills its whole field still
  // ends.
  std::memcpy(name, gDriverName, sizeof name);
  name[sizeof name - 1] = 0;
  if (!IsPlainFileName(name, static_cast<int>(sizeof name) - 1)) return false;
  std::snprintf(path, size, "data\\misc\\%s.ply", name);
  return true;
}

}  // namespace

void CarChoice::ClearColours(CarChoice* choice) {
  if (!choice) return;
  choice->coloursIndex = 0;
  std::memset(choice->coloursName, 0, sizeof choice->coloursName);
}

void CarChoice::ClearEngineSound(CarChoice* choice) {
  if (!choice) return;
  std::memset(choice->engineSoundName, 0, sizeof choice->engineSoundName);
}

// Resets only part of the profile: the driver position, gear shift, clutch, brake help and display
// fields keep their values, as do the choices of all cars but 18 and 19. SetProfileAndUnitDefaults
// sets those remaining driving and display fields.
void PlayerProfile::SetDefaults() {
  PlayerProfile& p = gPlayerProfile;
  p.reserved = 0;
  p.animationSet = 32;
  p.hornType = 0;
  std::memset(p.lessons, 0, sizeof p.lessons);
  CopyToField(p.helmetSkin, kDefaultHelmetSkin, sizeof p.helmetSkin);
  for (int car : {18, 19}) {
    p.cars[car].coloursIndex = 0xFFFFFFFFu;
    CopyToField(p.cars[car].coloursName, kDefaultColourSet, sizeof p.cars[car].coloursName);
  }
  std::memset(p.numberPlate, 0, sizeof p.numberPlate);
}

bool PlayerProfile::Save() {
  char path[64];
  if (!ProfilePath(path, sizeof path)) return false;
  const PlayerProfile& p = gPlayerProfile;
  DataFile f;
  f.OpenWrite(nullptr, path, kProfileMagic, kProfileVersion);
  if (!f.IsOpen()) return false;
  f.WriteU32(p.reserved);
  f.WriteU32(p.animationSet);
  for (uint8_t b : {p.hornType, p.driverPosition, static_cast<uint8_t>(p.gearShiftMode), p.autoGearShift,
                    p.autoClutchSequential, p.autoClutchSequentialH, p.autoClutchH})
    f.WriteU8(b);
  // Five filler bytes, which Load reads and drops to stay in step; the same goes for the three
  // after the car count.
  for (int i = 0; i < 5; ++i) f.WriteU8(0);
  for (uint8_t b : {p.brakeHelp, p.brakeHelpController, p.speedDisplay, p.pressureDisplay}) f.WriteU8(b);
  f.WriteBytes(p.lessons, sizeof p.lessons);
  f.WriteU32(3);  // engine sound names and lesson results are valid
  f.WriteString(p.helmetSkin, sizeof p.helmetSkin);
  f.WriteBytes(p.numberPlate, sizeof p.numberPlate);
  f.WriteU8(kCarCount);
  for (int i = 0; i < 3; ++i) f.WriteU8(0);
  for (const CarChoice& c : p.cars) {
    f.WriteU32(c.coloursIndex);
    f.WriteString(c.coloursName, sizeof c.coloursName);
    f.WriteString(c.engineSoundName, sizeof c.engineSoundName);
  }
  return f.Close();
}

int PlayerProfile::Load(int useDefaults) {
  // Every refusal returns 0. With useDefaults set it also applies SetDefaults, so the fields that
  // function leaves alone keep the values of the profile loaded before.
  const auto refuse = [useDefaults]() {
    if (useDefaults) SetDefaults();
    return 0;
  };
  char path[64];
  if (!ProfilePath(path, sizeof path)) return refuse();
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, path, kProfileMagic, version, kProfileVersion, false);
  if (!f.IsOpen()) return refuse();
  // The oldest version accepted is 5. The fixed part is checked as a whole here, so the reads up
  // to the car count need no checks of their own.
  if (version <= 4 || !f.HasBytes(kProfileFixedBody)) {
    f.Close();
    return refuse();
  }
  // Read into a copy, so that a file that turns out short changes nothing.
  PlayerProfile p = gPlayerProfile;
  p.reserved = f.ReadU32();
  p.animationSet = f.ReadU32();
  p.hornType = static_cast<uint8_t>(f.ReadU8());
  p.driverPosition = static_cast<uint8_t>(f.ReadU8());
  p.gearShiftMode = static_cast<GearShiftMode>(f.ReadU8());
  p.autoGearShift = static_cast<uint8_t>(f.ReadU8());
  p.autoClutchSequential = static_cast<uint8_t>(f.ReadU8());
  p.autoClutchSequentialH = static_cast<uint8_t>(f.ReadU8());
  p.autoClutchH = static_cast<uint8_t>(f.ReadU8());
  for (int i = 0; i < 5; ++i) f.ReadU8();
  p.brakeHelp = static_cast<uint8_t>(f.ReadU8());
  p.brakeHelpController = static_cast<uint8_t>(f.ReadU8());
  p.speedDisplay = static_cast<uint8_t>(f.ReadU8());
  p.pressureDisplay = static_cast<uint8_t>(f.ReadU8());
  // The three bytes were read above to keep the file position right, but before version 7 their
  // values are replaced by these defaults.
  if (version < 7) {
    p.autoClutchSequential = 1;
    p.autoClutchSequentialH = 1;
    p.autoClutchH = 0;
  }
  f.ReadBlock(p.lessons, sizeof p.lessons);
  uint32_t flags = f.ReadU32();
  // The flag word is read in every version and ignored before 6, so such files load with empty
  // lesson results and engine sound names.
  if (version < 6) flags = 0;
  if (!(flags & 2)) std::memset(p.lessons, 0, sizeof p.lessons);
  f.ReadString(p.helmetSkin, sizeof p.helmetSkin);
  f.ReadBlock(p.numberPlate, sizeof p.numberPlate);
  const int count = f.ReadU8();
  for (int i = 0; i < 3; ++i) f.ReadU8();
  // Version 6 added the engine sound name to each car record. Twenty cars therefore need 1040
  // bytes from version 6 on and 400 in version 5.
  const uint64_t recordSize = version >= 6 ? 52 : 20;
  if (!f.HasBytes(static_cast<uint64_t>(count), recordSize)) {
    f.Close();
    return refuse();
  }
  for (int i = 0; i < count; ++i) {
    // Records beyond kCarCount are read and dropped. When the file holds fewer cars, the others
    // keep the choices they had in gPlayerProfile.
    CarChoice c = i < kCarCount ? p.cars[i] : CarChoice{};
    c.coloursIndex = f.ReadU32();
    f.ReadString(c.coloursName, sizeof c.coloursName);
    if (version >= 6) f.ReadString(c.engineSoundName, sizeof c.engineSoundName);
    if (!(flags & 1)) std::memset(c.engineSoundName, 0, sizeof c.engineSoundName);
    if (i < kCarCount) p.cars[i] = c;
  }
  f.Close();
  gPlayerProfile = p;
  return 1;
}

int PlayerProfile::Load(const char* name) {
  // Compares addresses, not text: a caller passing gDriverName itself must not have the field
  // copied onto itself. A null name becomes an empty one.
  if (name != gDriverName) CopyToField(gDriverName, name ? name : "", sizeof gDriverName);
  return Load(1);
}

void SetLanguageUnitDefaults(uint16_t langId) {
  // The low ten bits of a Windows language identifier are the primary language, and 9 is English.
  // Both 0x0409 and 0x0809 give 0, while German, 0x0407, gives 1.
  const uint8_t v = (langId & 0x3FF) == 9 ? 0 : 1;
  gPlayerProfile.driverPosition = v;
  gPlayerProfile.speedDisplay = v;
  gPlayerProfile.pressureDisplay = v;
}

void SetLanguageUnitDefaults() { SetLanguageUnitDefaults(UserDefaultLangId()); }

void SetProfileAndUnitDefaults() {
  PlayerProfile& p = gPlayerProfile;
  p.gearShiftMode = GearShiftMode::kSequential;
  p.autoGearShift = 1;
  p.autoClutchSequential = 1;
  p.autoClutchSequentialH = 1;
  p.autoClutchH = 0;
  p.brakeHelp = 1;
  p.brakeHelpController = 0;
  PlayerProfile::SetDefaults();
  SetLanguageUnitDefaults();
}

// The pointer leads into gPlayerProfile, so writing through it edits the live profile, and a later
// Load replaces what it points to. Null for an unknown car.
CarChoice* FindCarChoice(const char* carCode) {
  const int i = CarIndexByCode(carCode);
  return i < 0 ? nullptr : &gPlayerProfile.cars[i];
}

CarChoice* FindSelectedCarChoice() {
  const int i = CarIndexByName(gConfig.selectedCar);
  return i < 0 ? nullptr : &gPlayerProfile.cars[i];
}

// Builds the flag word by adding bits that do not overlap. In this function 0x200 goes with
// automatic clutch and 0x208 with automatic gears. For example, gearbox type 1 with a controller
// in shifter mode, autoClutchH 0, clutchMode 0, no brake help and driverPosView 0 gives 0x10 +
// 0x80 = 0x90; with autoClutchH 1 it gives 0x210.
uint16_t GetLocalControlFlags(int gearboxType) {
  const PlayerProfile& p = gPlayerProfile;
  const uint32_t base = gConfig.driverPosView > 0 ? 0x2000 : 0;
  const bool controller = gConfig.controlType == 1;
  // A controller takes automatic gears from the gear shift mode, the other control types from
  // their own setting.
  const bool autoGears = controller ? p.gearShiftMode == GearShiftMode::kAuto : p.autoGearShift != 0;
  uint32_t flags;
  if (gearboxType == 1) {
    if (autoGears) {
      flags = base + 0x208;
    } else if (controller && p.gearShiftMode == GearShiftMode::kShifter) {
      flags = base + (p.autoClutchH ? 0x210 : 0x10);
    } else {
      flags = p.autoClutchSequentialH ? base + 0x200 : base;
    }
  } else if (gearboxType >= 2 && gearboxType <= 4) {
    flags = autoGears ? base + 0x208 : (p.autoClutchSequential ? base + 0x200 : base);
  } else {
    // Any other gearbox type gets 0x200 whatever the clutch settings say.
    flags = autoGears ? base + 0x208 : base + 0x200;
  }
  // 0x80 is added only while 0x200 is absent, so the two never appear together.
  if (!(flags & 0x200) && controller && gControls.clutchMode == 0) flags += 0x80;
  if (controller ? p.brakeHelpController : p.brakeHelp) flags += 0x40;
  return static_cast<uint16_t>(flags);
}

// ---------------------------------------------------------------------------
// User list

void UserFile::Clear() {
  std::free(gUsers.records);
  gUsers.records = nullptr;
  gUsers.count = gUsers.capacity = 0;
}

void UserFile::Load() {
  Clear();
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, kUserFilePath, kUserMagic, version, 0, false);
  uint32_t count = 0;
  if (f.IsOpen() && f.HasBytes(2, 4)) {
    count = f.ReadU32();
    f.ReadU32();
    if (!f.HasBytes(count, sizeof(UserRecord))) count = 0;  // a count the file does not hold
  }
  // The spare room is exactly kUserFileGrowth, a gap that Save relies on. A file that cannot be
  // opened gives an empty list with that room.
  gUsers.capacity = count + kUserFileGrowth;
  gUsers.records = static_cast<UserRecord*>(std::calloc(gUsers.capacity, sizeof(UserRecord)));
  if (!gUsers.records) {
    // Zero capacity with a null array is a valid empty list: AddUserRecord then allocates on its
    // first call.
    gUsers.capacity = 0;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    UserRecord& r = gUsers.records[i];
    r.id = static_cast<int32_t>(f.ReadU32());
    r.zero = f.ReadU32();
    f.ReadString(r.name, sizeof r.name);
  }
  gUsers.count = count;
  f.Close();
}

bool UserFile::Save() {
  // Load leaves capacity exactly kUserFileGrowth above count, and the write is skipped while that
  // gap is unchanged. After loading 10 records the capacity is 74; one added record makes count
  // 11, and 74 is no longer 11 + 64, so the file is written.
  if (gUsers.count == 0 || gUsers.capacity == gUsers.count + kUserFileGrowth) return true;
  DataFile f;
  f.OpenWrite(nullptr, kUserFilePath, kUserMagic, 0);
  if (!f.IsOpen()) return false;
  f.WriteU32(gUsers.count);
  f.WriteU32(0);
  for (uint32_t i = 0; i < gUsers.count; ++i) {
    const UserRecord& r = gUsers.records[i];
    f.WriteU32(static_cast<uint32_t>(r.id));
    f.WriteU32(r.zero);
    f.WriteString(r.name, sizeof r.name);
  }
  return f.Close();
}

// Binary search for the first record whose id is not below the wanted one, which needs the list in
// ascending order of id. Among equal ids the first is returned. The pointer must not be kept
// across AddUserRecord, which can shift or reallocate the array.
UserRecord* FindUserRecord(int32_t id) {
  uint32_t lo = 0, hi = gUsers.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (gUsers.records[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return (lo < gUsers.count && gUsers.records[lo].id == id) ? &gUsers.records[lo] : nullptr;
}

void AddUserRecord(int32_t id, const char* name) {
  if (gUsers.count >= gUsers.capacity) {
    // Never loaded (or a save that failed): make room in memory.
    const uint32_t capacity = gUsers.capacity + kUserFileGrowth;
    // On failure realloc leaves the old block in place, so its result is stored only once it is
    // known to be non-null. With a null array it allocates a new one.
    auto* grown = static_cast<UserRecord*>(std::realloc(gUsers.records, capacity * sizeof(UserRecord)));
    if (!grown) return;
    gUsers.records = grown;
    gUsers.capacity = capacity;
  }
  uint32_t at = 0;
  while (at < gUsers.count && gUsers.records[at].id <= id) ++at;
  // Opens a gap after all records with the same or a lower id, so duplicates keep their order of
  // arrival. The check at the top guarantees the free slot this needs; for an insertion at the end
  // nothing is moved.
  std::memmove(&gUsers.records[at + 1], &gUsers.records[at], (gUsers.count - at) * sizeof(UserRecord));
  UserRecord& r = gUsers.records[at];
  std::memset(&r, 0, sizeof r);
  r.id = id;
  CopyToField(r.name, name ? name : "", sizeof r.name);
  ++gUsers.count;
  if (gUsers.count == gUsers.capacity) {
    // The file takes the list and gives it back with room for 64 more; when
    // it cannot be written the records stay in memory instead of being lost.
    if (UserFile::Save()) {
      UserFile::Load();
    } else {
      const uint32_t capacity = gUsers.capacity + kUserFileGrowth;
      auto* grown = static_cast<UserRecord*>(std::realloc(gUsers.records, capacity * sizeof(UserRecord)));
      // If this fails too, the list stays full and the next call tries to grow it before
      // inserting.
      if (grown) {
        gUsers.records = grown;
        gUsers.capacity = capacity;
      }
    }
  }
}
