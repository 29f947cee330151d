// The staged loader over a small world file: the stages' progress texts in
// order, the resumable stages held by the time budget, the light and path
// files beside the world, and refusals that fail the load and free the world.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debuglog.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/material.h"
#include "kit/surfaces.h"
#include "platform/clock.h"
#include "services/world.h"
#include "support/test_support.h"
#include "world/trackworld.h"

namespace {

struct FailureLog final : NullReports {
  void ShowFailure(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// What the fixture world holds and how it is stored.
struct Form {
  int configs = 2;
  int cones = 3;
  bool lightFile = false;      // paths and lighting in WE.lgh
  bool writeLightFile = true;  // with lightFile: whether WE.lgh exists
  bool siteValues = false;     // the environment asks for the site's values
  int lightingCut = 0;         // bytes cut off the end of the lighting
  const char* skyName = "";    // the environment's sky picture
  const char* roadTexture = nullptr;  // replaces the first surface's texture name
};


class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    Provider<ReportProvider>::Install(&log_);
    std::filesystem::create_directories(dir_ / "data/wld");
    std::filesystem::create_directories(dir_ / "data/pth");
    std::filesystem::create_directories(dir_ / "data/knw");
  }
  void TearDown() override {
    Provider<ReportProvider>::Install(nullptr);
    gLoadBudgetMs = 50;
    // The mesh stage chose the surfaces' materials; the registry holds
    // them until the graphics go, which in these tests never came.
    GfxReleaseMaterials(0);
  }
  // A world of `configs` configurations (the first with a two-node path),
  // one environment, the sample surfaces, `cones` mesh objects and a camera
  // point.
  void WriteWorld(const Form& form) {
    DataFile f, light;
    f.OpenWrite(nullptr, dir_ / "data/wld/Westmoor.wld", "QMWORL", 251);
    if (form.lightFile && form.writeLightFile) light.OpenWrite(nullptr, dir_ / "data/wld/WE.lgh", "QMLGHT", 251);
    DataFile& side = form.lightFile && form.writeLightFile ? light : f;
    for (int i = 0; i < 12; ++i) f.WriteF32(static_cast<float>(i));
    f.WriteU16(static_cast<uint32_t>(form.configs));
    f.WriteU16(form.lightFile ? 1 : 0);
    for (int c = 0; c < form.configs && c < 2; ++c) {
      f.WriteString("Own name", 16);
      TrackPath path;
      path.flags = 0x0D;
      if (c == 0) path.nodes.resize(2);
      path.schemes.resize(1);  // one per environment
      path.Write(side);
      f.WriteU16(24);
      f.WriteU16(6);
    }
    f.WriteU32(0);  // world flags: bit 3 missing
    WorldSurfaceSet surfaces = kit::MakeSampleSurfaces();
    if (form.roadTexture)
      std::snprintf(surfaces.surfaces[0].textureName, sizeof surfaces.surfaces[0].textureName, "%s", form.roadTexture);
    kit::WriteWorldSurfaceTable(f, surfaces);
    f.WriteF32(500.0f);
    f.WriteF32(300.0f);
    f.WriteU32(0);  // shared models
    f.WriteU32(0);
    f.WriteU32(1);
    EnvironmentRecord env;
    env.useSiteValues = form.siteValues ? 1 : 0;
    std::snprintf(env.skyName, sizeof env.skyName, "%s", form.skyName);
    env.Write(f);
    f.WriteU32(static_cast<uint32_t>(form.cones + 1));
    std::vector<std::unique_ptr<MeshObject>> cones;
    for (int i = 0; i < form.cones; ++i) cones.push_back(std::make_unique<MeshObject>(i << 16, 0));
    if (!cones.empty()) {
      MeshObject& lit = *cones[0];
      lit.AllocateLighting(1);
      lit.lighting[0].flags = 3;
      lit.lighting[0].value = 0.5f;
      lit.lighting[0].levels = std::make_unique<LevelLighting[]>(4);
      lit.lighting[0].levels[0].a = {1, 2, 3};
    }
    for (const auto& cone : cones) WriteWorldObject(f, 251, *cone);
    WriteWorldObject(f, 251, TrackCameraObject(0, 0));
    f.WriteU32(0);
    f.WriteU32(0);
    for (int i = 0; i < 4; ++i) f.WriteU32(0x001E1EFFu);
    f.WriteU32(0);
    f.WriteU32(0);
    f.WriteF32(0.75f);
    for (const auto& cone : cones) WriteObjectLighting(side, *cone, 0);
    if (light.IsOpen()) {
      ASSERT_TRUE(light.Close());
    }
    ASSERT_TRUE(f.Close());
    if (form.lightingCut) {
      const std::string path = form.lightFile ? dir_ / "data/wld/WE.lgh" : dir_ / "data/wld/Westmoor.wld";
      std::filesystem::resize_file(path, std::filesystem::file_size(path) - static_cast<uintmax_t>(form.lightingCut));
    }
  }
  // Runs the loader to its end; the stages it passed through, in order.
  std::vector<int> LoadAll(TrackWorld& world) {
    std::vector<int> stages{world.loaderStage};
    int calls = 0;
    while (!world.LoadStep() && ++calls < 100) stages.push_back(world.loaderStage);
    return stages;
  }
  FailureLog log_;
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  plat::FakeClock clock_;
};

TEST_F(Loader, StagesRunInOrderAndTheBudgetHoldsTheResumableStages) {
  Form form;
  form.cones = 20;
  WriteWorld(form);
  TrackWorld world;
  ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
  std::vector<std::string> texts{world.progressText};
  std::vector<int> stages{world.loaderStage};
  gLoadBudgetMs = 0;  // spent at once: the resumable stages make no progress
  int calls = 0;
  bool done = false;
  while (!done && ++calls < 40) {
    const int before = world.loaderStage;
    const size_t objects = world.objects.size();
    done = world.LoadStep();
    if (before == 5 || before == 15) {
      // A spent budget reads nothing; with budget the stage runs whole.
      EXPECT_EQ(world.loaderStage, before);
      EXPECT_EQ(world.objects.size(), objects);
      gLoadBudgetMs = 50;
      done = world.LoadStep();
      gLoadBudgetMs = 0;
    }
    if (texts.back() != world.progressText) texts.emplace_back(world.progressText);
    stages.push_back(world.loaderStage);
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(log_.lines.empty()) << log_.lines[0];
  EXPECT_EQ(texts, (std::vector<std::string>{"Paths", "Colours", "Duplicators", "Light schemes", "Reading objects",
                                             "Lighting info", "Bump textures", "Initialising colours",
                                             "Check points", "Extra data", "Start objects", "Map squares",
                                             "Path initialisation", "Loading textures", "Path adjustment",
                                             "FINISHED"}));
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 0}));
  EXPECT_EQ(world.objects.size(), 21u);
  EXPECT_EQ(world.configs.size(), 2u);
  EXPECT_EQ(world.racePath, &world.configs[0].path);
  EXPECT_EQ(world.flagsRepaired, 1);
  EXPECT_FLOAT_EQ(world.biasTable[16], 0.0f);
  EXPECT_FLOAT_EQ(world.biasTable[11], 11.0f);
  EXPECT_EQ(world.lampOnColours[2][3], 1);
  EXPECT_FLOAT_EQ(world.crowdFill, 0.75f);
  EXPECT_FALSE(world.IsLoading());
  EXPECT_FALSE(world.worldFile.IsOpen());
  // The first cone's lighting came through; the others have empty records.
  const auto& lit = static_cast<const MeshObject&>(*world.objects[0]);
  ASSERT_EQ(lit.lighting.size(), 1u);
  ASSERT_NE(lit.CurrentLighting(0, 0), nullptr);
  EXPECT_EQ(lit.CurrentLighting(0, 0)->a, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_FLOAT_EQ(lit.lighting[0].value, 0.5f);
  EXPECT_EQ(static_cast<const MeshObject&>(*world.objects[1]).CurrentLighting(0, 0), nullptr);
  // The grid covers the path's nodes and 20 m beyond their limits.
  EXPECT_EQ(world.grid.cellWidth, 0xA0000);
  EXPECT_EQ(world.grid.maxX - world.grid.minX, 16 * world.grid.cellWidth);
}

