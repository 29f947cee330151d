#include "gfx/gametextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/frame.h"
#include "gfx/material.h"
#include "services/session.h"
#include "support/recording_reports.h"
#include "support/test_support.h"

namespace {

struct Plate {
  char b[8];
  explicit Plate(int i) {
    std::memset(b, ' ', sizeof b);  // eight bytes, no terminator
    std::snprintf(b, sizeof b, "VTL%04d", i);
    b[7] = '!';
  }
};

TEST(NumberPlates, SlotsAreSharedByTextAndRunOutToSlotZero) {
  LoadCommonTextures();  // clears the slots
  testsupport::RecordingReports reports;
  const Plate a(1), same(1);
  const int32_t first = AcquireNumberPlate(a.b);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(AcquireNumberPlate(same.b), 0);  // shared
  EXPECT_EQ(gPlateSlots[0].count, 2u);
  ReleaseNumberPlate(0);
  EXPECT_EQ(gPlateSlots[0].count, 1u);  // still held by the other car

  // Texts differing only in the eighth byte are different plates.
  Plate other(1);
  other.b[7] = '?';
  EXPECT_EQ(AcquireNumberPlate(other.b), 1);
  for (int i = 2; i < 8; ++i) AcquireNumberPlate(Plate(i).b);
  // The ninth distinct text: slot 8, texture 2, band 0.
  const int32_t ninth = AcquireNumberPlate(Plate(100).b);
  EXPECT_EQ(ninth, 8);
  EXPECT_EQ(ninth / 4, 2);
  EXPECT_EQ(ninth % 4, 0);
  EXPECT_EQ(gPlateChanged[2], 1);
  for (int i = 9; i < kPlateSlots; ++i) AcquireNumberPlate(Plate(200 + i).b);
  EXPECT_TRUE(reports.failures.empty());
  const uint32_t held = gPlateSlots[0].count;
  EXPECT_EQ(AcquireNumberPlate(Plate(999).b), 0);
  ASSERT_EQ(reports.failures.size(), 1u);
  EXPECT_EQ(reports.failures[0], "Could not get number plate");
  EXPECT_EQ(gPlateSlots[0].count, held + 1);
  RenderNumberPlates();
  EXPECT_EQ(gPlateChanged[2], 0);
  ReleaseNumberPlate(-1);  // out of range: nothing
  ReleaseNumberPlate(kPlateSlots);
  LoadCommonTextures();
  EXPECT_EQ(gPlateSlots[0].count, 0u);
}

TEST(Background, SameNameInAnotherCaseIsKeptAndLongNamesAreRefused) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  testsupport::RecordingReports reports;
  const GameMode mode = gGameMode;
  gGameMode = GameMode::kRaceStopped;
  SetBackgroundPicture("entry");
  EXPECT_STREQ(CurrentBackgroundName(), "entry");
  Material picture;  // stands for the loaded picture
  gBackgroundMaterial = &picture;
  Material* loaded = gBackgroundMaterial;
  SetBackgroundPicture("ENTRY");
  EXPECT_EQ(gBackgroundMaterial, loaded);  // not released and loaded again
  EXPECT_STREQ(CurrentBackgroundName(), "entry");
  const std::string longName(48, 'x');
  SetBackgroundPicture(longName.c_str());
  EXPECT_STREQ(CurrentBackgroundName(), "entry");
  gBackgroundMaterial = nullptr;
  SetBackgroundPicture(nullptr);
  EXPECT_STREQ(CurrentBackgroundName(), "");
  // Outside the front end's no-race mode nothing changes.
  gGameMode = GameMode::kLive;
  SetBackgroundPicture("garage");
  EXPECT_STREQ(CurrentBackgroundName(), "");
  gGameMode = mode;
}

}  // namespace
