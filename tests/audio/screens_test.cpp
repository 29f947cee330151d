// The playlist screen's edits and the engine-sound editor's actions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "audio/engine_editor.h"
#include "audio/playlist_screen.h"
#include "audio/wavefile.h"
#include "audio_fixture.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/catalogue.h"
#include "vehicle/enginefiles.h"

namespace {

using testsupport::ScopedCwd;
using testsupport::TempDir;

// The tests drive the playlist screen through its action handler and the engine-sound editor
// through its static functions, then check the global playlist, the car, the question box and the
// message lines left behind. PlaylistEdits opens a screen under a stub parent for each test, and a
// test answers or dismisses a question box before it goes on to other actions. Editor attaches the
// engine editor to a car in the fixture and installs a fake file provider, so choices and save
// counts can be read back directly. Both fixtures work on globals, so teardown has to undo what
// setup attached.
ScreenBase* StayFrame(ScreenBase* s) { return s; }

class PlaylistEdits : public ::testing::Test {
 protected:
  // The playlist is a global, so it is emptied before the screen opens and again in TearDown;
  // otherwise a test would start with the tracks of the one before.
  void SetUp() override {
    ResetTexts();
    parent.Init(nullptr, StayFrame, ScreenBase::DefaultInput, nullptr, 1);
    gPlaylist.Clear();
    screen = OpenPlaylistScreen(&parent);
  }
  void TearDown() override {
    if (screen->base.child) screen->base.child->active = 0;
    screen->base.child = nullptr;
    gModalBoxOpen = 0;
    gPlaylist.Clear();
  }
  void Press(int32_t action, int32_t param = 0) { PlaylistScreenAction(screen, action, param); }
  // Answers the open question box without any input. The box is detached and closed before its
  // callback runs, so the callback finds the screen with no child. The ASSERT returns from this
  // helper only, not from the test that called it.
  void Yes() {
    ASSERT_NE(screen->base.child, nullptr);
    QuestionBox& q = gQuestionBox;
    screen->base.child = nullptr;
    q.base.active = 0;
    gModalBoxOpen = 0;
    if (q.callback) q.callback(&screen->base, q.a, q.b);
  }
  // Closes the box without running its callback, so the action it asked about does not happen.
  void DismissBox() {
    if (screen->base.child) screen->base.child->active = 0;
    screen->base.child = nullptr;
    gModalBoxOpen = 0;
  }
  ScreenBase parent{};
  PlaylistScreen* screen = nullptr;
};

TEST_F(PlaylistEdits, ChannelsAreAddedUpToEightAndDeletedByMovingTheLast) {
  for (int i = 0; i < 10; ++i) Press(kPlChannelNew);
  EXPECT_EQ(gPlaylist.channelCount, 8);
  EXPECT_STREQ(gPlaylist.channels[7], "Channel 8");
  EXPECT_EQ(screen->selectedChannel, 7);
  // Shortening the list to five makes index 4 the last channel, the one that has to fill the gap.
  gPlaylist.channelCount = 5;
  std::snprintf(gPlaylist.channels[4], 32, "Fifth");
  Press(kPlTrackNew);
  // Weight columns must move with their channel: when channel 2 goes, the 3 from column 4 has to
  // replace the 1 in column 2.
  gPlaylist.tracks[0].weights[4] = 3;
  gPlaylist.tracks[0].weights[2] = 1;
  Press(kPlSelectChannel, 2);
  Press(kPlChannelDelete);
  Yes();
  EXPECT_EQ(gPlaylist.channelCount, 4);
  EXPECT_STREQ(gPlaylist.channels[2], "Fifth");
  EXPECT_EQ(gPlaylist.tracks[0].weights[2], 3);
  EXPECT_EQ(screen->selectedChannel, 0);
  // The setup channel is neither renamed nor deleted.
  Press(kPlChannelDelete);
  EXPECT_STREQ(gQuestionBox.line1, "Can't delete the setup channel");
  DismissBox();
  Press(kPlChannelName);
  EXPECT_STREQ(gQuestionBox.line1, "Can't rename the setup channel");
  DismissBox();
}

TEST_F(PlaylistEdits, TracksAddScrollDeleteAndWeightsStayInRange) {
  gPlaylist.channelCount = 1;
  // A page holds 24 tracks, so the view stays at 0 until the 25th track, index 24, starts a new
  // page.
  for (int i = 0; i < 24; ++i) Press(kPlTrackNew);
  EXPECT_EQ(screen->scroll, 0);
  Press(kPlTrackNew);  // the 25th
  EXPECT_EQ(screen->scroll, 24);
  EXPECT_STREQ(gPlaylist.tracks[24].name, "Track 25");
  // 25 tracks and 50 more would make 75; the list stops at 64.
  for (int i = 0; i < 50; ++i) Press(kPlTrackNew);
  EXPECT_EQ(gPlaylist.trackCount, 64);
  // Pages start at multiples of 24, so 64 tracks give the starts 0, 24 and 48.
  Press(kPlPageRight);
  Press(kPlPageRight);
  EXPECT_EQ(screen->scroll, 48);
  Press(kPlPageRight);  // 72 is beyond the tracks
  EXPECT_EQ(screen->scroll, 48);
  // More presses than there are pages, to show that the scroll stops at 0 and does not go
  // negative.
  for (int i = 0; i < 5; ++i) Press(kPlPageLeft);
  EXPECT_EQ(screen->scroll, 0);

  gPlaylist.tracks[3].weights[0] = 3;
  // The flag is cleared first so that the next press alone must set it. Weight 3 is the upper
  // limit, yet pressing up there still marks the playlist as modified.
  screen->modified = 0;
  Press(kPlWeightUp, 3);
  EXPECT_EQ(gPlaylist.tracks[3].weights[0], 3);
  EXPECT_EQ(screen->modified, 1);
  for (int i = 0; i < 5; ++i) Press(kPlWeightDown, 3);
  EXPECT_EQ(gPlaylist.tracks[3].weights[0], 0);

  // The playing track moved into a deleted place is no longer playing.
  gPlaylist.current = 63;
  // Track deletion takes effect at once, with no question as for channels. Index 63, the last
  // track, fills place 5, so a current index of 63 would now point past the end and becomes -1.
  Press(kPlSelectTrack, 5);
  Press(kPlTrackDelete);
  EXPECT_EQ(gPlaylist.trackCount, 63);
  EXPECT_STREQ(gPlaylist.tracks[5].name, "Track 64");
  EXPECT_EQ(gPlaylist.current, -1);
  gPlaylist.trackCount = 1;
  Press(kPlTrackDelete);
  EXPECT_EQ(gPlaylist.trackCount, 0);
  EXPECT_EQ(screen->selectedTrack, 0);
  // Deleting from an empty list must leave the count at 0 and not take it below.
  Press(kPlTrackDelete);
  EXPECT_EQ(gPlaylist.trackCount, 0);
}

TEST_F(PlaylistEdits, SaveUndoAndCloseAskingWhenModified) {
  TempDir dir;
  // The save goes to a path relative to the working folder, so the test moves into a temporary
  // one. Declared after dir, cwd is destroyed before it.
  ScopedCwd cwd(dir.path());
  ASSERT_TRUE(plat::MakeFolder("data"));
  ASSERT_TRUE(plat::MakeFolder("data\\ogg"));
  gPlaylist.channelCount = 1;
  Press(kPlTrackNew);
  Press(kPlSave);
  EXPECT_STREQ(gQuestionBox.line1, "Saved radio.rad");
  EXPECT_EQ(screen->modified, 0);
  DismissBox();
  // The second track exists only in memory; undo has to bring back the saved list of one track and
  // clear the modified flag.
  Press(kPlTrackNew);
  EXPECT_EQ(gPlaylist.trackCount, 2);
  Press(kPlUndo);
  EXPECT_EQ(gPlaylist.trackCount, 1);
  EXPECT_EQ(screen->modified, 0);
  Press(kPlTrackNew);
  Press(kPlClose);
  EXPECT_STREQ(gQuestionBox.line1, "Exit without saving?");
  EXPECT_EQ(screen->base.active, 1);
  Yes();
  EXPECT_EQ(screen->base.active, 0);
}

// The engine files as a test sees them: choices per car code.
struct FakeEngineFiles : NullEngineFiles {
  std::map<std::string, std::string> choices;
  // One choice per car, indexed by the car's position in gCarCodes, so it needs at least kCarCount
  // rows. An empty string means no choice.
  char buffer[20][32] = {};
  int loads = 0, saves = 0;
  // The increment comes before the comparison, so the call counts itself and reports success
  // without touching a file or the engine.
  bool LoadEngineFile(Engine&, const char*, ScreenBase*, Engine&) override { return ++loads > 0; }
  bool SaveEngineFile(Engine&, const char*, int32_t, ScreenBase*) override { return ++saves > 0; }
  void SetDefaults(EngineSoundParams& p) override { audiotest::SetSoundDefaults(p); }
  // Hands out a pointer into buffer, so what the editor writes there is what the tests read back.
  // An unknown code gives null.
  char* EngineSoundChoice(const char* code) override {
    for (int i = 0; i < kCarCount; ++i)
      if (std::strcmp(gCarCodes[i], code) == 0) return buffer[i];
    return nullptr;
  }
};

class Editor : public audiotest::SoundTest {
 protected:
  // The car gets the first car code, so its choice lands in buffer[0]. Message lines are cleared
  // last, so nothing shown during setup reaches a test's checks.
  void SetUp() override {
    SoundTest::SetUp();
    cwd = std::make_unique<ScopedCwd>(dir.path());
    ASSERT_TRUE(plat::MakeFolder("data"));
    ASSERT_TRUE(plat::MakeFolder("data\\engine"));
    Provider<EngineFileProvider>::Install(&files);
    audiotest::MakeSoundCar(car, 1, 0, 3000);
    std::snprintf(car.code, sizeof car.code, "%s", gCarCodes[0]);
    EngineSoundEditor::SetCar(&car);
    EngineSoundEditor::Refresh(car);
    ClearMessageLines();
  }
  // The editor and the provider hold pointers to members of this fixture, so both are detached
  // before the members are destroyed. The working folder is given up before dir goes.
  void TearDown() override {
    EngineSoundEditor::SetCar(nullptr);
    Provider<EngineFileProvider>::Install(nullptr);
    cwd.reset();
    SoundTest::TearDown();
  }
  TempDir dir;
  std::unique_ptr<ScopedCwd> cwd;
  FakeEngineFiles files;
  Car car;
};

TEST_F(Editor, SoloTwiceLeavesEverySourceOnAndTogglesFlipOneBit) {
  // An argument of 10 plus the source number solos that source: 18 leaves only bit 8 set, and the
  // same call again turns all bits on. A plain number such as 3 flips just its own bit.
  EngineSoundEditor::ToggleSound(8 + 10);
  EXPECT_EQ(car.engine.soundEnableMask, 1u << 8);
  EngineSoundEditor::ToggleSound(8 + 10);
  EXPECT_EQ(car.engine.soundEnableMask, 0xFFFFFFFFu);
  EngineSoundEditor::ToggleSound(3);
  EXPECT_EQ(car.engine.soundEnableMask, 0xFFFFFFFFu & ~(1u << 3));
}

TEST_F(Editor, SlidersSnapTheRecordedSpeedsAndGoIntoTheCarAtOnce) {
  EngineSoundParams& copy = EngineSoundEditor::Copy();
  // 52600 goes up to 55000 and 730 down to 500, as rounding to the nearest multiple of 5000 and of
  // 500 gives. The volume passes through unchanged.
  copy.Word(kSndTurboRecordedRpm) = 52600.0f;
  copy.Word(kSndGearWhineRecordedRpm) = 730.0f;
  copy.Word(kSndExhaustVolume) = 3.5f;
  EngineSoundEditor::OnSlider();
  EXPECT_EQ(car.engine.sound.Word(kSndTurboRecordedRpm), 55000.0f);
  EXPECT_EQ(car.engine.sound.Word(kSndGearWhineRecordedRpm), 500.0f);
  EXPECT_EQ(car.engine.sound.Word(kSndExhaustVolume), 3.5f);
  EXPECT_EQ(car.engineSoundModified, 1);
}

TEST_F(Editor, LoadSaveAndUndoKeepTheChoiceAndClearTheModifiedFlag) {
  car.engineSoundModified = 1;
  EngineSoundEditor::ConfirmSave(nullptr, "ARH_mine");
  EXPECT_EQ(files.saves, 1);
  EXPECT_STREQ(files.buffer[0], "ARH_mine");
  EXPECT_STREQ(car.engine.sound.name, "ARH_mine");
  EXPECT_EQ(car.engineSoundModified, 0);
  // A nonzero gain stands in for sound already running; loading must reset it to 0.
  car.soundState.engine.gainL = 1.0f;
  EngineSoundEditor::ConfirmLoad(nullptr, "arh_default");
  EXPECT_STREQ(files.buffer[0], "");  // the default file clears the choice
  EXPECT_STREQ(car.engine.sound.name, "");
  EXPECT_EQ(car.soundState.engine.gainL, 0.0f);
}

TEST_F(Editor, PacksSetTheChoiceOfEveryCarWithAFileAndReportHowMany) {
  // Only the file names count here, so one byte of content is enough. The mixed case of DEFAULT
  // and default shows that pack names match without regard to case.
  for (const char* f : {"data\\engine\\ARH_DEFAULT.eng", "data\\engine\\BRC_default.eng", "data\\engine\\CIT_fast.eng"})
    ASSERT_TRUE(plat::WriteWholeFile(f, "x", 1));
  std::snprintf(files.buffer[0], 32, "ARH_old");
  std::snprintf(files.buffer[1], 32, "BRC_old");
  // Car 3 has no file in the pack, so its old choice must survive.
  std::snprintf(files.buffer[3], 32, "DUR_old");
  EXPECT_EQ(LoadEngineSoundPack(nullptr, "DEFAULT"), 2);
  EXPECT_STREQ(files.buffer[0], "");
  EXPECT_STREQ(files.buffer[1], "");
  EXPECT_STREQ(files.buffer[3], "DUR_old");
  EXPECT_EQ(ShownMessages().back(), "New engine sound for 2 cars");
  EXPECT_EQ(LoadEngineSoundPack(nullptr, "fast"), 1);
  EXPECT_STREQ(files.buffer[2], "CIT_fast");
  EXPECT_EQ(ShownMessages().back(), "New engine sound for CIT only");
  EXPECT_EQ(LoadEngineSoundPack(nullptr, "none"), 0);
  EXPECT_EQ(ShownMessages().back(), "No files in pack none");
}

TEST_F(Editor, ImportsKeepToTheSlotLimitsAndClearTheSoundState) {
  std::vector<int16_t> pulse(1000, 100), tooLong(5000, 100);
  WaveFile::Write(nullptr, "data\\engine\\p.wav", 1000, 1, pulse.data());
  WaveFile::Write(nullptr, "data\\engine\\long.wav", 5000, 1, tooLong.data());
  // 5000 samples are too many for slot 0. The refusal must leave both the 900 samples already
  // there and the modified flag as they were.
  EngineSoundEditor::ConfirmImport(nullptr, 0, "long");
  EXPECT_EQ(car.engineSoundModified, 0);
  EXPECT_EQ(car.engine.waves[0].Count(), 900u);
  car.soundState.engine.gainL = 1.0f;
  EngineSoundEditor::ConfirmImport(nullptr, 0, "p");
  EXPECT_EQ(car.engine.waves[0].Count(), 1000u);
  EXPECT_EQ(car.engineSoundModified, 1);
  EXPECT_EQ(car.soundState.engine.gainL, 0.0f);
  EngineSoundEditor::ConfirmImport(nullptr, 1, "long");  // a looping slot holds 32 KB
  EXPECT_EQ(car.engine.waves[1].Count(), 5000u);
  EngineSoundEditor::ConfirmExport(nullptr, 1, "back");
  EXPECT_TRUE(plat::FileExists("data\\engine\\back.wav"));
}

}  // namespace