TEST_F(Loader, ConfigurationCountsAndSideFiles) {
  struct Case {
    const char* name;
    Form form;
    const char* failure;  // null: the world loads
  };
  Form none;
  none.configs = 0;
  Form sixteen;
  sixteen.configs = 16;
  Form lightFile;
  lightFile.lightFile = true;
  Form missingLight = lightFile;
  missingLight.writeLightFile = false;
  Form shortLighting;
  shortLighting.lightingCut = 2;
  Form shortLightFile = lightFile;
  shortLightFile.lightingCut = 6;
  for (const Case& c : {Case{"0 configurations", none, nullptr}, Case{"16 configurations", sixteen, "CONFIGURATION"},
                        Case{"light file", lightFile, nullptr}, Case{"missing light file", missingLight, "WLD : MISSING FILE"},
                        Case{"short lighting", shortLighting, "lighting"},
                        Case{"short light file", shortLightFile, "lighting"}}) {
    log_.lines.clear();
    WriteWorld(c.form);
    std::filesystem::remove(dir_ / "data/wld/WE.lgh");
    if (c.form.lightFile && c.form.writeLightFile) WriteWorld(c.form);
    TrackWorld world;
    ASSERT_TRUE(world.Open("westmoor", "WE", 0, 0, 1, 0, 0)) << c.name;
    LoadAll(world);
    EXPECT_EQ(world.loaderStage, 0) << c.name;
    if (!c.failure) {
      EXPECT_EQ(world.loadFailed, 0) << c.name << ": " << world.errorLine;
      EXPECT_EQ(world.objects.size(), static_cast<size_t>(c.form.cones + 1)) << c.name;
      EXPECT_EQ(world.configs.size(), static_cast<size_t>(c.form.configs)) << c.name;
      continue;
    }
    ASSERT_EQ(log_.lines.size(), 1u) << c.name;
    EXPECT_NE(log_.lines[0].find(c.failure), std::string::npos) << c.name << ": " << log_.lines[0];
    EXPECT_TRUE(world.configs.empty()) << c.name;
    EXPECT_TRUE(world.objects.empty()) << c.name;
    EXPECT_FALSE(world.lightFile.IsOpen()) << c.name;
  }
  // No configuration selected in a world without any.
  WriteWorld(none);
  TrackWorld world;
  ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 3, 1, 0));
  LoadAll(world);
  EXPECT_EQ(world.currentConfig, 0);
  EXPECT_EQ(world.reversed, 0);
  EXPECT_EQ(world.currentPath, nullptr);
}

