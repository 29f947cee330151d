// The intro loads the track of "Map Name " a step a frame with a doubled
// budget, converts the waiting skins one a frame, starts the sound (not on a
// dedicated host) and gives way to the entry screen, with or without a track.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/material.h"
#include "kit/images.h"
#include "kit/sound.h"
#include "screens/entryscreen.h"
#include "screens/intro.h"
#include "screens/least_screens.h"
#include "screens/setupscreen.h"
#include "support/test_support.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

// One frame of the current screen with this frame's game milliseconds.
ScreenBase* Frame(ScreenBase* screen, int32_t gameMs = 40) {
  static uint32_t total = 0;
  FrameTimes t;
  t.gameMs = gameMs;
  total += static_cast<uint32_t>(gameMs);
  t.gameTimeMs = total;
  BeginInterfaceFrame(t, ViewScale{});
  return screen->frame(screen);
}

// Closes whatever the intro left open; the entry screen's close frees the
// world.
void CloseScreens() {
  if (IntroScreen* intro = ActiveIntro()) {
    intro->base.Close();
    Frame(&intro->base);
  }
  if (gEntryScreen) {
    ScreenBase* e = &gEntryScreen->base;
    if (e->child) {
      e->child->Close();
      e->RunChild();
    }
    e->Close();
    EXPECT_EQ(Frame(e), nullptr);
  }
}

class Intro : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gRunMode = RunMode::kInvisible;
    gExitState = ExitState::kRunning;
    std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", gTrackSites[0].name);
    gConfig.config = 2;
    gConfig.flip = 0;
    gConfig.lighting = 1;
    gConfig.welcomeX30 = 0;
    gConfig.editorOptions = 0;
    gConfig.localSkinsDds = 0;
    gConfig.startWindowed = 1;
    gConfig.background = 0x102030;
    gStartReplayKind = HandOffKind::kNone;
    std::memcpy(savedName_, gConfig.plyName, sizeof savedName_);
  }
  void TearDown() override {
    CloseScreens();
    EXPECT_EQ(gTrackWorld, nullptr);
    EXPECT_EQ(gLoadBudgetMs, 50);
    gLogEnabled = 0;
    gRunMode = RunMode::kInvisible;
    std::memcpy(gConfig.plyName, savedName_, sizeof savedName_);  // the entry screen names an empty one
  }
  // Frames until the intro gives way (at most `limit`); the screen it gives.
  ScreenBase* RunIntro(ScreenBase* intro, int* frames, int limit = 100) {
    ScreenBase* next = intro;
    *frames = 0;
    while (next == intro && *frames < limit) {
      next = Frame(intro);
      ++*frames;
    }
    return next;
  }
  char savedName_[sizeof gConfig.plyName] = {};
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  LeastScreens screens_;
};

TEST_F(Intro, LoadsTheMapNamesTrackThenOpensTheEntryScreen) {
  ASSERT_TRUE(testsupport::MakeSampleData(dir_.path()));
  DeleteDebugLog();
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, false);
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(gFocusScreen, intro);
  EXPECT_EQ(gMouseCursorShown, 0);
  EXPECT_EQ(gConfig.background, kLogoBackgroundColour);
  ASSERT_NE(gTrackWorld, nullptr);
  EXPECT_EQ(gLoadBudgetMs, 100);
  EXPECT_STREQ(gTrackWorld->siteCode, "WE");
  int frames = 0;
  ScreenBase* next = RunIntro(intro, &frames);
  EXPECT_GE(frames, 15);  // one loader stage a frame
  ASSERT_EQ(next, LeastEntryScreen());
  EXPECT_EQ(ActiveIntro(), nullptr);
  EXPECT_EQ(gLoadBudgetMs, 50);
  // The entry screen keeps the intro's world, loaded with the settings.
  ASSERT_NE(gTrackWorld, nullptr);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  EXPECT_EQ(gTrackWorld->loadFailed, 0) << gTrackWorld->errorLine;
  // Every object of the file, the scenery with the race furniture.
  EXPECT_GT(gTrackWorld->objects.size(), 766u);
  EXPECT_EQ(gTrackWorld->objects.size(), gTrackWorld->objectTarget);
  EXPECT_EQ(gTrackWorld->currentConfig, 2);
  EXPECT_EQ(gConfig.config, 2);
  EXPECT_EQ(gConfig.lighting, 1);
  // Pointer and colour are back; the track code is in the log; a host
  // without graphics starts no sound.
  EXPECT_EQ(gMouseCursorShown, 1);
  EXPECT_EQ(gConfig.background, 0x102030u);
  const std::string log = testsupport::ReadFileText("deb.log");
  EXPECT_NE(log.find(gTrackSites[0].name), std::string::npos) << log;
  EXPECT_EQ(log.find("init sound"), std::string::npos) << log;
  // With the track loaded, hot lapping opens the race setup over the menu.
  EntryMenuAction(gEntryScreen, kEntryHotLapping);
  ASSERT_NE(ActiveSetupScreen(), nullptr);
  EXPECT_EQ(next->child, &ActiveSetupScreen()->base);
  EXPECT_EQ(ActiveSetupScreen()->hotLapping, 1);
  EXPECT_FALSE(screens_.IsEntryScreenIdle());
}

