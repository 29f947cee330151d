// Adapter and mode enumeration, the display mode choice, the device's
// creation, window switches and resets, the capability probe and the field
// of view.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/mainwindow.h"
#include "base/report.h"
#include "base/runstate.h"
#include "gfx_device_fixture.h"
#include "services/input_devices.h"
#include "support/recording_reports.h"

namespace {

using plat::DisplayModeInfo;

// Enumerates a made-up mode list (no device); GfxShutdown frees it.
class ModeListTest : public ::testing::Test {
 protected:
  // The override has to be in place before GfxPreInit, which enumerates the modes. The last
  // argument of setenv keeps a video driver already set in the environment. A failed ASSERT here
  // returns from this helper only, not from the calling test.
  void Enumerate(const std::vector<DisplayModeInfo>& modes, DisplayModeInfo desktop) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    modes_ = modes;
    desktop_ = desktop;
    plat::Direct3D::OverrideModesForTest(&modes_, &desktop_);
    ASSERT_EQ(GfxPreInit(1, -1, 0, 0, 0), 0);
  }
  // Shuts down while the made-up list is still set, then takes the override away. The defaults
  // undo what a test wrote into gConfig.
  void TearDown() override {
    GfxShutdown();
    plat::Direct3D::OverrideModesForTest(nullptr, nullptr);
    SetConfigDefaults();
  }
  // OverrideModesForTest is given the addresses of these two, so they are members that outlast
  // Enumerate and not locals of it.
  std::vector<DisplayModeInfo> modes_;
  DisplayModeInfo desktop_;
};

constexpr uint32_t k32 = plat::kFmtX8R8G8B8, k16 = plat::kFmtR5G6B5;

TEST_F(ModeListTest, ModesAreSortedWithTheDefaultRateAddedAndSmallOnesLeftOut) {
  // Out of order on purpose, with 800x600 at rate 0 listed twice and 640x400 too low to be kept.
  // Every size kept gains one entry at rate 0 unless it already has it, which makes ten modes from
  // eight.
  Enumerate({{1024, 768, 75, k32}, {1024, 768, 60, k32}, {640, 400, 60, k32}, {800, 600, 0, k32},
             {3840, 960, 60, k32}, {1680, 1050, 60, k32}, {1280, 1024, 60, k32}, {800, 600, 0, k32}},
            {1024, 768, 60, k32});
  const AdapterInfo& a = *GetCurrentAdapterInfo();
  std::vector<std::vector<uint32_t>> got;
  for (int i = 0; i < a.modeCount; ++i)
    got.push_back({a.modes[i].width, a.modes[i].height, a.modes[i].refreshRate, a.modes[i].aspectClass});
  // Columns are width, height, rate and aspect class, sorted in that order of width, height and
  // rate. Ratios 1.33 and 1.25 give class 0, 1.6 gives class 2 and 4.0 gives class 1.
  const std::vector<std::vector<uint32_t>> want = {
      {800, 600, 0, 0},    {1024, 768, 0, 0},   {1024, 768, 60, 0},   {1024, 768, 75, 0},  {1280, 1024, 0, 0},
      {1280, 1024, 60, 0}, {1680, 1050, 0, 2},  {1680, 1050, 60, 2},  {3840, 960, 0, 1},   {3840, 960, 60, 1}};
  EXPECT_EQ(got, want);
  // With hardware vertex processing the depth search starts at D24X8.
  EXPECT_EQ(a.modes[0].depthFormat, plat::kFmtD24X8);
  EXPECT_EQ(gDepthPreference, 2);
  EXPECT_EQ(a.modes[0].behaviourFlags, plat::kCreateMixedVertexProcessing);
  EXPECT_TRUE(gDepthClassAvailable[1] && gDepthClassAvailable[2]);
  EXPECT_FALSE(gDepthClassAvailable[0] || gDepthClassAvailable[3]);
}

TEST_F(ModeListTest, NoUsableModeFailsThePreInit) {
  // Sets the override itself because Enumerate asserts that GfxPreInit succeeds. TearDown then
  // runs GfxShutdown after a pre-init that failed.
  modes_ = {{320, 200, 0, k32}};
  desktop_ = {320, 200, 0, k32};
  plat::Direct3D::OverrideModesForTest(&modes_, &desktop_);
  EXPECT_EQ(GfxPreInit(1, -1, 0, 0, 0), -2);
}