TEST_F(Loader, PathFilesSupplyAnEmptySecondList) {
  WriteWorld(Form{});
  {
    TrackWorld world;  // no path file: the list stays empty
    ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    LoadAll(world);
    ASSERT_EQ(world.loadFailed, 0) << world.errorLine;
    EXPECT_TRUE(world.configs[1].path.secondNodes.empty());
  }
  struct Case {
    int version;
    int count;
    size_t expected;
    bool fails;
  };
  for (const Case& c : {Case{251, 3, 3, false}, Case{250, 2, 2, false}, Case{249, 3, 0, false},
                        Case{251, -1, 0, true}, Case{251, 200, 0, true}}) {
    log_.lines.clear();
    DataFile f;
    f.OpenWrite(nullptr, dir_ / "data/pth/WE2.pth", "QMPATH", static_cast<uint32_t>(c.version));
    std::vector<PathNode> nodes(static_cast<size_t>(c.count > 0 && c.count < 10 ? c.count : 1));
    nodes[0].x = 7 << 16;
    WritePathFileBody(f, 0x10, nodes);
    ASSERT_TRUE(f.Close());
    if (c.count < 0 || c.count >= 10) {
      // Patch the node count.
      std::fstream patch(dir_ / "data/pth/WE2.pth", std::ios::binary | std::ios::in | std::ios::out);
      patch.seekp(8 + 8);
      const char bytes[2] = {static_cast<char>(c.count & 0xFF), static_cast<char>((c.count >> 8) & 0xFF)};
      patch.write(bytes, 2);
    }
    TrackWorld world;
    ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    LoadAll(world);
    EXPECT_EQ(world.loadFailed, c.fails ? 1 : 0) << c.version << " " << c.count;
    if (c.fails) continue;
    ASSERT_EQ(world.configs[1].path.secondNodes.size(), c.expected) << c.version;
    if (c.expected) {
      EXPECT_EQ(world.configs[1].path.secondNodes[0].x, 7 << 16);
    }
    EXPECT_TRUE(world.configs[0].path.secondNodes.empty());  // no file WE1.pth
  }
}