TEST_F(Intro, WhichStartsLoadTheTrack) {
  // No file was handed over on the command line is required for a normal
  // start; a first start and a host start load it regardless.
  struct Case {
    StartAction startMode;
    bool handedOver;
    int32_t editorOptions;
    int32_t welcome;
    uint8_t noTrack;
  };
  const Case cases[] = {
      {StartAction::kNormal, false, 0, 0, 0}, {StartAction::kNormal, true, 0, 0, 1},
      {StartAction::kNormal, false, 4, 0, 1}, {StartAction::kJoin, false, 0, 0, 1},
      {StartAction::kNormal, true, 4, 1, 0},  {StartAction::kHost, true, 4, 0, 0},
  };
  std::filesystem::create_directories(dir_ / std::string("data"));  // no track files: the open fails
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int32_t>(c.startMode) << " handed " << c.handedOver
                                    << " editor " << c.editorOptions << " welcome " << c.welcome);
    gConfig.editorOptions = c.editorOptions;
    gConfig.welcomeX30 = c.welcome;
    screens_.SetStartReplay("race", c.handedOver ? HandOffKind::kSinglePlayerReplay : HandOffKind::kNone);
    ScreenBase* intro = screens_.StartIntro(c.startMode, c.handedOver);
    EXPECT_EQ(ActiveIntro()->noTrack, c.noTrack);
    // A start that loads the track drops a handed-over replay.
    EXPECT_EQ(gStartReplayKind, c.handedOver && c.noTrack ? HandOffKind::kSinglePlayerReplay : HandOffKind::kNone);
    // A track that cannot be opened leaves no world, and the intro still
    // reaches the entry screen.
    EXPECT_EQ(gTrackWorld, nullptr);
    int frames = 0;
    ScreenBase* next = RunIntro(intro, &frames);
    EXPECT_EQ(next, LeastEntryScreen());
    EXPECT_EQ(frames, 5);  // 2 -> 4, 4 -> 5, 5 -> 7, 7 closes, the close
    CloseScreens();
  }
}

TEST_F(Intro, ConvertsOneSkinAFrame) {
  std::filesystem::create_directories(dir_ / std::string("data/skins"));
  std::filesystem::create_directories(dir_ / std::string("data/skins_dds"));
  const kit::RgbImage image = kit::MakeLiveryImage(16, 16, 200, 40, 40);
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/skins/XRT_S%02d.jpg", i);
    ASSERT_TRUE(kit::WriteJpeg(dir_ / std::string(name), image));
  }
  gConfig.localSkinsDds = 1;
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, true);  // no track
  IntroScreen* s = ActiveIntro();
  EXPECT_EQ(s->skinsWaiting, 10);
  ASSERT_EQ(Frame(intro), intro);
  EXPECT_EQ(s->state, 3);
  // The counter runs 1 .. 10 with the skin being converted.
  for (int i = 1; i <= 10; ++i) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "Converting skin %d of 10 : XRT_S", i);
    EXPECT_EQ(std::string(s->skinLine).rfind(expected, 0), 0u) << s->skinLine;
    EXPECT_EQ(s->state, 3);
    ASSERT_EQ(Frame(intro), intro);
  }
  EXPECT_EQ(s->state, 4);
  EXPECT_EQ(s->skinsConverted, 9);  // the tenth ended the run
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/skins_dds/XRT_S%02d.dds", i);
    EXPECT_TRUE(std::filesystem::exists(dir_ / std::string(name))) << name;
  }
}

