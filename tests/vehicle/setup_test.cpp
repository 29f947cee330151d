/*
 * Checks the car set-up record against its file form: the byte layout, the conversion of older
 * layouts, the refusal of unreadable ones and the ranges that validation enforces. Current records
 * go out through Save or Write and come back through Load or a named read, using a temporary
 * folder. Old bodies are built field by field in a FileImage and handed to Read through an
 * ImageReader. The builders must write in exact file order, because one moved or dropped call
 * shifts every later field. Tests that need a filled record start from ValidSetup and change the
 * fields they look at.
 */
#include "vehicle/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/simmath.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/vehicle_fixtures.h"

namespace {

using testsupport::FileImage;
using testsupport::TempDir;
using vehfix::ImageReader;
using vehfix::ValidSetup;

using sim::kPi;

// The common part of an old body (file versions 248 and 249: no inner
// format, no setup bytes 0 to 3) up to the axle groups.
FileImage& OldCommon(FileImage& f, uint16_t balanceWord, uint16_t splitWord) {
  f.F32(900.0f);                                   // brake torque
  f.F32(0.0f).U16(balanceWord).U16(0);             // ignored float, balance, ignored word
  // Balance, wings and torque split are 16-bit values with 655 units to one percent, so 20 * 655
  // reads back as 20.
  f.U16(20 * 655).U16(10 * 655);                   // rear and front wing
  // Radians, a fraction and a float torque here become whole numbers in the record: 40 degrees
  // gives 40, 0.75 gives 75 and 7.4 rounds to 7.
  f.F32(40.0f * kPi / 180.0f).F32(0.75f).F32(7.4f);  // steering lock, parallel steer, centre viscous
  f.U16(splitWord);
  f.U16(30000);                                    // final drive
  // This layout has no seventh gear, so gears[6] has to read back as 0.
  for (int i = 0; i < 6; ++i) f.U16(20000 + i);     // gears 1..6
  return f.U8(0x21).U8(3).U8(50).U8(10);            // passengers, configuration, slip, speed
}

// An old-layout axle group (inner format 0, before version 250).
FileImage& OldAxle(FileImage& f, float toeRad, float camberRad, float pressurePa, uint32_t tyreWord) {
  f.F32(0.01f).F32(25000.0f).F32(1000.0f).F32(2000.0f).F32(5000.0f).F32(0.0f);
  // A toe step is 0.005 * pi / 9 rad and zero toe is stored as 9, so two steps give 11.
  f.F32(toeRad);       // toe
  // A camber step is 0.025 * pi / 45 rad around a stored zero of 45, so minus five steps give 40.
  f.F32(camberRad);    // camber, both sides
  f.F32(11.6f);        // viscous torque
  // The upper three bytes must be dropped: 0x1234506 reads as type 6.
  f.U32(tyreWord);     // tyre type in the low byte
  // Pascals in the file become whole kilopascals in the record, so 210400 gives 210.
  return f.F32(pressurePa);
}

std::string Path(const TempDir& dir, const char* name) { return dir / name; }

TEST(CarSetupFile, ValidatedRecordSurvivesSaveAndLoadByteForByte) {
  TempDir dir;
  CarSetup s = ValidSetup();
  // Loading validates too, so the record is brought into range first; otherwise a corrected field
  // would show up as a difference after the round trip.
  CarSetup::Validate(&s);
  const std::string path = Path(dir, "ARH_fast.set");
  ASSERT_EQ(CarSetup::Save(&s, path.c_str()), 1);

  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  // 8 header bytes, 4 for the inner format, 40 for the common part and 40 for each of the two axle
  // groups.
  ASSERT_EQ(bytes.size(), 132u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QMSETT");
  EXPECT_EQ(bytes[6], 0);
  // The version is stored high byte first, unlike the 16-bit fields of the record, which are low
  // byte first.
  EXPECT_EQ(bytes[7], 251);
  EXPECT_EQ(bytes[8], 2);
  EXPECT_EQ(bytes[9] | bytes[10] | bytes[11], 0);
  EXPECT_EQ(bytes[12], s.flags);
  EXPECT_EQ(bytes[20], s.rearWing);
  // The seventh gear lies before the final drive, apart from gears 1 to 6, which start at byte 36.
  EXPECT_EQ(bytes[32] | bytes[33] << 8, s.gears[6]);
  EXPECT_EQ(bytes[34] | bytes[35] << 8, s.finalDrive);
  EXPECT_EQ(bytes[36] | bytes[37] << 8, s.gears[0]);
  EXPECT_EQ(bytes[48], s.passengers);
  // Toe follows the six floats of the group, hence offset 24.
  EXPECT_EQ(bytes[52 + 24], s.axles[0].toe);     // rear group
  EXPECT_EQ(bytes[92 + 36] | bytes[92 + 37] << 8, s.axles[1].pressureLeft);

  CarSetup back;
  // The fill pattern makes any field that Load fails to set show up in the comparison.
  std::memset(&back, 0xAB, sizeof back);
  ASSERT_EQ(CarSetup::Load(&back, path.c_str()), 1);
  EXPECT_EQ(CarSetup::Differs(&s, &back), 0);
}

TEST(CarSetupFile, RecordWithoutTheMarkComesBackConverted) {
  TempDir dir;
  CarSetup s = ValidSetup();
  // Leaves out SETUP_CURRENT_FORMAT, so that loading converts the record, and adds bit 0x10, which
  // must not survive the conversion.
  s.flags = SETUP_SYMMETRIC | SETUP_TRACTION_CONTROL | 0x10;
  s.axles[0].lockingPower = 30;
  s.axles[0].lockingCoast = 34;  // (30 + 34) >> 3 = 8
  const std::string path = Path(dir, "x.set");
  ASSERT_EQ(CarSetup::Save(&s, path.c_str()), 1);
  CarSetup back;
  ASSERT_EQ(CarSetup::Load(&back, path.c_str()), 1);
  EXPECT_EQ(back.flags, SETUP_CURRENT_FORMAT | SETUP_SYMMETRIC | SETUP_TRACTION_CONTROL);
  // The stored 40 is replaced by the middle position when the mark is absent.
  EXPECT_EQ(back.addedMassPosition, 50);
  EXPECT_EQ(back.axles[0].diffPreload, 8);
  EXPECT_EQ(back.axles[1].diffPreload, (31 + 21) >> 3);
  EXPECT_EQ(back.axles[0].camberRight, back.axles[0].camberLeft);  // symmetric after validation

  // With the mark the preload and the added-mass position stay.
  s.flags |= SETUP_CURRENT_FORMAT;
  ASSERT_EQ(CarSetup::Save(&s, path.c_str()), 1);
  ASSERT_EQ(CarSetup::Load(&back, path.c_str()), 1);
  EXPECT_EQ(back.addedMassPosition, 40);
  EXPECT_EQ(back.axles[0].diffPreload, 5);
}

TEST(CarSetupFile, Version249IsConverted) {
  FileImage f;
  f.Header("QMSETT", 249);
  OldCommon(f, 65535, 65535);
  OldAxle(f, 0.0f, 0.0f, 180000.0f, 0x1234506);
  // Zero toe and camber on the rear axle pin the stored zero points; the front axle below pins the
  // step sizes and signs.
  OldAxle(f, 2.0f * 0.005f * kPi / 9.0f, -5.0f * 0.025f * kPi / 45.0f, 210400.0f, 0x05);
  ImageReader r(f);
  CarSetup s;
  std::memset(&s, 0xCC, sizeof s);
  ASSERT_EQ(CarSetup::Read(&s, r.file, r.version), 1);
  // Nothing left over shows that the reader took exactly the old layout's length.
  EXPECT_EQ(r.file.BytesLeft(), 0u);

  // The converted record carries the mark, so saving and loading it again does not convert it
  // twice.
  EXPECT_EQ(s.flags, 0x80);
  EXPECT_EQ(s.addedMassPosition, 50);
  EXPECT_EQ(s.addedMass, 0);
  EXPECT_EQ(s.intakeRestriction, 0);
  EXPECT_EQ(s.engineBrakeReduction, 0);
  EXPECT_EQ(s.brakeBalance, 95);      // 65535 / 655 = 100, validated
  EXPECT_EQ(s.frontTorqueSplit, 95);  // 100, validated
  EXPECT_EQ(s.rearWing, 20);
  EXPECT_EQ(s.frontWing, 10);
  EXPECT_EQ(s.steeringLock, 40);
  EXPECT_EQ(s.parallelSteer, 75);
  EXPECT_EQ(s.centreDiffType, 1);
  EXPECT_EQ(s.centreViscousTorque, 7);
  EXPECT_EQ(s.gears[6], 0);
  EXPECT_EQ(s.finalDrive, 30000);
  EXPECT_EQ(s.configuration, 3);
  for (const AxleSetup& a : s.axles) {
    EXPECT_EQ(a.diffType, 2);
    EXPECT_EQ(a.viscousTorque, 12);
    EXPECT_EQ(a.lockingPower, 25);
    EXPECT_EQ(a.lockingCoast, 25);
    // Derived from the two locking values: (25 + 25) >> 3 = 6.
    EXPECT_EQ(a.diffPreload, 6);
    EXPECT_EQ(a.caster, 0);
  }
  EXPECT_EQ(s.axles[0].toe, 9);
  EXPECT_EQ(s.axles[0].camberLeft, 45);
  EXPECT_EQ(s.axles[0].tyreType, 6);
  EXPECT_EQ(s.axles[0].pressureLeft, 180);
  EXPECT_EQ(s.axles[1].toe, 11);
  EXPECT_EQ(s.axles[1].camberLeft, 40);
  EXPECT_EQ(s.axles[1].camberRight, 40);
  EXPECT_EQ(s.axles[1].tyreType, 5);
  EXPECT_EQ(s.axles[1].pressureRight, 210);
}

// Version 250 bodies of inner formats 0 and 1: the newer common layout with
// the older axle groups.
TEST(CarSetupFile, Version250OlderInnerFormats) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    FileImage f;
    f.Header("QMSETT", 250).U8(format).Fill(0, 3);
    f.U8(0x81).U8(0).U8(30).U8(2);                       // bytes 0..3, marked
    f.F32(800.0f);                                        // brake torque
    f.F32(0.0f).U16(60 * 655).U16(0).U16(5 * 655).U16(6 * 655);
    f.U8(33).U8(40).U8(99).U8(12).U8(1).U8(8).U8(0).U8(55);  // 12..19 (14 ignored)
    // Gear 7 comes ahead of the final drive, as in the current layout.
    f.U16(1234);                                          // gear 7
    f.U16(30000);
    for (int i = 0; i < 6; ++i) f.U16(20000 + i);
    f.U8(0).U8(0).U8(40).U8(9);
    for (int axle = 0; axle < 2; ++axle) {
      f.F32(0.0f).F32(20000.0f).F32(900.0f).F32(1900.0f).F32(4000.0f).F32(0.0f);
      // Format 1 packs toe and tyre type into bytes; format 0 still has toe as a float here and
      // the tyre type as a 32-bit word after the differential bytes.
      if (format >= 1)
        f.U8(12).U8(70).U8(3).U8(9);  // toe, caster, tyre type, reserved (cleared)
      else
        f.F32(0.0f);                  // toe
      f.F32(-10.0f * 0.025f * kPi / 45.0f);  // camber
      f.U8(3).U8(14).U8(60).U8(50);          // differential bytes
      if (format == 0) f.U32(7);
      f.F32(195000.0f);
    }
    ImageReader r(f);
    CarSetup s;
    ASSERT_EQ(CarSetup::Read(&s, r.file, r.version), 1);
    EXPECT_EQ(r.file.BytesLeft(), 0u);
    EXPECT_EQ(s.flags, 0x81);
    EXPECT_EQ(s.addedMassPosition, 30);
    EXPECT_EQ(s.brakeBalance, 60);
    EXPECT_EQ(s.rearWing, 5);
    EXPECT_EQ(s.steeringLock, 33);
    EXPECT_EQ(s.addedMass, 0);
    EXPECT_EQ(s.frontTorqueSplit, 55);
    EXPECT_EQ(s.gears[6], 1234);
    for (const AxleSetup& a : s.axles) {
      EXPECT_EQ(a.toe, format ? 12 : 9);
      EXPECT_EQ(a.caster, format ? 70 : 0);
      EXPECT_EQ(a.tyreType, format ? 3 : 7);
      EXPECT_EQ(a.reserved27, 0);
      EXPECT_EQ(a.camberLeft, 35);
      // Without the mark the locking values would give (60 + 50) >> 3 = 13.
      EXPECT_EQ(a.diffPreload, 0);  // marked: not recomputed, and not in these layouts
      EXPECT_EQ(a.diffType, 3);
      EXPECT_EQ(a.lockingPower, 60);
      EXPECT_EQ(a.pressureLeft, 195);
    }
  }
}

