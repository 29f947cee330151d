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

// Keeps the text of each ShowMessage call in order, so a test can check both the wording and that
// exactly one message came; the number passed with it is dropped.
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
  // log_ dies with the fixture, so its address must be taken out of the provider first.
  void TearDown() override { Provider<ReportProvider>::Install(nullptr); }
  // Writes a file holding just the header and one zero word. The version decides how far Open
  // gets: 248 is refused as obsolete, 251 opens.
  void WriteWorld(const char* name, int version) {
    testsupport::FileImage().Header("QMWORL", version).U32(0).Write(dir_ / (std::string("data/wld/") + name + ".wld"));
  }
  MessageLog log_;
  testsupport::TempDir dir_;
  // Must stay declared after dir_: it is initialised from dir_.path(), and members are destroyed
  // in reverse order, so it goes before the folder does.
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST(TrackSites, CodesAreTheNamesFirstLettersAndLookupsIgnoreCase) {
  for (int i = 0; i < kTrackSiteRows; ++i) {
    const TrackSite& s = gTrackSites[i];
    // An ASSERT, because the next two checks index the code's first and second letters.
    ASSERT_EQ(std::strlen(s.shortCode), 2u);
    EXPECT_EQ(s.shortCode[0], std::toupper(static_cast<unsigned char>(s.name[0])));
    EXPECT_EQ(s.shortCode[1], std::toupper(static_cast<unsigned char>(s.name[1])));
    EXPECT_GE(s.configCount, 1);
    EXPECT_LE(s.configCount, 7);
    EXPECT_GE(s.environmentCount, 1);
    EXPECT_LE(s.environmentCount, 4);
    std::string upper = s.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Getting back the row's own index also proves the names unique without regard to case: two
    // equal names would give one index, which cannot match both rows.
    EXPECT_EQ(TrackSite::IndexOf(upper.c_str()), i);
  }
  // Starts at a nonzero value so that the check for 0 shows the failed lookup really writes the
  // flag.
  uint8_t flag = 9;
  EXPECT_EQ(TrackSite::FindByName("Nowhere", &flag), -1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(TrackSite::FindByName("redcliffe", &flag), 6);
  EXPECT_EQ(flag, gTrackSites[6].flags);
}

TEST_F(OpenWorld, RefusesUnknownMissingAndObsoleteTracks) {
  // Sets up the third refusal. Westmoor is in the site table but gets no file here, and Nowhere is
  // not in the table at all.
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
    // The log is shared by all the cases, so an earlier refusal's message would break the count of
    // one.
    log_.lines.clear();
    TrackWorld world;
    // The arguments after the site are the same in each case, so the site alone selects the
    // refusal.
    EXPECT_FALSE(world.Open(c.site, "XX", 1, 0, 1, 0, 0)) << c.site;
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], c.message);
    EXPECT_EQ(gTrackWorld, nullptr);
    EXPECT_FALSE(world.IsLoading());
  }
}

TEST_F(OpenWorld, OpensInOtherLetterCaseAndBecomesCurrentAtTheFirstStage) {
  WriteWorld("Westmoor", 251);
  // The run mode is a global that outlives this test, so it is put back at the end.
  const RunMode oldMode = gRunMode;
  gRunMode = RunMode::kNoGraphics;
  {
    // The inner block ends the world's life before the checks below, which expect its destruction
    // to clear gTrackWorld.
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
  // Filled beforehand, so an empty result shows that TrackCode writes the terminator even when no
  // world is open.
  char code[8] = "x";
  ProgramWorld().TrackCode(code, sizeof code);
  EXPECT_STREQ(code, "");
}

}  // namespace