TEST_F(Intro, AnExitRequestEndsTheConversion) {
  std::filesystem::create_directories(dir_ / std::string("data/skins"));
  std::filesystem::create_directories(dir_ / std::string("data/skins_dds"));
  const kit::RgbImage image = kit::MakeLiveryImage(16, 16, 40, 200, 40);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(kit::WriteJpeg(dir_ / ("data/skins/XRT_E" + std::to_string(i) + ".jpg"), image));
  gConfig.localSkinsDds = 1;
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, true);
  Frame(intro);
  ASSERT_EQ(ActiveIntro()->state, 3);
  gExitState = ExitState::kRequested;
  Frame(intro);
  EXPECT_EQ(ActiveIntro()->state, 4);
  EXPECT_EQ(ActiveIntro()->skinsConverted, 0);
  // The entry screen the intro opens serves the exit: it closes.
  int frames = 0;
  ScreenBase* entry = RunIntro(intro, &frames);
  ASSERT_EQ(entry, LeastEntryScreen());
  EXPECT_EQ(Frame(entry), entry);
  EXPECT_EQ(entry->active, 0);
  EXPECT_EQ(Frame(entry), nullptr);
  gExitState = ExitState::kRunning;
}

TEST_F(Intro, WaitsForALoadingWorldAtMost14Seconds) {
  ASSERT_TRUE(testsupport::MakeSampleData(dir_.path()));
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, false);
  ASSERT_NE(gTrackWorld, nullptr);
  ASSERT_TRUE(gTrackWorld->IsLoading());
  // The sound has started while the world still loads (a load started
  // since): each frame takes 5 s of game time.
  IntroScreen* s = ActiveIntro();
  s->state = 4;
  s->timerMs = 0;
  Frame(intro, 5000);
  Frame(intro, 5000);
  EXPECT_EQ(s->state, 4);
  EXPECT_TRUE(gTrackWorld->IsLoading());
  Frame(intro, 5000);  // 15 s
  EXPECT_EQ(s->state, 5);
  EXPECT_EQ(s->timerMs, 0);
  EXPECT_TRUE(gTrackWorld->IsLoading());
}

TEST_F(Intro, SoundStartsOnlyWithAnInteractiveRun) {
  DeleteDebugLog();
  for (const RunMode mode : {RunMode::kDedicated, RunMode::kNoGraphics, RunMode::kInvisible}) {
    gRunMode = mode;
    ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, true);
    int frames = 0;
    ScreenBase* next = RunIntro(intro, &frames);
    EXPECT_EQ(next, LeastEntryScreen());
    EXPECT_EQ(frames, 5);  // 2 -> 4, 4 -> 5, 5 -> 7, 7 closes, the close
    CloseScreens();
  }
  EXPECT_EQ(testsupport::ReadFileText("deb.log").find("init sound"), std::string::npos);
}

