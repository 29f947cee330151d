// The overlay on the headless GL device, compared with stored pictures
// (within 2 per channel) of the part of the screen each piece is drawn in:
// the timing panel, the start lights at state 2 and a results table of 12
// rows with penalty marks. Set VTL_UPDATE_GOLDEN=1 to write the pictures
// again after a deliberate change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "hud/overlay.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "support/test_support.h"
#include "support/ui/text_screen.h"
#include "ui/font.h"
#include "ui/interface_fakes.h"
#include "vehicle/car.h"
#include "world/trackworld.h"

namespace {

class OverlayPictureTest : public testsupport::TextScreenTest<480, 360> {
 protected:
  static void SetUpTestSuite() {
    SetConfigDefaults();
    ResetTexts();
    TextScreenTest::SetUpTestSuite();
  }
  void SetUp() override {
    TextScreenTest::SetUp();
    gGameSession = &session_;
    gRaceState = RaceState();
    gRaceState.created = 1;
    gRaceState.carsPending = 1;
    gRaceState.raceLength = 5;
    gRaceState.slotCount = 1;
    gRaceState.slots[0].car = &car_;
    std::strcpy(gRaceState.slots[0].info.name, "Driver3");
    gSessionPhase = SessionPhase::kRace;
    ProgramHud().ResetHud();
    testsupport::SetInterfaceScale(1.0f);
    GfxSetFogEnabled(0);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    GfxClear(0xFF202020u, 3);
  }
  void TearDown() override {
    gRaceState.slots[0].car = nullptr;
    gRaceState = RaceState();
    gGameSession = nullptr;
    gTrackWorld = nullptr;
  }
  // The frame's part that the piece is drawn in (with a margin of the
  // background around it) against its picture.
  void Expect(const char* name, testsupport::PixelRect region) {
    DeviceHudCanvas().End();
    const std::vector<uint8_t> got = testsupport::ScreenRgb();
    GfxEndScene();
    ASSERT_EQ(got.size(), static_cast<size_t>(kW) * kH * 3);
    testsupport::ExpectMatchesGolden(testsupport::CropRgb(got, kW, kH, region), region.width, region.height,
                                     testsupport::GoldenFile(__FILE__, name), "/tmp/vtl_got_" + std::string(name));
  }

  GameSession session_;
  Car car_;
};

TEST_F(OverlayPictureTest, TimingPanel) {
  gRaceState.hotLapActive = 1;
  gRaceState.lapValidity = 1;
  gRaceState.nextLapValidity = 2;
  car_.race.beforeFirstCrossing = 0;
  car_.race.nextCheckpoint = 2;
  car_.race.lapsDone = 1;
  car_.race.bestLap = 8123;
  car_.race.lastTime = 8456;
  car_.race.lapDone = 1;
  car_.race.lapTimeHold = 10;
  car_.stepCounter = 12000;
  car_.race.lapStartStep = 10000;
  gHud.viewedIndex = 0;
  DeviceHudCanvas().Begin();
  DrawTimingPanel(&car_);
  Expect("hud_timing_panel.ppm", {344, 0, 136, 48});  // the top right corner
}

TEST_F(OverlayPictureTest, StartLightsAtStateTwo) {
  TrackWorld world;
  world.startLightState = 2;
  gTrackWorld = &world;
  gRaceState.raceFrame = 10;
  gRaceStartFrame = 600;
  gConfig.startLights = 1;
  DeviceHudCanvas().Begin();
  DrawStartLights(-0.8f);
  Expect("hud_start_lights.ppm", {16, 8, 56, 44});
  gTrackWorld = nullptr;
}

TEST_F(OverlayPictureTest, ResultsTableOfTwelveWithPenaltyMarks) {
  gRaceState.resultCount = 12;
  const uint8_t flags[12] = {3, 3, 3 | 16, 3, 3 | 32, 3 | 4, 3, 3 | 8, 3, 3 | 64, 1, 3};
  for (int32_t i = 0; i < 12; ++i) {
    ResultRecord& r = gRaceState.results[i];
    r = {};
    std::snprintf(r.name, sizeof r.name, "Driver%d", static_cast<int>(i + 1));
    std::memcpy(r.carCode, i % 2 ? "FZ5" : "XRT", 3);
    r.laps = static_cast<uint16_t>(i < 10 ? 5 : 4);
    r.resultFlags = flags[i];
    r.raceTime = static_cast<uint32_t>(60000 + i * 123);
    r.bestLap = static_cast<uint32_t>(11000 + (i * 37) % 200);
  }
  DeviceHudCanvas().Begin();
  DrawResultsTable(&car_, -0.85f);
  Expect("hud_results_table.ppm", {320, 24, 160, 112});
}

}  // namespace
