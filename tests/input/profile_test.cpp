/*
 * Tests the player profile and the user list, both kept in globals and stored under data/misc. The
 * profile's file is named after gDriverName, so the tests choose a file by changing that name.
 * Profiles of the current version go through a full save and load, while older or damaged ones are
 * built byte by byte with OldProfile. The remaining tests cover the defaults, the control flags
 * worked out from profile and configuration, and a user list that stays sorted by id and grows in
 * steps of 64.
 */
#include "input/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/controls.h"
#include "support/test_support.h"

namespace {

using testsupport::FileImage;
using testsupport::ReadFileBytes;

// A profile of an older version: the fixed part, then count records.
FileImage OldProfile(int version, int count, bool engineNames) {
  FileImage p;
  // The offsets add up to the ones checked in the saved file: 16 bytes to here, 16 single bytes up
  // to 32, 256 lessons up to 288, the flags up to 292, two texts up to 316, then the count and
  // three zeros up to 320. A record takes 4 + 16 bytes, and 32 more with an engine name.
  p.Header("VTLPLY", version).U32(7).U32(40);
  p.U8(2).U8(1).U8(2).U8(0).U8(0).U8(0).U8(1);  // horn .. auto clutch H-pattern
  p.Fill(0, 5).U8(0).U8(1).U8(1).U8(0);          // brake help, controller, speed, pressure
  p.Fill(9, 256).U32(3);                          // lessons, flags
  p.Text("HELMX", 16).Text("PLATE123", 8).U8(count).Fill(0, 3);
  for (int i = 0; i < count; ++i) {
    p.U32(static_cast<uint32_t>(100 + i)).Text(("col" + std::to_string(i)).c_str(), 16);
    if (engineNames) p.Text("v8", 32);
  }
  return p;
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/misc");
    SetConfigDefaults();
    // Wiped before the defaults are set, so nothing a previous test left in the global profile can
    // reach this one.
    std::memset(&gPlayerProfile, 0, sizeof gPlayerProfile);
    SetProfileAndUnitDefaults();
    std::strcpy(gDriverName, "Ann");
  }
  void TearDown() override {
    UserFile::Clear();
    gDriverName[0] = 0;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(Profiles, CurrentVersionRoundTrip) {
  PlayerProfile& p = gPlayerProfile;
  std::memcpy(p.numberPlate, "ABCDEFGH", 8);  // all 8 bytes, no terminator
  p.reserved = 0xDEADBEEF;
  p.animationSet = 5;
  p.hornType = 4;
  p.gearShiftMode = GearShiftMode::kShifter;
  p.autoClutchH = 1;
  p.lessons[0] = 7;
  p.lessons[255] = 8;
  std::strcpy(p.cars[3].coloursName, "red");
  p.cars[3].coloursIndex = 2;
  std::strcpy(p.cars[3].engineSoundName, "rumble");
  ASSERT_TRUE(PlayerProfile::Save());
  const std::vector<uint8_t> file = ReadFileBytes("data/misc/Ann.ply");
  // The fixed part of 320 bytes and 20 records of 52 bytes: 320 + 20 * 52 = 1360.
  ASSERT_EQ(file.size(), 1360u);
  // The length 8 is passed because the text holds a zero byte; without it the string would end
  // after VTLPLY.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("VTLPLY\0\7", 8));
  EXPECT_EQ(file[288], 3);   // content flags
  EXPECT_EQ(file[316], 20);  // record count

  std::memset(&gPlayerProfile, 0, sizeof gPlayerProfile);
  ASSERT_EQ(PlayerProfile::Load(0), 1);
  EXPECT_EQ(gPlayerProfile.reserved, 0xDEADBEEFu);
  EXPECT_EQ(gPlayerProfile.hornType, 4);
  EXPECT_EQ(gPlayerProfile.autoClutchH, 1);
  EXPECT_EQ(gPlayerProfile.lessons[255], 8);
  EXPECT_STREQ(gPlayerProfile.cars[3].engineSoundName, "rumble");
  // Written again, the profile gives the same bytes.
  ASSERT_TRUE(PlayerProfile::Save());
  EXPECT_EQ(ReadFileBytes("data/misc/Ann.ply"), file);
}

TEST_F(Profiles, OlderVersionsAndRefusedFiles) {
  // Version 5: 20-byte records, flags read as 0: lessons cleared, no engine
  // names, and the three auto-clutch settings 1, 1, 0.
  std::strcpy(gPlayerProfile.cars[1].engineSoundName, "kept?");
  OldProfile(5, 20, false).Write("data/misc/Ann.ply");
  ASSERT_EQ(PlayerProfile::Load(0), 1);
  EXPECT_EQ(gPlayerProfile.hornType, 2);
  EXPECT_EQ(gPlayerProfile.autoClutchSequential, 1);
  EXPECT_EQ(gPlayerProfile.autoClutchSequentialH, 1);
  EXPECT_EQ(gPlayerProfile.autoClutchH, 0);
  EXPECT_EQ(gPlayerProfile.lessons[0], 0);
  // OldProfile numbers its records from 100, so record 1 carries 101.
  EXPECT_EQ(gPlayerProfile.cars[1].coloursIndex, 101u);
  EXPECT_STREQ(gPlayerProfile.cars[1].coloursName, "col1");
  EXPECT_STREQ(gPlayerProfile.cars[1].engineSoundName, "");
  EXPECT_EQ(std::memcmp(gPlayerProfile.numberPlate, "PLATE123", 8), 0);

  // Version 6 keeps lessons and engine names; 26 records: 20..25 are dropped.
  OldProfile(6, 26, true).Write("data/misc/Ann.ply");
  ASSERT_EQ(PlayerProfile::Load(0), 1);
  EXPECT_EQ(gPlayerProfile.lessons[0], 9);
  EXPECT_STREQ(gPlayerProfile.cars[19].coloursName, "col19");
  EXPECT_STREQ(gPlayerProfile.cars[19].engineSoundName, "v8");

  // Version 4, a short record list and a missing file count as no profile.
  gPlayerProfile.hornType = 3;
  OldProfile(4, 20, false).Write("data/misc/Ann.ply");
  EXPECT_EQ(PlayerProfile::Load(0), 0);
  // Still the 3 set above and not the 2 that OldProfile writes, so a refused file has stored
  // nothing, even when only its end is missing.
  EXPECT_EQ(gPlayerProfile.hornType, 3);
  FileImage truncated = OldProfile(7, 20, true);
  truncated.b.erase(truncated.b.end() - 10, truncated.b.end());
  truncated.Write("data/misc/Ann.ply");
  EXPECT_EQ(PlayerProfile::Load(0), 0);
  EXPECT_EQ(gPlayerProfile.hornType, 3);
  std::strcpy(gDriverName, "Nobody");
  // The argument decides what a failed load leaves behind. With 0 the profile stayed as it was;
  // with 1 the defaults are put in. Both return 0.
  EXPECT_EQ(PlayerProfile::Load(1), 0);
  EXPECT_EQ(gPlayerProfile.hornType, 0);  // the defaults
  EXPECT_EQ(gPlayerProfile.animationSet, 32u);
  EXPECT_EQ(gPlayerProfile.cars[18].coloursIndex, 0xFFFFFFFFu);
  std::strcpy(gDriverName, "..");
  EXPECT_FALSE(PlayerProfile::Save());
}

TEST_F(Profiles, LanguageDefaultsAndCarChoices) {
  SetLanguageUnitDefaults(0x0409);
  EXPECT_EQ(gPlayerProfile.speedDisplay, 0);
  SetLanguageUnitDefaults(0x0407);
  EXPECT_EQ(gPlayerProfile.driverPosition, 1);
  EXPECT_EQ(gPlayerProfile.pressureDisplay, 1);
  EXPECT_EQ(FindCarChoice(gCarCodes[4]), &gPlayerProfile.cars[4]);
  EXPECT_EQ(FindCarChoice("ZZZ"), nullptr);
  std::strcpy(gConfig.selectedCar, gCarNames[2]);
  EXPECT_EQ(FindSelectedCarChoice(), &gPlayerProfile.cars[2]);
  CarChoice* c = &gPlayerProfile.cars[2];
  c->coloursIndex = 4;
  std::strcpy(c->coloursName, "x");
  CarChoice::ClearColours(c);
  EXPECT_EQ(c->coloursIndex, 0u);
  EXPECT_STREQ(c->coloursName, "");
}

TEST_F(Profiles, ControlFlags) {
  struct Case {
    int controlType, gearShiftMode, autoGear, acSeq, acSeqH, acH, brakeHelp, brakeHelpCtl, clutchMode, dpv;
    int gearbox;
    uint16_t flags;
  } cases[] = {
      {0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 3, 0x248},
      {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x90},
      {1, 2, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0x250},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0x2208},
      {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 4, 0x200},
      {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0x40},
      {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x80},
      {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x200},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x200},
      {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0x208},
  };
  // Each row sets every input again, so the order of rows does not matter. Compare rows to see the
  // bits: the last two differ only in autoGear, which adds 8 to 0x200. Row 3 adds acH and
  // brakeHelpCtl to row 2, and 0x90 becomes 0x250: 0x80 gives way to 0x200, and 0x40 comes in for
  // the brake help.
  for (const Case& c : cases) {
    gConfig.controlType = c.controlType;
    gConfig.driverPosView = c.dpv;
    PlayerProfile& p = gPlayerProfile;
    p.gearShiftMode = static_cast<GearShiftMode>(c.gearShiftMode);
    p.autoGearShift = static_cast<uint8_t>(c.autoGear);
    p.autoClutchSequential = static_cast<uint8_t>(c.acSeq);
    p.autoClutchSequentialH = static_cast<uint8_t>(c.acSeqH);
    p.autoClutchH = static_cast<uint8_t>(c.acH);
    p.brakeHelp = static_cast<uint8_t>(c.brakeHelp);
    p.brakeHelpController = static_cast<uint8_t>(c.brakeHelpCtl);
    gControls.clutchMode = static_cast<uint32_t>(c.clutchMode);
    EXPECT_EQ(GetLocalControlFlags(c.gearbox), c.flags) << "gearbox " << c.gearbox << " flags " << c.flags;
  }
}