// Picture names from the file become paths: one that is not a plain file
// name is cleared with one error line, and the world loads without it.
TEST_F(Loader, PictureNamesThatAreNoPlainFileNamesAreCleared) {
  struct Case {
    const char* sky;
    const char* road;
    size_t lines;
  } cases[] = {
      {"sky_day", "TYRE", 0},       {"", "road.jpg", 0},       {"..\\secret", "TYRE", 1}, {"sky", "a/b", 1},
      {"c:sky", "..", 2},           {"sky\\x", "tex\x01", 2}, {"..", "s_sky", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sky << " " << c.road);
    log_.lines.clear();
    Form form;
    form.skyName = c.sky;
    form.roadTexture = c.road;
    WriteWorld(form);
    TrackWorld world;
    ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    LoadAll(world);
    ASSERT_EQ(world.loadFailed, 0) << world.errorLine;
    ASSERT_EQ(log_.lines.size(), c.lines);
    for (const std::string& line : log_.lines) EXPECT_EQ(line.rfind("data\\wld\\Westmoor.wld : bad ", 0), 0u) << line;
    const char* sky = world.environments[0].skyName;
    const char* road = world.surfaces.surfaces[0].textureName;
    const bool skyRefused = std::strcmp(sky, c.sky) != 0, roadRefused = std::strcmp(road, c.road) != 0;
    EXPECT_EQ((skyRefused ? 1u : 0u) + (roadRefused ? 1u : 0u), c.lines);
    if (skyRefused) {
      EXPECT_STREQ(sky, "");
    }
    if (roadRefused) {
      EXPECT_STREQ(road, "");
    }
  }
  // The line shows the name, a byte it cannot print as '?'.
  log_.lines.clear();
  Form form;
  form.skyName = "a\\b\x01";
  WriteWorld(form);
  TrackWorld world;
  ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
  LoadAll(world);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "data\\wld\\Westmoor.wld : bad sky picture name \"a\\b?\"");
}

TEST_F(Loader, SiteValuesOfAnUnknownSiteCodeAreMorningAndDry) {
  Form form;
  form.siteValues = true;
  form.lightFile = true;  // named with the table's code, not the caller's
  WriteWorld(form);
  TrackWorld world;
  ASSERT_TRUE(world.Open("Westmoor", "ZZ", 0, 0, 1, 0, 0));
  LoadAll(world);
  ASSERT_EQ(world.loadFailed, 0) << world.errorLine;
  ASSERT_EQ(world.environments.size(), 1u);
  EXPECT_EQ(world.environments[0].timeOfDay, 3);
  EXPECT_EQ(world.environments[0].weather, 0);
}