TEST_F(ModeListTest, TheDesktopModeIsChosenWhenNoneIsSaved) {
  Enumerate({{1024, 768, 60, k32}, {1280, 1024, 60, k32}, {1280, 1024, 75, k32}, {1280, 1024, 85, k32}},
            {1280, 1024, 75, k32});
  SetConfigDefaults();
  gConfig.startWindowed = 0;
  ChooseDisplayMode();
  const AdapterInfo& a = *GetCurrentAdapterInfo();
  ASSERT_GE(gModeIndex, 0);
  EXPECT_EQ(a.modes[gModeIndex].width, 1280u);
  // The rate is the desktop's 75, neither the lowest nor the highest of those offered at this
  // size.
  EXPECT_EQ(a.modes[gModeIndex].refreshRate, 75);
  EXPECT_EQ(gFKeyModeIndex[3], gModeIndex);  // Shift+F12 takes the same mode
  EXPECT_EQ(gConfig.infoF12[2], 1280);
  EXPECT_EQ(gDisplayWidth, 1280);
  EXPECT_EQ(gDisplayHeight, 1024);
}

TEST_F(ModeListTest, AMissingSavedModeFallsBackTo1024x768In16Bits) {
  Enumerate({{800, 600, 0, k16}, {1024, 768, 60, k16}, {1024, 768, 120, k16}, {1024, 768, 60, k32}},
            {1024, 768, 60, k32});
  SetConfigDefaults();
  gConfig.startWindowed = 0;
  // Slots 2 and 3 hold width and height; 1600x1200 is not in the list, so the saved mode cannot be
  // found.
  const int32_t saved[4] = {0, 60, 1600, 1200};
  std::memcpy(gConfig.screenInfo, saved, sizeof saved);
  ChooseDisplayMode();
  const AdapterInfo& a = *GetCurrentAdapterInfo();
  EXPECT_EQ(a.modes[gModeIndex].width, 1024u);
  EXPECT_EQ(a.modes[gModeIndex].is16Bit, 1);
  // The list also has this size in 16 bits at 120 Hz, which the fallback must pass over.
  EXPECT_LE(a.modes[gModeIndex].refreshRate, 100);
  // The saved width is replaced by that of mode 0, which need not be the mode chosen above.
  EXPECT_EQ(gConfig.screenInfo[2], static_cast<int32_t>(a.modes[0].width));  // mode 0's values
}

TEST_F(ModeListTest, ModeIndexBeyondTheListTakesTheLastAndTinyBackBuffersGrowTo8) {
  std::vector<DisplayModeInfo> forty;
  // Widths run from 640 to 1264 in steps of 16. The rate is already 0, so enumeration adds no
  // further entries and the last index is 39.
  for (uint32_t i = 0; i < 40; ++i) forty.push_back({640 + 16 * i, 480, 0, k32});
  Enumerate(forty, {1024, 768, 0, k32});
  std::string err;
  plat::Window* w = testsupport::TestWindow(4, 4, &err);
  ASSERT_NE(w, nullptr) << err;
  gScreenWidth = 4;
  gScreenHeight = 4;
  gWindowed = 1;
  // Index 500 is clamped to 39, and the 4x4 screen size gets an 8x8 back buffer.
  ASSERT_EQ(GfxCreateDevice(plat::SdlWindow(w), 0, 500), 0);
  EXPECT_EQ(GetCurrentAdapterInfo()->chosenMode, 39);
  EXPECT_EQ(gBackBufferDesc.width, 8u);
  EXPECT_EQ(gBackBufferDesc.height, 8u);
  // TearDown calls GfxShutdown again, so it has to work twice in a row.
  GfxShutdown();
}

// The real mode list of the headless driver: one mode of 0 x 0 at 0 Hz.
using DisplayTest = GfxDeviceTest;

TEST_F(DisplayTest, TheHeadlessSingleModeIsUsable) {
  const AdapterInfo* a = GetCurrentAdapterInfo();
  ASSERT_NE(a, nullptr);
  ASSERT_GE(a->modeCount, 1);
  EXPECT_GE(a->modes[0].width, 640u);
  EXPECT_GE(a->modes[0].height, 480u);
  // ChooseDisplayMode may write the chosen mode into gConfig.screenInfo, so the four values are
  // kept and put back at the end.
  const int32_t savedInfo[4] = {gConfig.screenInfo[0], gConfig.screenInfo[1], gConfig.screenInfo[2],
                                gConfig.screenInfo[3]};
  gConfig.startWindowed = 0;
  ChooseDisplayMode();
  EXPECT_EQ(gModeIndex, 0);
  EXPECT_EQ(gDisplayWidth, static_cast<int32_t>(a->modes[0].width));
  std::memcpy(gConfig.screenInfo, savedInfo, sizeof savedInfo);
}

