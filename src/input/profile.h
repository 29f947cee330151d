// Player profiles and the user list.
//
// Each local driver has a profile "data\misc\%s.ply" (the driver's name,
// magic "VTLPLY", version 7) with the settings that belong to the person:
// number plate, units, driving aids, horn, animation set, helmet skin, the
// training lessons' results and, for every car, the chosen colour set and
// engine sound. The user list "data\misc\usr.bin" (magic "VTLUSR") is a
// sorted cache of user names keyed by the master server's user ids.
//
// Profile and user-file failures are silent: a missing or refused file
// leaves the defaults or the current settings.
#pragma once

#include <cstdint>

#include "base/config.h"
#include "vehicle/catalogue.h"

// The driver's name: the setting "Ply Name ", which also names the profile.
inline char (&gDriverName)[sizeof gConfig.plyName] = gConfig.plyName;

struct CarChoice {
  uint32_t coloursIndex;
  char coloursName[16];      // "data\colours\%s_%s.col" of that car
  char engineSoundName[32];  // "data\engine\%s.eng"; empty for the car's own sound

  static void ClearColours(CarChoice* choice);      // index 0, empty name
  static void ClearEngineSound(CarChoice* choice);  // empty name
};

inline constexpr int kProfileVersion = 7;
inline constexpr int kLessonBytes = 256;

// How a controller ("Control Type " 1) changes gear: automatic gears, a
// sequential shift, an H-pattern shifter, or the force-feedback stick.
enum class GearShiftMode : uint8_t { kAuto = 0, kSequential = 1, kShifter = 2, kFfStick = 3 };

// The player settings (globals of the program; the driver page and the text
// commands edit them).
struct PlayerProfile {
  char numberPlate[8];  // not necessarily zero-terminated
  uint32_t reserved;
  uint32_t animationSet;
  uint8_t hornType;          // 0..4
  uint8_t driverPosition;    // 0 right, 1 left
  uint8_t speedDisplay;      // 0 mph, 1 km/h
  uint8_t pressureDisplay;   // 0 psi, 1 bar
  GearShiftMode gearShiftMode;  // one byte in the profile file
  uint8_t autoGearShift;     // "Control Type " 0
  uint8_t autoClutchSequential;  // motorbike and sequential gearboxes
  uint8_t autoClutchSequentialH;  // sequential use of an H-pattern gearbox
  uint8_t autoClutchH;       // H-pattern gearbox
  uint8_t brakeHelp;         // "Control Type " 0
  uint8_t brakeHelpController;  // "Control Type " 1
  uint8_t lessons[kLessonBytes];
  char helmetSkin[16];
  CarChoice cars[kCarCount];

  // Reserved word, animation set, horn, lessons, helmet skin, the choices of
  // cars 18 and 19 and the number plate to their defaults; the rest is kept.
  static void SetDefaults();
  // Writes the profile of gDriverName; nothing (and false) for an empty or
  // unsafe name; false when the file could not be written.
  static bool Save();
  // Reads the profile of gDriverName: 1 when read; else 0, after the
  // defaults when useDefaults is set.
  static int Load(int useDefaults);
  // The profile of that driver name with defaults (start-up): the name
  // becomes gDriverName first.
  static int Load(const char* name);
};

extern PlayerProfile gPlayerProfile;

inline constexpr char kDefaultHelmetSkin[] = "DEFAULT";
inline constexpr char kDefaultColourSet[] = "DEFAULT";

// Driver position, speed and pressure units from the user's language:
// English (primary language 9) right, mph, psi; other languages left, km/h,
// bar.
void SetLanguageUnitDefaults();
void SetLanguageUnitDefaults(uint16_t langId);
// Start-up: the profile defaults and the language defaults.
void SetProfileAndUnitDefaults();

CarChoice* FindCarChoice(const char* carCode);
CarChoice* FindSelectedCarChoice();  // the car of "Selected Car "

// The driving-aid flags sent to other players for the driven car's gearbox
// type (1 H-pattern, 2 motorbike, 3 sequential, 4 sequential with ignition
// cut, others paddle shift): 0x8 automatic gears, 0x10 H-shifter, 0x200
// automatic clutch, 0x80 clutch on an axis, 0x40 brake help, 0x2000
// "Driver Pos View ".
uint16_t GetLocalControlFlags(int gearboxType);

// ---------------------------------------------------------------------------
// User list

struct UserRecord {
  int32_t id;
  uint32_t zero;
  char name[24];
};

struct UserList {
  uint32_t count = 0;
  uint32_t capacity = 0;
  UserRecord* records = nullptr;  // sorted by id, ascending
};
extern UserList gUsers;

inline constexpr int kUserFileGrowth = 64;

struct UserFile {
  // Clear, then the file: capacity = count + 64. A file that does not open,
  // or whose count does not fit it, gives an empty list of capacity 64.
  static void Load();
  // Writes the file only when records were added since the last load.
  // False when the file could not be written.
  static bool Save();
  static void Clear();  // frees the records; count and capacity 0
};

UserRecord* FindUserRecord(int32_t id);
// After every record with a smaller or equal id; the name is cut to 23
// characters. Saves and reloads when the list is then full.
void AddUserRecord(int32_t id, const char* name);