TEST_F(Loader, TheLaterStepsLightTheLampsFindTheCheckpointsAndLoadThePathInformation) {
  WriteWorld(Form{});
  float firstValue = 0;
  {
    TrackWorld world;
    ASSERT_TRUE(world.Open("Westmoor", "WE", 1, 1, 1, 0, 0));  // with meshes
    int calls = 0;
    while (world.loaderStage != 17 && !world.LoadStep() && ++calls < 40) {
    }
    EXPECT_EQ(world.loaderStage, 17);
    EXPECT_STREQ(world.progressText, "Rebuilding");
    EXPECT_FALSE(world.IsLoading());
    EXPECT_EQ(world.environmentTextures, 1);
    // The mesh stage's sub-stages, a call each, then the loader is idle.
    calls = 0;
    while (!world.LoadStep() && ++calls < 20) {
    }
    EXPECT_EQ(world.loaderStage, 0);
    EXPECT_EQ(world.meshSubStage, 0);
    EXPECT_STREQ(world.progressText, "FINISHED");
    EXPECT_EQ(world.startLightState, 4);  // no race: green at once
    ASSERT_NE(world.aiPath, nullptr);     // the first configuration's closed race path
    EXPECT_GE(world.aiPath->radius, 384 * 65536);
    // The samples go to the path information file and come back with the
    // next load.
    world.aiPath->nodes[0].samples[1].value = firstValue = 0.375f;
    ASSERT_TRUE(world.SavePathInfo());
    const uint32_t revision = world.lampRevision;
    world.SelectConfig(1, 0);  // the same choice does nothing
    EXPECT_EQ(world.lampRevision, revision);
    world.SelectConfig(2, 0);
    EXPECT_GT(world.lampRevision, revision);
    EXPECT_EQ(world.aiPath, nullptr);  // no nodes
  }
  TrackWorld again;
  ASSERT_TRUE(again.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
  LoadAll(again);
  ASSERT_NE(again.aiPath, nullptr);
  EXPECT_EQ(again.aiPath->nodes[0].samples[1].value, firstValue);
}

TEST_F(Loader, AShortFileIsCaughtAtItsStage) {
  struct LogOn {  // the program's log is kept from its start on
    LogOn() { gLogEnabled = 1; }
    ~LogOn() { gLogEnabled = 0; }
  } logOn;
  Form form;
  form.configs = 1;
  WriteWorld(form);
  const std::string path = dir_ / "data/wld/Westmoor.wld";
  std::vector<uint8_t> whole = testsupport::ReadFileBytes(path);
  for (size_t cut : {size_t{30}, whole.size() - 80, whole.size() - 40, whole.size() - 2}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
    log_.lines.clear();
    std::filesystem::remove(dir_ / "deb.log");
    TrackWorld world;
    ASSERT_TRUE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    LoadAll(world);
    EXPECT_EQ(world.loadFailed, 1) << cut;
    EXPECT_TRUE(world.objects.empty()) << cut;
    // The failure names the file and the reason, on screen and in deb.log.
    const std::string line = "File is corrupted : data\\wld\\Westmoor.wld (" + world.errorLine + ")";
    EXPECT_EQ(log_.lines, std::vector<std::string>{line}) << cut;
    EXPECT_EQ(testsupport::ReadFileText(dir_ / "deb.log"), line + "\n") << cut;
  }
  // A world file that is not there, or not one, is named in deb.log too.
  for (const char* text : {"", "QMWOR"}) {
    std::filesystem::remove(dir_ / "deb.log");
    if (*text) testsupport::WriteFileText(path, text);
    else std::filesystem::remove(path);
    TrackWorld world;
    EXPECT_FALSE(world.Open("Westmoor", "WE", 0, 0, 1, 0, 0));
    EXPECT_EQ(testsupport::ReadFileText(dir_ / "deb.log"),
              std::string(*text ? "File failed header check" : "Could not open file") + " : data\\wld\\Westmoor.wld\n");
  }
}

}  // namespace
