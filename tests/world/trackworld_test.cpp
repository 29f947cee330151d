// The site table's lookups and opening a track world: its three refusals,
// a site name in other letter case, and the state an opened world is in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

struct MessageLog final : NullReports {
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class OpenWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    Provider<ReportProvider>::Install(&log_);
    std::filesystem::create_directories(dir_ / "data/wld");
  }
  void TearDown() override { Provider<ReportProvider>::Install(nullptr); }
  void WriteWorld(const char* name, int version) {
    testsupport::FileImage().Header("QMWORL", version).U32(0).Write(dir_ / (std::string("data/wld/") + name + ".wld"));
  }
  MessageLog log_;
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST(TrackSites, CodesAreTheNamesFirstLettersAndLookupsIgnoreCase) {
  for (int i = 0; i < kTrackSiteRows; ++i) {
    const TrackSite& s = gTrackSites[i];
    ASSERT_EQ(std::strlen(s.shortCode), 2u);
    EXPECT_EQ(s.shortCode[0], std::toupper(static_cast<unsigned char>(s.name[0])));
    EXPECT_EQ(s.shortCode[1], std::toupper(static_cast<unsigned char>(s.name[1])));
    EXPECT_GE(s.configCount, 1);
    EXPECT_LE(s.configCount, 7);
    EXPECT_GE(s.environmentCount, 1);
    EXPECT_LE(s.environmentCount, 4);
    std::string upper = s.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(TrackSite::IndexOf(upper.c_str()), i);
  }
  uint8_t flag = 9;
  EXPECT_EQ(TrackSite::FindByName("Nowhere", &flag), -1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(TrackSite::FindByName("redcliffe", &flag), 6);
  EXPECT_EQ(flag, gTrackSites[6].flags);
}

TEST_F(OpenWorld, RefusesUnknownMissingAndObsoleteTracks) {
  WriteWorld("Ashvale", 248);
  struct Case {
    const char* site;
    const char* message;
  } cases[] = {
      {"Nowhere", "Unknown track"},
      {"Westmoor", "Track not found"},
      {"Ashvale", "Obsolete track"},
  };
  for (const Case& c : cases) {
    log_.lines.clear();
    TrackWorld world;
    EXPECT_FALSE(world.Open(c.site, "XX", 1, 0, 1, 0, 0)) << c.site;
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], c.message);
    EXPECT_EQ(gTrackWorld, nullptr);
    EXPECT_FALSE(world.IsLoading());
  }
}

TEST_F(OpenWorld, OpensInOtherLetterCaseAndBecomesCurrentAtTheFirstStage) {
  WriteWorld("Westmoor", 251);
  const int32_t oldMode = gRunMode;
  gRunMode = RUN_NOGFX;
  {
    TrackWorld world;
    ASSERT_TRUE(world.Open("WESTMOOR", "WE", 1, 0, 2, 1, 0));
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(gTrackWorld, &world);
    EXPECT_TRUE(world.IsLoading());
    EXPECT_STREQ(world.progressText, "Paths");
    EXPECT_EQ(world.buildMeshes, 0);  // no graphics in this run mode
    EXPECT_EQ(world.ActiveConfigBit(), 1u << 18);
    char code[8];
    ProgramWorld().TrackCode(code, sizeof code);
    EXPECT_STREQ(code, "WE2R");
    world.loaderStage = 17;  // the mesh rebuild does not count as loading
    EXPECT_FALSE(world.IsLoading());
  }
  gRunMode = oldMode;
  EXPECT_EQ(gTrackWorld, nullptr);
  char code[8] = "x";
  ProgramWorld().TrackCode(code, sizeof code);
  EXPECT_STREQ(code, "");
}

}  // namespace
