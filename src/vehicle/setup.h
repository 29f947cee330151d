// The car setup: the driver-adjustable part of a car, a packed little-endian
// record of exactly 120 bytes (common part at 0, the rear axle group at 40,
// the front axle group at 80). Its bytes are copied whole, compared byte by
// byte, sent to other copies and stored in replays.
//
// Setup file "data\setups\<car>_<name>.set": magic "QMSETT", version 251,
// then the 124-byte body of `CarSetup::Write`. Versions 248 to 251 are read,
// converting the older layouts.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataFile;

inline constexpr uint8_t SETUP_SYMMETRIC = 0x01;
inline constexpr uint8_t SETUP_TRACTION_CONTROL = 0x02;
inline constexpr uint8_t SETUP_CURRENT_FORMAT = 0x80;

inline constexpr int32_t kSetupFileVersion = 251;
inline constexpr int32_t kSetupOldestVersion = 248;
inline constexpr int32_t kSetupBodySize = 124;

// One axle (index 0 rear, 1 front), 40 bytes.
struct AxleSetup {
  float rideHeightReduction;  // m, may be negative
  float springStiffness;      // N/m
  float bumpDamping;          // N s/m
  float reboundDamping;       // N s/m
  float antiRollStiffness;    // N/m
  float reserved;             // stored as 0
  uint8_t toe;                // (value - 9) x 0.1 degree toe-in, 0..18
  uint8_t caster;             // value x 0.1 degree, 0..240
  uint8_t tyreType;           // 0..7
  uint8_t reserved27;
  uint8_t camberLeft;         // (value - 45) x 0.1 degree, 0..90
  uint8_t camberRight;
  uint8_t reserved30;
  uint8_t diffPreload;        // x 10 N m, 0..80
  uint8_t diffType;           // 0 open, 1 locked, 2 viscous, 3 clutch pack
  uint8_t viscousTorque;      // N m s/rad, 1..20
  uint8_t lockingPower;       // percent, 10..80
  uint8_t lockingCoast;       // percent, 10..80
  uint16_t pressureLeft;      // kPa
  uint16_t pressureRight;
};

struct CarSetup {
  uint8_t flags;               // SETUP_*
  uint8_t reserved1;
  uint8_t addedMassPosition;   // front share of the added mass, percent
  uint8_t tyreBrand;           // 0..6
  float brakeTorque;           // N m per wheel
  uint8_t rearWing;            // degrees 0..30
  uint8_t frontWing;
  uint8_t addedMass;           // kg 0..200
  uint8_t intakeRestriction;   // percent 0..50
  uint8_t steeringLock;        // degrees 9..45
  uint8_t parallelSteer;       // percent
  uint8_t brakeBalance;        // front share, percent 5..95
  uint8_t engineBrakeReduction;
  uint8_t centreDiffType;      // 0 open, 1 viscous
  uint8_t centreViscousTorque; // 1..20
  uint8_t reserved18;
  uint8_t frontTorqueSplit;    // percent 5..95
  uint16_t gears[7];           // ratio = 0.5 + 7 x value / 65535
  uint16_t finalDrive;
  uint8_t passengers;          // four 2-bit seats
  uint8_t configuration;       // body configuration, 0..16
  uint8_t tcSlip;              // tenths of a percent, 20..100
  uint8_t tcMinSpeed;          // m/s, 5..20
  AxleSetup axles[2];          // 0 rear, 1 front

  // Brings every field into its range (never refuses).
  static void Validate(CarSetup* setup);
  static void CopyLeftToRight(CarSetup* setup);
  static int32_t Differs(const CarSetup* a, const CarSetup* b);
  // The 124-byte body of the current layout.
  static void Write(const CarSetup* setup, DataFile& file);
  // A body of file version `version` (248..251) into the setup, converted and
  // validated: 1; 0 with the setup unchanged when the inner format is above 2.
  static int32_t Read(CarSetup* setup, DataFile& file, int32_t version);
  static int32_t Save(const CarSetup* setup, const char* path);
  // 1 when read; 0 with the setup unchanged when the file cannot be opened,
  // is not a setup file, is of a later version (all silent), is older than
  // 248 (the load-error message line) or has an unknown inner format.
  static int32_t Load(CarSetup* setup, const char* path);
};

static_assert(sizeof(AxleSetup) == 40);
static_assert(sizeof(CarSetup) == 120);
static_assert(offsetof(CarSetup, brakeTorque) == 4 && offsetof(CarSetup, gears) == 20 &&
              offsetof(CarSetup, finalDrive) == 34 && offsetof(CarSetup, passengers) == 36 &&
              offsetof(CarSetup, axles) == 40);
static_assert(offsetof(AxleSetup, toe) == 24 && offsetof(AxleSetup, pressureLeft) == 36);

// A setup with its 16-byte name, as a car definition carries them.
struct NamedSetup {
  char name[16];
  CarSetup setup;

  // The 16 name bytes, then `CarSetup::Read` with the stream's version.
  static int32_t Read(NamedSetup* named, DataFile& file, int32_t version);
};
// 136 bytes in memory; 140 in a definition stream (the name and the 124-byte
// body that `CarSetup::Read` takes).
static_assert(sizeof(NamedSetup) == 136);

float FiniteNonNegativeOrZero(float v);
float FiniteOrZero(float v);

// "data\setups\<car code>_<setup name>.set" into out; 0 (and an empty text)
// when the setup name is not a plain file name or the path does not fit.
int32_t BuildSetupPath(char* out, size_t size, const char* carCode, const char* setupName);