namespace {

// Environment records and camera regions as the objects stage ends them.
class WorldRecords : public ::testing::Test {
 protected:
  // Writes with `write`, then opens the bytes for reading.
  template <class Fn>
  void Image(Fn write) {
    DataFile out;
    out.OpenWrite(nullptr, dir_ / "w.wld", "QMWORL", 251);
    write(out);
    ASSERT_TRUE(out.Close());
    // bytes_ is a member because in_ is opened on its memory and read after this helper returns.
    // Opening also consumes the header, so a test's first read gets the first value that `write`
    // put out.
    bytes_ = testsupport::ReadFileBytes(dir_ / "w.wld");
    int32_t version = 0;
    in_.OpenMemory(bytes_.data(), bytes_.size(), version);
  }
  testsupport::TempDir dir_;
  std::vector<uint8_t> bytes_;
  DataFile in_;
};

TEST_F(WorldRecords, EnvironmentsTakeTheSiteRowsValuesWhenAsked) {
  EnvironmentRecord plain;
  plain.timeOfDay = 6;
  plain.weather = 1;
  std::strcpy(plain.skyName, "sky_dusk");
  plain.sunElevation = 0.3f;
  plain.colour[3] = 200;
  // Copied from plain, so the checks can tell fields replaced from the site row from those kept
  // from the file.
  EnvironmentRecord site = plain;
  site.useSiteValues = 1;
  Image([&](DataFile& f) {
    f.WriteU32(3);
    plain.Write(f);
    site.Write(f);
    site.Write(f);
    // A marker behind the last record: reading it back proves that ReadEnvironments consumed
    // exactly its own bytes.
    f.WriteU32(0xC0FFEE);
  });
  // File header, count, one plain record, two site-value records and the marker: 276 bytes. A
  // record with useSiteValues set takes 28 bytes more than a plain one.
  EXPECT_EQ(bytes_.size(), 8u + 4 + 68 + 96 + 96 + 4);
  TrackWorld world;
  std::strcpy(world.siteCode, "re");  // the last row, in other letter case
  // Out of range for three records; the read is expected to pull it back to the last index, 2.
  world.currentEnvironment = 9;
  std::string error;
  ASSERT_TRUE(world.ReadEnvironments(in_, &error)) << error;
  EXPECT_EQ(in_.ReadU32(), 0xC0FFEEu);
  ASSERT_EQ(world.environments.size(), 3u);
  EXPECT_EQ(world.environments[0].timeOfDay, 6);
  EXPECT_STREQ(world.environments[1].skyName, "sky_dusk");
  // The request is cleared once the values are filled in.
  EXPECT_EQ(world.environments[1].useSiteValues, 0);
  // A record's position picks the column of the site row: record 1 takes entry 1, record 2 takes
  // entry 2.
  EXPECT_EQ(world.environments[1].timeOfDay, gTrackSites[6].environmentTime[1]);
  EXPECT_EQ(world.environments[2].weather, gTrackSites[6].environmentWeather[2]);
  EXPECT_EQ(world.environments[2].colour[3], 200);
  EXPECT_EQ(world.currentEnvironment, 2);
}

TEST_F(WorldRecords, EnvironmentCountsBeyondFourAndShortRecordsAreRefused) {
  EnvironmentRecord e;
  // Five is over the limit whatever follows; two is allowed, but the data ends after the first
  // record.
  for (uint32_t count : {5u, 2u}) {
    Image([&](DataFile& f) {
      f.WriteU32(count);
      e.Write(f);  // one record only
    });
    TrackWorld world;
    std::string error;
    EXPECT_FALSE(world.ReadEnvironments(in_, &error)) << count;
    EXPECT_FALSE(error.empty());
    // A refusal leaves nothing behind, not even the one complete record of the count of 2.
    EXPECT_TRUE(world.environments.empty());
  }
}

TEST_F(WorldRecords, CameraTrianglesNameTheirPointsAndATrackCamera) {
  struct Case {
    uint32_t points, a, camera;
    bool ok;
  } cases[] = {
      {3, 2, 1, true},
      {3, 3, 1, false},     // point index past the points
      {3, 0, 0, false},     // object 0 is not a track camera
      {3, 0, 2, false},     // no such object
      {257, 0, 1, false},   // too many points
  };
  for (const Case& c : cases) {
    Image([&](DataFile& f) {
      f.WriteU32(c.points);
      // Point i lies at x = i in 16.16 fixed point, y = 0. The comma joins both writes into the
      // loop's single statement.
      for (uint32_t i = 0; i < c.points; ++i) f.WriteU32(i << 16), f.WriteU32(0);
      f.WriteU32(1);
      // The first corner is the one under test; with 3 points, index 2 is the last valid one. The
      // other two corners are fixed at 1 and 0.
      f.WriteU32(c.a);
      f.WriteU32(1);
      f.WriteU32(0);
      f.WriteU32(c.camera);
      f.WriteF32(1.5f);
    });
    TrackWorld world;
    // The order matters: the cases' camera numbers index this list, so 0 is a mesh, 1 the track
    // camera and 2 past the end.
    world.objects.push_back(std::make_unique<MeshObject>(0, 0));
    world.objects.push_back(std::make_unique<TrackCameraObject>(0, 0));
    std::string error;
    EXPECT_EQ(world.ReadCameraZones(in_, &error), c.ok) << c.points << " " << c.a << " " << c.camera << error;
    if (c.ok) {
      ASSERT_EQ(world.cameraTriangles.size(), 1u);
      EXPECT_EQ(world.cameraPoints[2][0], 2 << 16);
      EXPECT_FLOAT_EQ(world.cameraTriangles[0].floorHeight, 1.5f);
    }
  }
}

}  // namespace