TEST_F(Intro, TheMenusPlayTheSetupChannelOnceTheIntroHasClosed) {
  // The intro starts "entry" and stops it with the buffer when it closes;
  // from the entry menu's first frame on, the playlist's setup channel keeps
  // a track playing.
  std::string err;
  ASSERT_TRUE(kit::WriteSoundContent(dir_.path(), &err)) << err;
  gRunMode = RunMode::kInteractive;
  gSoundManualDevice = true;
  struct SoundOff {
    ~SoundOff() {
      SoundEngine::Shutdown();
      gSoundManualDevice = false;
    }
  } soundOff;
  gConfig.musicPath[0] = 0;
  gConfig.musicSetup = 1;
  gConfig.musicChannel = 3;
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, true);
  ASSERT_EQ(Frame(intro), intro);  // the sound starts
  EXPECT_TRUE(MusicFileOpen());
  EXPECT_TRUE(MusicBufferRunning());
  int frames = 0;
  ScreenBase* entry = RunIntro(intro, &frames);
  ASSERT_EQ(entry, LeastEntryScreen());
  EXPECT_FALSE(MusicBufferRunning());
  ASSERT_EQ(gPlaylist.channelCount, 4);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Frame(entry), entry);
    EXPECT_TRUE(MusicFileOpen()) << "frame " << i;
    EXPECT_TRUE(MusicBufferRunning()) << "frame " << i;
    EXPECT_FALSE(MusicManualTrack());
    ASSERT_GE(gPlaylist.current, 0);
    EXPECT_GT(gPlaylist.tracks[gPlaylist.current].weights[0], 0) << gPlaylist.tracks[gPlaylist.current].name;
  }
}

TEST_F(Intro, EntryScreenFinishesTheMeshesOfADrawnWorld) {
  // With graphics the reading stages end in the mesh build (stage 17), which
  // no longer counts as loading: the intro closes over it, and the world
  // draws nothing until the entry screen (under the race too) runs it out.
  ASSERT_TRUE(testsupport::MakeSampleData(dir_.path()));
  DeleteDebugLog();
  gRunMode = RunMode::kInteractive;
  ScreenBase* intro = screens_.StartIntro(StartAction::kNormal, false);
  ASSERT_NE(gTrackWorld, nullptr);
  int frames = 0;
  ScreenBase* entry = RunIntro(intro, &frames);
  ASSERT_EQ(entry, LeastEntryScreen());
  EXPECT_NE(testsupport::ReadFileText("deb.log").find("init sound"), std::string::npos);
  ASSERT_NE(gTrackWorld, nullptr);
  for (int i = 0; i < 100 && gTrackWorld->loaderStage != 0; ++i) EXPECT_EQ(Frame(entry), entry);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  EXPECT_EQ(gTrackWorld->loadFailed, 0) << gTrackWorld->errorLine;
  // A rebuild started later is run out the same way.
  gTrackWorld->StartRebuild(0);
  for (int i = 0; i < 100 && gTrackWorld->loaderStage != 0; ++i) Frame(entry);
  EXPECT_EQ(gTrackWorld->loaderStage, 0);
  CloseScreens();
  GfxReleaseMaterials(0);  // the mesh build's materials (the program frees them at shutdown)
}

TEST(ProgressScreen, LogoPlaceFollowsModeAndAspect) {
  struct Case {
    int32_t mode;
    float aspect;  // height / width, times 3 on a triple screen
    LogoRect rect;
  };
  const float h169 = 0.88f * 0.32f / (0.5625f * 3.0f);
  const Case cases[] = {
      {0, 0.75f, {-0.88f, -0.32f, 0.88f, 0.32f}},            // 4:3: limited to 0.32
      {0, 0.5625f, {-0.88f, -0.32f, 0.88f, 0.32f}},          // 16:9: limited too
      {3, 0.5625f * 3.0f, {-0.88f, -0.54f - h169, 0.88f, -0.54f + h169}},  // triple-wide: a third
      {5, 0.75f, {0.06f, -0.54f - 0.44f * 0.32f / 0.75f, 0.94f, -0.54f + 0.44f * 0.32f / 0.75f}},  // the right half
      {4, 2.0f, {-0.88f, -0.54f - 0.1408f, 0.88f, -0.54f + 0.1408f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " aspect " << c.aspect);
    const LogoRect r = ProgressLogoRect(c.mode, c.aspect);
    EXPECT_NEAR(r.x0, c.rect.x0, 1e-5f);
    EXPECT_NEAR(r.y0, c.rect.y0, 1e-5f);
    EXPECT_NEAR(r.x1, c.rect.x1, 1e-5f);
    EXPECT_NEAR(r.y1, c.rect.y1, 1e-5f);
  }
}

}  // namespace