TEST(CarSetupFile, RefusalsLeaveTheRecordUnchanged) {
  testsupport::RecordingReports reports;
  TempDir dir;
  const CarSetup before = ValidSetup();
  struct Case {
    int version;
    int format;
    bool loadErrorLine;
  } cases[] = {{247, 2, true}, {252, 2, false}, {251, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.format);
    const std::string path = Path(dir, "old.set");
    FileImage f;
    // The padding brings the file to the full 132 bytes, so the refusal comes from the version or
    // format and not from a short file.
    f.Header("QMSETT", c.version).U8(c.format).Fill(0, 123);
    f.Write(path);
    reports.messages.clear();
    CarSetup s = before;
    EXPECT_EQ(CarSetup::Load(&s, path.c_str()), 0);
    EXPECT_EQ(CarSetup::Differs(&s, &before), 0);
    // Only the version that is too old is reported; a newer version or an unknown inner format
    // fails silently.
    if (c.loadErrorLine) {
      ASSERT_EQ(reports.messages.size(), 1u);
      EXPECT_NE(reports.messages[0].find(" : ^L" + path), std::string::npos);
    } else {
      EXPECT_TRUE(reports.messages.empty());
    }
  }
  CarSetup s = before;
  EXPECT_EQ(CarSetup::Load(&s, Path(dir, "missing.set").c_str()), 0);
  EXPECT_EQ(CarSetup::Differs(&s, &before), 0);
  EXPECT_EQ(CarSetup::Save(&s, Path(dir, "no/such/folder.set").c_str()), 0);
}

