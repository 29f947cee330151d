// The content kit's layout models and sample layouts: every sample world
// offers a model for each object tab of the layout editor, and each record
// of the two sample layouts is added to its world by the edit path without
// refusal or intersection, making the course it describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <strings.h>
#include <vector>

#include "base/datafile.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "kit/layouts.h"
#include "kit/worlds.h"
#include "net/connections.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

bool LoadSite(TrackWorld& world, int site, int32_t config) {
  bool ok = world.Open(gTrackSites[site].name, gTrackSites[site].shortCode, 0, 0, config, 0, 0);
  for (int calls = 0; ok && !world.LoadStep() && calls < 1000; ++calls) {
  }
  return ok && !world.loadFailed;
}

class KitLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gRunMode = RunMode::kInteractive;
    gScriptedMode = 0;
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
  }
  void TearDown() override {
    if (gTrackWorld) gTrackWorld->ClearLayout();
    gTrackWorld = nullptr;
    testsupport::DropQueuedPackets();
    testsupport::EmptyOwnRing();
    cwd_.reset();
  }
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  testsupport::RecordingReports reports_;
};

// The tab a model falls in by the start of its name (0 chalk, 1 cones,
// 2 tyres, 3 other objects).
int TabOf(const char* name) {
  if (strncasecmp(name, "chalk", 5) == 0) return 0;
  if (strncasecmp(name, "cone", 4) == 0) return 1;
  if (strncasecmp(name, "tyre", 4) == 0) return 2;
  return 3;
}

TEST_F(KitLayouts, EveryWorldHasAPlaceableModelForEachObjectTab) {
  for (int site = 0; site < kTrackSiteRows; ++site) {
    SCOPED_TRACE(gTrackSites[site].name);
    TrackWorld world;
    ASSERT_TRUE(LoadSite(world, site, 1)) << world.errorLine;
    gTrackWorld = &world;
    int tabs = 0;
    for (const char* name : {"chalk line", "cone", "tyre stack", "barrier block"}) {
      const int32_t index = kit::LayoutModelIndex(site, name);
      ASSERT_GE(index, 0);
      ASSERT_LT(static_cast<size_t>(index), world.sharedModels.size()) << name;
      const SharedModelRecord& m = world.sharedModels[static_cast<size_t>(index)];
      EXPECT_STREQ(m.Name(), name);
      EXPECT_EQ(m.flags[2], 1) << name;
      tabs |= 1 << TabOf(m.Name());
      // A mesh to draw: the node's triangles or the revolved shape.
      EXPECT_TRUE((m.kind == 0 && m.model && !m.model->triangles.empty()) || (m.kind == 1 && m.shape && m.shape->count > 1))
          << name;
      // The cone and the tyre stack are knocked about: their bodies build.
      const bool movable = std::string(name) == "cone" || std::string(name) == "tyre stack";
      EXPECT_EQ(m.flags[1] != 0, movable) << name;
      if (movable) {
        MeshObject probe(0, 0);
        probe.modelIndex = static_cast<int16_t>(index);
        probe.CreateBody(world.sharedModels);
        ASSERT_NE(probe.body, nullptr) << name;
        EXPECT_GT(probe.body->triangleCount, 0);
        EXPECT_GT(probe.body->mass, 0.0f);
        probe.ReleaseBody();
      }
    }
    EXPECT_EQ(tabs, 15);
    gTrackWorld = nullptr;
  }
  EXPECT_TRUE(reports_.messages.empty()) << reports_.messages.front();
}

TEST_F(KitLayouts, EverySampleRecordIsAddedByAnEditWithoutRefusalOrIntersection) {
  for (const kit::SampleLayout& layout : kit::SampleLayouts()) {
    SCOPED_TRACE(layout.title);
    TrackWorld world;
    ASSERT_TRUE(LoadSite(world, layout.site, layout.config)) << world.errorLine;
    gTrackWorld = &world;
    char code[16];
    world.TrackCode(code, sizeof code);
    EXPECT_EQ(std::string(layout.title).rfind(std::string(code) + "_", 0), 0u);
    // The file as the kit wrote it: its records are the layout's, with the
    // ground's height.
    char path[64];
    ASSERT_TRUE(LayoutFilePath(layout.title, path, sizeof path));
    DataFile file;
    int32_t version = 0;
    file.OpenRead(nullptr, path, kLayoutFileMagic, version, kLayoutFileVersion, true);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(version, kLayoutFileVersion);
    const int32_t count = file.ReadI16();
    ASSERT_EQ(count, static_cast<int32_t>(layout.records.size()));
    EXPECT_EQ(file.ReadU8(), static_cast<uint32_t>(layout.raceLength));
    EXPECT_EQ(file.ReadU8(), 1u);
    std::vector<LayoutObjectRecord> records;
    for (int32_t i = 0; i < count; ++i) records.push_back(ReadLayoutRecord(file, version));
    file.Close();
    // Objects first, then circles, each in the order they were added.
    std::vector<LayoutObjectRecord> expected;
    for (bool circles : {false, true})
      for (const LayoutObjectRecord& r : layout.records)
        if (r.IsCircle() == circles) expected.push_back(r);
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(records[i].SameAs(expected[i])) << i;
      if (!records[i].IsCircle()) EXPECT_EQ(records[i].z, -1) << i;  // the ground 5 cm down
    }

    // Each record through the edit path of this copy: the intersection
    // test, the course scan after each control object.
    reports_.messages.clear();
    for (const LayoutObjectRecord& r : records) {
      const int32_t before = world.layoutObjectCount + gLayoutCircleCount;
      uint8_t edit[kLayoutEditPacketBytes];
      MakeLayoutEditPacket(edit, kLayoutEditAdd, r);
      ApplyLayoutEditPacket(edit, sizeof edit, gOwnConnection);
      EXPECT_EQ(world.layoutObjectCount + gLayoutCircleCount, before + 1) << "refused: " << r.x / 16 << ", " << r.y / 16;
    }
    EXPECT_TRUE(testsupport::QueuedPackets().empty());  // no remove edit
    for (const std::string& m : reports_.messages) EXPECT_EQ(m.find("intersecting"), std::string::npos) << m;
    if (layout.raceLength == 1) {
      ASSERT_FALSE(reports_.messages.empty());
      EXPECT_EQ(reports_.messages.back(), "Autocross : 3 checkpoints");
      EXPECT_EQ(gLayoutStart.defined, 1u);
      EXPECT_EQ(gLayoutCheckpointCount, 4);
      EXPECT_EQ(CountRouteCheckers(), 3);
      int restricted = 0;
      for (int32_t i = 0; i < gLayoutCircleCount; ++i)
        if (gLayoutCircles[i].Restricted() && (gLayoutCircles[i].record.flags & 3) != 0) ++restricted;
      EXPECT_EQ(restricted, 1);  // with its marshal
      const LayoutObjectRecord& start = records[0];
      EXPECT_EQ(gLayoutStart.x, int32_t{start.x} << 12);
      EXPECT_EQ(gLayoutStart.y, int32_t{start.y} << 12);
    } else {
      EXPECT_EQ(gLayoutStart.defined, 0u);
      EXPECT_EQ(gLayoutCircleCount, 0);
    }
    world.ClearLayout();
    gTrackWorld = nullptr;
  }
}

}  // namespace