TEST_F(Profiles, UserList) {
  UserFile::Load();
  EXPECT_EQ(gUsers.capacity, 64u);
  AddUserRecord(5, "five-a");
  AddUserRecord(3, "three");
  // Records stay sorted by id, and equal ids keep the order in which they were added: 5, 3, 5 is
  // stored as 3, five-a, five-b.
  AddUserRecord(5, "five-b");
  ASSERT_EQ(gUsers.count, 3u);
  EXPECT_EQ(gUsers.records[0].id, 3);
  EXPECT_STREQ(gUsers.records[1].name, "five-a");
  EXPECT_STREQ(gUsers.records[2].name, "five-b");
  EXPECT_EQ(FindUserRecord(3), &gUsers.records[0]);
  EXPECT_EQ(FindUserRecord(4), nullptr);
  EXPECT_EQ(FindUserRecord(5)->id, 5);
  // Ids are compared as signed numbers, so -7 goes to the front. The name is cut from 30 to 23
  // characters.
  AddUserRecord(-7, std::string(30, 'n').c_str());
  EXPECT_EQ(std::string(gUsers.records[0].name), std::string(23, 'n'));

  // The 64th record fills the list: it is saved and read back with room for 64 more.
  for (int i = 4; i < 64; ++i) AddUserRecord(1000 + i, "u");
  // Four records were there and the loop adds 60, for i from 4 to 63.
  EXPECT_EQ(gUsers.count, 64u);
  EXPECT_EQ(gUsers.capacity, 128u);
  EXPECT_EQ(ReadFileBytes("data/misc/usr.bin").size(), 8u + 8u + 64u * 32u);
  EXPECT_TRUE(UserFile::Save());  // nothing added since the load: nothing written
  UserFile::Load();
  EXPECT_EQ(gUsers.count, 64u);
  EXPECT_EQ(FindUserRecord(-7)->name[0], 'n');

  // A count the file does not hold gives an empty list.
  FileImage bad;
  // The header claims 1000 records of 32 bytes, but only 64 bytes follow, room for two.
  bad.Header("VTLUSR", 0).U32(1000).U32(0).Fill(0, 64);
  bad.Write("data/misc/usr.bin");
  UserFile::Load();
  EXPECT_EQ(gUsers.count, 0u);
  EXPECT_EQ(gUsers.capacity, 64u);
}

TEST_F(Profiles, UnwritableUserFileKeepsTheRecords) {
  UserFile::Load();
  std::filesystem::remove_all("data/misc");  // nowhere to write
  for (int i = 0; i < 70; ++i) AddUserRecord(i, "u");
  // The list has to grow past its first 64 places although the save at the 64th record cannot
  // succeed; dropping the records on a failed save would lose them.
  EXPECT_EQ(gUsers.count, 70u);
  EXPECT_EQ(FindUserRecord(69)->id, 69);
}

}  // namespace