TEST(CarSetupValidate, BringsFieldsIntoRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CarSetup s = ValidSetup();
  s.brakeTorque = -5.0f;
  s.axles[0].rideHeightReduction = nan;
  // Negative ride height reduction is legal and must pass through, while NaN becomes 0.
  s.axles[1].rideHeightReduction = -0.03f;
  s.axles[0].springStiffness = -1.0f;
  s.axles[1].bumpDamping = inf;
  s.axles[1].reboundDamping = -inf;
  // The reserved float is kept as it is, whereas the reserved bytes below are cleared.
  s.axles[0].reserved = 2.0f;
  s.gears[3] = 65535;
  s.finalDrive = 65535;
  // An unknown configuration falls back to 0 instead of being clamped to the highest one, 16,
  // which is checked at the end.
  s.configuration = 17;
  s.steeringLock = 2;
  s.centreViscousTorque = 0;
  s.reserved18 = 4;
  s.axles[0].reserved27 = 1;
  s.axles[1].reserved30 = 1;
  s.axles[0].toe = 40;
  s.axles[1].lockingPower = 90;
  s.axles[1].lockingCoast = 2;
  CarSetup::Validate(&s);
  EXPECT_EQ(s.brakeTorque, 0.0f);
  EXPECT_EQ(s.axles[0].rideHeightReduction, 0.0f);
  EXPECT_EQ(s.axles[1].rideHeightReduction, -0.03f);
  EXPECT_EQ(s.axles[0].springStiffness, 0.0f);
  EXPECT_EQ(s.axles[1].bumpDamping, 0.0f);
  EXPECT_EQ(s.axles[1].reboundDamping, 0.0f);
  EXPECT_EQ(s.axles[0].reserved, 2.0f);
  EXPECT_EQ(s.gears[3], 65534);
  EXPECT_EQ(s.finalDrive, 65534);
  EXPECT_EQ(s.configuration, 0);
  EXPECT_EQ(s.steeringLock, 9);
  EXPECT_EQ(s.centreViscousTorque, 1);
  EXPECT_EQ(s.reserved18, 0);
  EXPECT_EQ(s.axles[0].reserved27, 0);
  EXPECT_EQ(s.axles[1].reserved30, 0);
  EXPECT_EQ(s.axles[0].toe, 18);
  EXPECT_EQ(s.axles[1].lockingPower, 80);
  EXPECT_EQ(s.axles[1].lockingCoast, 10);

  s.configuration = 16;
  CarSetup::Validate(&s);
  EXPECT_EQ(s.configuration, 16);
}

