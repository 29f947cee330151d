// The kit's sound content as the program reads it: every sample of the bank
// loads, the engine waves fit their slots, the music plays and the playlist
// has the channel the settings choose by default.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "kit/sound.h"
#include "support/test_support.h"
#include "ui/msglines.h"

namespace {

using testsupport::ScopedCwd;

TEST(KitSound, TheSampleFolderLoadsWithoutAWordAndTheEntryTrackStarts) {
  ScopedCwd cwd(testsupport::SampleFolder());
  ResetTexts();
  ClearMessageLines();
  gSoundManualDevice = true;
  std::memset(gConfig.musicPath, 0, sizeof gConfig.musicPath);
  SoundEngine::Init();
  for (int i = 0; i < kSoundBankSize; ++i) {
    EXPECT_GT(gSoundBank[i].count, 0u) << kSoundBankNames[i];
    EXPECT_EQ(gSoundBank[i].stereo, i <= kSampleFinishRace ? 1u : 0u) << kSoundBankNames[i];
  }
  EXPECT_TRUE(ShownMessages().empty());
  for (int i = 0; i < 5; ++i) EXPECT_NE(gUiBuffers[i], 0) << i;
  EXPECT_TRUE(MusicStart("entry"));
  EXPECT_EQ(ShownMessages().back(), "OGG: TITLE=Entry");
  MusicStop(1);
  gPlaylist.Load("data\\ogg\\radio.rad");
  EXPECT_EQ(gPlaylist.channelCount, 4);
  EXPECT_EQ(gPlaylist.trackCount, 4);
  SoundEngine::Shutdown();
  gSoundManualDevice = false;
  gPlaylist.Clear();

  struct Slot {
    const char* name;
    uint32_t limit;
  } slots[] = {{"pulse", 4096}, {"turbo", 32768}, {"whine", 32768}, {"intake", 32768},
               {"dump", 32768}, {"shift", 8192},  {"starter", 32768}};
  const auto waves = kit::MakeEngineWaves();
  ASSERT_EQ(waves.size(), 7u);
  for (size_t i = 0; i < waves.size(); ++i) {
    EXPECT_STREQ(waves[i].name, slots[i].name);
    EXPECT_LE(waves[i].samples.size(), slots[i].limit) << slots[i].name;
  }
}

}  // namespace