namespace {

// Two strips and a curved surface between them, over one surface record.
void StripsAndCurve(TrackWorld& world) {
  // With one surface record, index 0 is the only valid one, and the cases that set 1 are just past
  // it.
  world.surfaces.surfaces.resize(1);
  // The strips become objects 0 and 1 and the curve object 2; the cases below cast by these
  // positions. Three points each make 2 the last valid point index.
  for (int i = 0; i < 2; ++i) {
    auto s = std::make_unique<StripObject>(i << 16, 0);
    s->points.resize(3);
    world.objects.push_back(std::move(s));
  }
  auto c = std::make_unique<CurveObject>();
  c->edgeObject[0] = 0;
  c->edgeObject[1] = 1;
  c->curves.resize(1);
  c->curves[0].point1 = 2;
  c->bands.push_back({0, 1, 0, 0, 0});
  world.objects.push_back(std::move(c));
}

TEST(WorldReferences, BadModelSurfaceEdgeAndPointReferencesAreRefused) {
  // Each row spoils one reference in a freshly built world. The "none" row proves that world
  // acceptable, so a refusal elsewhere comes from the change.
  struct Case {
    const char* what;
    void (*spoil)(TrackWorld&);
  } cases[] = {
      {"none", [](TrackWorld&) {}},
      {"curve edge not a strip", [](TrackWorld& w) { static_cast<CurveObject&>(*w.objects[2]).edgeObject[1] = 2; }},
      {"curve edge past the objects", [](TrackWorld& w) { static_cast<CurveObject&>(*w.objects[2]).edgeObject[0] = 9; }},
      {"curve point past the strip", [](TrackWorld& w) { static_cast<CurveObject&>(*w.objects[2]).curves[0].point1 = 3; }},
      {"band surface", [](TrackWorld& w) { static_cast<CurveObject&>(*w.objects[2]).bands[0].surfaceIndex = 1; }},
      {"strip surface", [](TrackWorld& w) { static_cast<StripObject&>(*w.objects[0]).surfaceIndex = 1; }},
      {"joined strip source", [](TrackWorld& w) {
         auto& s = static_cast<StripObject&>(*w.objects[0]);
         s.flags = 1;
         // Object 2 exists but is the curve, so a range check alone would let this through.
         s.sourceObject[1] = 2;
       }},
      {"model index", [](TrackWorld& w) {
         auto mesh = std::make_unique<MeshObject>(0, 0);
         mesh->modelIndex = 0;  // no shared models
         w.objects.push_back(std::move(mesh));
       }},
  };
  for (const Case& c : cases) {
    TrackWorld world;
    StripsAndCurve(world);
    c.spoil(world);
    std::string error;
    // The label also sets the expected result: only the row named "none" must pass, so renaming it
    // would turn its expectation round.
    EXPECT_EQ(world.CheckObjectReferences(&error), std::string(c.what) == "none") << c.what;
  }
}

}  // namespace