TEST(CarSetupValidate, SymmetricFlagCopiesLeftToRight) {
  CarSetup s = ValidSetup();
  CarSetup::Validate(&s);
  EXPECT_NE(s.axles[0].camberRight, s.axles[0].camberLeft);  // independent without the flag
  s.flags |= SETUP_SYMMETRIC;
  CarSetup::Validate(&s);
  for (const AxleSetup& a : s.axles) {
    EXPECT_EQ(a.camberRight, a.camberLeft);
    EXPECT_EQ(a.pressureRight, a.pressureLeft);
  }
  CarSetup t = s;
  EXPECT_EQ(CarSetup::Differs(&s, &t), 0);
  // Differs compares the fields as they stand, so one changed bit counts even though validating
  // the symmetric record would undo it.
  t.axles[1].pressureRight ^= 1;
  EXPECT_EQ(CarSetup::Differs(&s, &t), 1);
}

TEST(NamedSetupRead, TakesSixteenNameBytesAndTheBody) {
  TempDir dir;
  const CarSetup s = ValidSetup();
  // A stream of two named setups as a car definition holds them.
  const std::string path = Path(dir, "stream.bin");
  {
    // The writer lives in its own block and is closed before the same file is opened for reading.
    DataFile w;
    w.OpenWrite(nullptr, path, "QMSETT", 251);
    ASSERT_TRUE(w.IsOpen());
    for (const char* name : {"Race", "Drift"}) {
      w.WriteString(name, 16);
      CarSetup::Write(&s, w);
    }
    ASSERT_TRUE(w.Close());
  }
  DataFile r;
  int32_t version = 0;
  r.OpenRead(nullptr, path, "QMSETT", version, 251, false);
  ASSERT_TRUE(r.IsOpen());
  // Each entry is 16 name bytes plus the 124-byte body, which is the 132-byte file without its
  // header.
  EXPECT_EQ(r.BytesLeft(), 2u * 140u);
  NamedSetup named;
  ASSERT_EQ(NamedSetup::Read(&named, r, version), 1);
  EXPECT_STREQ(named.name, "Race");
  EXPECT_EQ(r.BytesLeft(), 140u);
  // The second read succeeds only if the first stopped exactly at the entry's end.
  ASSERT_EQ(NamedSetup::Read(&named, r, version), 1);
  EXPECT_STREQ(named.name, "Drift");
  EXPECT_EQ(CarSetup::Differs(&named.setup, &s), 0);
}

TEST(SetupPath, OnlyPlainNamesBecomePaths) {
  char path[64];
  EXPECT_EQ(BuildSetupPath(path, sizeof path, "ARH", "fast"), 1);
  EXPECT_STREQ(path, "data\\setups\\ARH_fast.set");
  // Empty names, separators, drive colons, a trailing dot and control characters are each refused,
  // and the buffer is emptied so no earlier path remains in it.
  for (const char* bad : {"", "..\\cfg", "a/b", "x:y", "name.", "new\nline"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(BuildSetupPath(path, sizeof path, "ARH", bad), 0);
    EXPECT_STREQ(path, "");
  }
  // The full path needs 39 bytes with its terminator; a buffer of 16 must give a refusal, not a
  // shortened path.
  EXPECT_EQ(BuildSetupPath(path, 16, "ARH", "a_rather_long_name"), 0);
}

}  // namespace