TEST_F(DisplayTest, WindowAndFullScreenSwitchesResetTheDeviceToTheNewPicture) {
  // The fixture leaves a scene open. The switches reset the device, so they run outside a scene,
  // and the test opens one again when it is done.
  GfxEndScene();
  std::string err;
  plat::Window* const window = testsupport::TestWindow(kW, kH, &err);  // the fixture's, as it is
  ASSERT_NE(window, nullptr) << err;
  gMainWindow = window;
  // Cleared first, so that the 1s expected after the switch can only have been set by it.
  gWindowChanging = 0;
  gControllerReinitRequest = 0;
  gClearDynamicTextures = 0;
  const AdapterInfo* a = GetCurrentAdapterInfo();
  ASSERT_EQ(SwitchToFullScreen(0), 1);
  EXPECT_EQ(gWindowed, 0);
  EXPECT_EQ(gConfig.startWindowed, 0);
  EXPECT_EQ(gScreenWidth, static_cast<int32_t>(a->modes[0].width));
  EXPECT_EQ(gConfig.screenInfo[2], static_cast<int32_t>(a->modes[0].width));
  EXPECT_EQ(gClearDynamicTextures, 1);
  EXPECT_EQ(gControllerReinitRequest, 1);
  plat::DeviceSurface* bb = nullptr;
  ASSERT_EQ(gD3DDevice->GetBackBuffer(0, &bb), plat::kOk);
  EXPECT_EQ(bb->width(), a->modes[0].width);
  // GetBackBuffer hands out a reference, as in Direct3D. It is given back before the next switch,
  // since a surface still held can make a reset fail.
  bb->Release();

  // Full screen changed the display size, so the fixture's size is set again before going back to
  // a window.
  gDisplayWidth = kW;
  gDisplayHeight = kH;
  ASSERT_EQ(SwitchToWindow(), 1);
  EXPECT_EQ(gWindowed, 1);
  EXPECT_EQ(gConfig.startWindowed, 1);
  int cw = 0, ch = 0;
  plat::GetClientSize(window, &cw, &ch);
  // Compared with the client size the window really has, not with kW and kH, which the window need
  // not have been given exactly.
  EXPECT_EQ(gScreenWidth, cw);
  EXPECT_EQ(gScreenHeight, ch);

  // The same picture again: no reset.
  const uint64_t resets = gD3DDevice->stats().resets;
  EXPECT_EQ(GfxChangeDisplayMode(gScreenWidth, gScreenHeight, -1, gWindowed), 0);
  EXPECT_EQ(gD3DDevice->stats().resets, resets);
  // A size the device refuses is reported and the old picture stays.
  const int32_t w = gScreenWidth, h = gScreenHeight;
  // After the refusal the device must still answer kOk below: a failed change may not leave it
  // lost.
  EXPECT_EQ(GfxChangeDisplayMode(70000, 70000, -1, 1), -1);
  EXPECT_EQ(gScreenWidth, w);
  EXPECT_EQ(gScreenHeight, h);
  EXPECT_EQ(gD3DDevice->TestCooperativeLevel(), plat::kOk);

  // Back to the fixture's picture.
  plat::SetClientSize(window, kW, kH);
  gDisplayWidth = kW;
  gDisplayHeight = kH;
  // OnSize is called directly and must bring the screen size to the client size just set, so that
  // the next test finds the fixture's picture.
  EXPECT_EQ(OnSize(window, plat::kMsgSize), 0);
  EXPECT_EQ(gScreenWidth, kW);
  EXPECT_EQ(gScreenHeight, kH);
  gMainWindow = nullptr;
  GfxBeginScene();
}

TEST_F(DisplayTest, ALostDeviceIsResetByTheCheckAndFramesSkipMeanwhile) {
  GfxEndScene();
  // State 1 is lost and not yet ready for a reset, state 2 is ready for one. The return values run
  // opposite ways: TryBeginScene gives 0 when the scene is open, GfxCheckDevice gives 1 when the
  // frame can be drawn.
  gD3DDevice->SimulateLossForTest(1);
  EXPECT_EQ(TryBeginScene(), 1);
  gD3DDevice->SimulateLossForTest(2);  // may be reset now
  // The check that performs the reset still returns 0, so that frame is skipped; only the next
  // check returns 1.
  EXPECT_EQ(GfxCheckDevice(), 0);      // reset in place, nothing drawn this frame
  EXPECT_EQ(gD3DDevice->TestCooperativeLevel(), plat::kOk);
  EXPECT_NE(gBackBufferSurface, nullptr);
  EXPECT_EQ(GfxCheckDevice(), 1);
  EXPECT_EQ(TryBeginScene(), 0);
  // The scene stays open here, as the fixture had it at the start.
  EXPECT_EQ(gInScene, 1);
}

