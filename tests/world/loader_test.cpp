// The staged loader over a small world file: the stages' progress texts in
// order, the objects stage held by the time budget, and refusals that fail
// the load and free the world.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/texts.h"
#include "platform/clock.h"
#include "support/test_support.h"
#include "world/trackworld.h"

namespace {

struct FailureLog final : NullReports {
  void ShowFailure(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    Provider<ReportProvider>::Install(&log_);
    std::filesystem::create_directories(dir_ / "data/wld");
  }
  void TearDown() override {
    Provider<ReportProvider>::Install(nullptr);
    gLoadBudgetMs = 50;
  }
  // A world of `configs` configurations (the first with a two-node path),
  // one environment and `cones` mesh objects and a camera point.
  void WriteWorld(int configs, int cones) {
    DataFile f;
    f.OpenWrite(nullptr, dir_ / "data/wld/Westmoor.wld", "QMWORL", 251);
    for (int i = 0; i < 12; ++i) f.WriteF32(static_cast<float>(i));
    f.WriteU16(static_cast<uint32_t>(configs));
    f.WriteU16(0);
    for (int c = 0; c < configs && c < 2; ++c) {
      f.WriteString("Own name", 16);
      TrackPath path;
      path.flags = 0x0D;
      if (c == 0) path.nodes.resize(2);
      path.schemes.resize(1);  // one per environment
      path.Write(f);
      f.WriteU16(24);
      f.WriteU16(6);
    }
    f.WriteU32(0);  // world flags: bit 3 missing
    WorldSurfaceSet().Write(f);
    f.WriteF32(500.0f);
    f.WriteF32(300.0f);
    f.WriteU32(0);  // shared models
    f.WriteU32(0);
    f.WriteU32(1);
    EnvironmentRecord().Write(f);
    f.WriteU32(static_cast<uint32_t>(cones + 1));
    for (int i = 0; i < cones; ++i) WriteWorldObject(f, 251, MeshObject(i << 16, 0));
    WriteWorldObject(f, 251, TrackCameraObject(0, 0));
    f.WriteU32(0);
    f.WriteU32(0);
    for (int i = 0; i < 4; ++i) f.WriteU32(0x001E1EFFu);
    f.WriteU32(0);
    f.WriteU32(0);
    f.WriteF32(0.75f);
    ASSERT_TRUE(f.Close());
  }
  FailureLog log_;
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  plat::FakeClock clock_;
};

TEST_F(Loader, StagesRunInOrderAndTheBudgetHoldsTheObjects) {
  WriteWorld(2, 20);
  TrackWorld world;
  ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
  std::vector<std::string> texts{world.progressText};
  gLoadBudgetMs = 0;  // spent at once: the objects stage reads nothing
  int calls = 0;
  while (world.loaderStage != 5 && !world.LoadStep() && ++calls < 10) texts.emplace_back(world.progressText);
  EXPECT_EQ(texts, (std::vector<std::string>{"Paths", "Colours", "Duplicators", "Light schemes", "Reading objects"}));
  EXPECT_FALSE(world.LoadStep());
  EXPECT_TRUE(world.objects.empty());
  EXPECT_EQ(world.loaderStage, 5);
  gLoadBudgetMs = 50;
  EXPECT_TRUE(world.LoadStep());
  EXPECT_TRUE(log_.lines.empty()) << log_.lines[0];
  EXPECT_EQ(world.objects.size(), 21u);
  EXPECT_EQ(world.configs.size(), 2u);
  EXPECT_EQ(world.racePath, &world.configs[0].path);
  EXPECT_EQ(world.flagsRepaired, 1);
  EXPECT_FLOAT_EQ(world.biasTable[16], 0.0f);
  EXPECT_FLOAT_EQ(world.biasTable[11], 11.0f);
  EXPECT_EQ(world.lampOnColours[2][3], 1);
  EXPECT_FLOAT_EQ(world.crowdFill, 0.75f);
  EXPECT_FALSE(world.IsLoading());
}

TEST_F(Loader, SixteenConfigurationsFailTheLoadAndFreeTheWorld) {
  WriteWorld(16, 0);
  TrackWorld world;
  ASSERT_TRUE(world.Open("westmoor", "WE", 0, 0, 1, 0, 0));
  EXPECT_FALSE(world.LoadStep());
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_NE(log_.lines[0].find("CONFIGURATION"), std::string::npos);
  EXPECT_TRUE(world.LoadStep());
  EXPECT_TRUE(world.configs.empty());
  EXPECT_EQ(world.loaderStage, 0);
}

TEST_F(Loader, AShortFileIsCaughtAtItsStage) {
  WriteWorld(1, 3);
  const std::string path = dir_ / "data/wld/Westmoor.wld";
  std::vector<uint8_t> whole = testsupport::ReadFileBytes(path);
  for (size_t cut : {size_t{30}, whole.size() - 40, whole.size() - 2}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
    TrackWorld world;
    ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    int calls = 0;
    while (!world.LoadStep() && ++calls < 20) {
    }
    EXPECT_EQ(world.loadFailed, 1) << cut;
    EXPECT_TRUE(world.objects.empty()) << cut;
  }
}

}  // namespace