TEST_F(DisplayTest, TheCapabilityProbeSwitchesOffWhatTheCardCannotDo) {
  const plat::DeviceCaps saved = gDeviceCaps;
  // Both switches start at 1, so a 0 after a probe is the probe's doing. The first probe, with the
  // device's own caps, must leave them alone.
  gUse2xTextures = gUseMultiTexture = 1;
  gMaxTextureSize = 4096;
  gConfig.shadowMode = 1;
  gConfig.halfTexRes = 0;
  ProbeCardCaps();
  EXPECT_EQ(gUse2xTextures, 1);
  EXPECT_EQ(gUseMultiTexture, 1);
  EXPECT_EQ(gShadowTextureSize, 32);
  EXPECT_EQ(gCompressedTexturesSupported, 1);
  EXPECT_EQ(gConfig.halfTexRes, 0);
  // The caps are lowered together and probed once. The texture limit becomes the smaller of 4096
  // and 1024.
  gDeviceCaps.textureOpCaps = 0;
  gDeviceCaps.maxSimultaneousTextures = 1;
  gDeviceCaps.maxTextureWidth = 1024;
  gDeviceCaps.srcBlendCaps = 0;
  ProbeCardCaps();
  EXPECT_EQ(gUse2xTextures, 0);
  EXPECT_EQ(gUseMultiTexture, 0);
  EXPECT_EQ(gMaxTextureSize, 1024);
  EXPECT_EQ(gConfig.shadowMode, 0);  // no shadows without the blend factors
  EXPECT_EQ(gShadowTextureSize, 64);
  // The caps and switches are globals shared with other tests, so they are put back by hand.
  gDeviceCaps = saved;
  gUse2xTextures = gUseMultiTexture = 1;
  gMaxTextureSize = 4096;
}

TEST_F(DisplayTest, WindowedModeNeedsThePrimaryAdapter) {
  // Collects the messages reported while it is in scope, so the refusal's text can be compared.
  testsupport::RecordingReports reports;
  EXPECT_EQ(CheckWindowedAllowed(), 0);
  const int32_t chosen = gChosenAdapter;
  // Any adapter but 0 counts as not primary here; the check then returns 1 and reports why.
  gChosenAdapter = 1;
  EXPECT_EQ(CheckWindowedAllowed(), 1);
  ASSERT_FALSE(reports.messages.empty());
  EXPECT_EQ(reports.messages.back(), "Can't go to window - not using the primary adapter");
  gChosenAdapter = chosen;
  // -1 means that no mode is pending. A request for mode 0 is stored, while a request for -1
  // leaves the value as it was.
  gPendingDisplayMode = -1;
  gWindowed = 1;
  RequestDisplayMode(0);
  EXPECT_EQ(gPendingDisplayMode, 0);
  gPendingDisplayMode = -1;
  RequestDisplayMode(-1);
  EXPECT_EQ(gPendingDisplayMode, -1);
}

TEST_F(DisplayTest, FieldOfViewAndTripleScreen) {
  const int32_t w = gDisplayWidth, h = gDisplayHeight;
  gConfig.userFov = 90.0f;
  gConfig.wideFov = 120.0f;
  gDisplayWidth = 1280;
  gDisplayHeight = 1024;
  UpdateFieldOfView();
  EXPECT_EQ(gTripleScreen, 0);
  // 1280x1024 uses userFov: 2 x tan(90 / 2 degrees) = 2.
  EXPECT_NEAR(gFovFactor, 2.0f, 1e-5);
  gDisplayWidth = 3840;
  UpdateFieldOfView();
  EXPECT_EQ(gTripleScreen, 1);
  // 3840x1024 has a ratio of 3.75 and counts as triple screen, which uses wideFov: 2 x tan(60
  // degrees), about 3.46.
  EXPECT_NEAR(gFovFactor, 2.0f * std::tan(60.0f * 3.14159265f / 180.0f), 1e-4);
  gDisplayWidth = w;
  gDisplayHeight = h;
  // Recomputes the triple-screen flag and the factor from the restored size, so the wide values do
  // not stay behind.
  UpdateFieldOfView();
}

TEST_F(DisplayTest, PixelFormatNamesAndTheFormatChangedFlag) {
  const uint32_t saved = gBackBufferFormat;
  const struct {
    uint32_t f;
    const char* name;
  } cases[] = {{plat::kFmtA8R8G8B8, "A888"}, {plat::kFmtX8R8G8B8, "X888"}, {plat::kFmtR5G6B5, "565"},
               {plat::kFmtX1R5G5B5, "X555"}, {plat::kFmtA4R4G4B4, "unknown"}};
  for (const auto& c : cases) {
    gBackBufferFormat = c.f;
    // Set before each call, so the 0 below shows that asking for the name clears the flag, for an
    // unknown format too.
    gBackBufferFormatChanged = 1;
    EXPECT_STREQ(PixelFormatName(), c.name);
    EXPECT_EQ(gBackBufferFormatChanged, 0);
  }
  gBackBufferFormat = saved;
}

}  // namespace
