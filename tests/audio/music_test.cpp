// Music: the playlist file, the Ogg front-end's refusals, the weighted
// choice without repeats, and tracks that follow each other in the ring.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_fixture.h"
#include "base/datafile.h"
#include "base/runstate.h"
#include "kit/sound.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "ui/msglines.h"

namespace {

using testsupport::FileImage;
using testsupport::ReadFileBytes;
using testsupport::ScopedCwd;
using testsupport::TempDir;

// Gives each test its own working folder with data\ogg in it, since tracks and playlists are
// opened by relative path. Tests write their files with Track(), fill the playlist in memory with
// List(), and read the outcome through Current() and HasMessage().
class Music : public audiotest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Must come before the folders are made, as their paths are relative to the working folder.
    cwd = std::make_unique<ScopedCwd>(dir.path());
    ASSERT_TRUE(plat::MakeFolder("data"));
    ASSERT_TRUE(plat::MakeFolder("data\\ogg"));
    std::memset(gConfig.musicPath, 0, sizeof gConfig.musicPath);
    // Music is allowed in the front end and not in the game or the replay; the tests of other
    // contexts change this.
    gConfig.musicSetup = 1;
    gConfig.musicGame = 0;
    gConfig.musicReplay = 0;
    gConfig.musicChannel = 3;
    gGameMode = GameMode::kFrontEnd;
    gExitState = ExitState::kRunning;
    SetMusicContext(0);
    SoundEngine::Init();
    ASSERT_NE(gSoundState, 0);
    // Drops whatever the start-up showed, so that a test finds only its own messages.
    ClearMessageLines();
  }
  void TearDown() override {
    // The track is stopped before the playlist and the engine go, and the working folder is
    // restored after the engine has shut down.
    MusicStop(1);
    gPlaylist.Clear();
    SoundEngine::Shutdown();
    cwd.reset();
    SoundTest::TearDown();
  }
  void Track(const char* name, float seconds, int rate = 44100, int channels = 2) {
    // The length of the name picks the tune, so names of equal length such as A and B share one.
    std::vector<int16_t> frames = kit::MakeTune(static_cast<int>(std::strlen(name)), seconds);
    if (channels == 1) {
      // Keeps the left sample of each pair. Working in place is possible because the read position
      // 2 * i is never behind the write position i.
      for (size_t i = 0; i < frames.size() / 2; ++i) frames[i] = frames[2 * i];
      frames.resize(frames.size() / 2);
    }
    // The name is also passed as the title, which is what the "OGG: TITLE=" message shows.
    ASSERT_TRUE(kit::WriteOggFile(dir / ("data/ogg/" + std::string(name) + ".ogg"), frames, channels, rate, name));
  }
  void List(std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> tracks, int channels) {
    gPlaylist.Clear();
    gPlaylist.channelCount = channels;
    for (const auto& t : tracks) {
      PlaylistTrack& pt = gPlaylist.tracks[gPlaylist.trackCount++];
      std::snprintf(pt.name, sizeof pt.name, "%s", t.first);
      // Weight c belongs to channel c; channels past the end of a short list keep what Clear()
      // left there.
      for (size_t c = 0; c < t.second.size(); ++c) pt.weights[c] = t.second[c];
    }
  }
  std::string Current() { return gPlaylist.current >= 0 ? gPlaylist.tracks[gPlaylist.current].name : ""; }
  bool HasMessage(const std::string& text) {
    for (const std::string& m : ShownMessages())
      if (m == text) return true;
    return false;
  }

  // Declared before cwd, so it is destroyed after it.
  TempDir dir;
  std::unique_ptr<ScopedCwd> cwd;
};

TEST_F(Music, AnOldPlaylistIsReadAndWrittenBackInTheNewForm) {
  FileImage f;
  // In the old form a track takes 32 bytes: 24 for the name and 8 for the weights.
  f.Header("QMRDIO", 231).U32(2).Text("Setup", 32).Text("Race", 32).U32(2);
  f.Text("alpha", 24).U8(3).U8(1).Fill(0, 6);
  f.Text("beta", 24).U8(0).U8(2).Fill(0, 6);
  f.Write(dir / "data/ogg/radio.rad");
  gPlaylist.Load("data\\ogg\\radio.rad");
  ASSERT_EQ(gPlaylist.channelCount, 2);
  ASSERT_EQ(gPlaylist.trackCount, 2);
  EXPECT_STREQ(gPlaylist.channels[1], "Race");
  EXPECT_STREQ(gPlaylist.tracks[1].name, "beta");
  EXPECT_EQ(gPlaylist.tracks[0].weights[0], 3);
  EXPECT_EQ(gPlaylist.tracks[1].weights[1], 2);
  ASSERT_TRUE(gPlaylist.Save("data\\ogg\\radio.rad", nullptr));
  const std::vector<uint8_t> b = ReadFileBytes(dir / "data/ogg/radio.rad");
  // In the new form a track takes 48 bytes, so the file has 8 + 4 + 64 + 4 + 96 = 176.
  ASSERT_EQ(b.size(), 8u + 4 + 2 * 32 + 4 + 2 * 48);
  // The version follows the six letters of the tag, high byte first; saving has raised it from 231
  // to 246.
  EXPECT_EQ(b[6] << 8 | b[7], 246);
  gPlaylist.Load("data\\ogg\\radio.rad");
  EXPECT_EQ(gPlaylist.trackCount, 2);
  EXPECT_STREQ(gPlaylist.tracks[0].name, "alpha");
}

TEST_F(Music, PlaylistsBeyondTheLimitsOrTheFileAreRefused) {
  struct Case {
    const char* name;
    FileImage image;
  } cases[] = {
      {"nine channels", FileImage().Header("QMRDIO", 246).U32(9).Fill(0, 9 * 32).U32(0)},
      {"65 tracks", FileImage().Header("QMRDIO", 246).U32(1).Fill(0, 32).U32(65).Fill(0, 65 * 48)},
      {"tracks beyond the file", FileImage().Header("QMRDIO", 246).U32(1).Fill(0, 32).U32(3).Fill(0, 48)},
      {"channels beyond the file", FileImage().Header("QMRDIO", 246).U32(4).Fill(0, 40)},
  };
  for (const Case& c : cases) {
    c.image.Write(dir / "data/ogg/radio.rad");
    gPlaylist.Load("data\\ogg\\radio.rad");
    // Both counts must be 0 even where the channels could be read and only the tracks were wrong,
    // so a refused file leaves no half-filled playlist. Three tracks need 144 bytes and the file
    // has 48; four channels need 128 and it has 40.
    EXPECT_EQ(gPlaylist.trackCount, 0) << c.name;
    EXPECT_EQ(gPlaylist.channelCount, 0) << c.name;
  }
  EXPECT_FALSE(IsPlainTrackName("..\\..\\etc"));
  EXPECT_FALSE(IsPlainTrackName("a/b"));
  EXPECT_TRUE(IsPlainTrackName("entry"));
}

TEST_F(Music, FilesThatAreNotOggVorbisAtFortyFourKilohertzGiveTheirTexts) {
  std::vector<uint8_t> junk(5000, 'x');
  plat::WriteWholeFile("data\\ogg\\junk.ogg", junk.data(), junk.size());
  // The same bytes as junk, but so few that the data runs out before the reader can tell that it
  // is no Ogg stream.
  plat::WriteWholeFile("data\\ogg\\tiny.ogg", junk.data(), 100);
  Track("whole", 1.0f);
  std::vector<uint8_t> whole = ReadFileBytes(dir / "data/ogg/whole.ogg");
  // The first 200 bytes of a good file begin as a proper stream but do not hold all the headers.
  plat::WriteWholeFile("data\\ogg\\cut.ogg", whole.data(), 200);
  // A well-formed file at the wrong rate: no OGG error is expected, yet the start must still fail.
  Track("fast", 0.3f, 48000);
  struct Case {
    const char* track;
    const char* text;  // "" when only the initialising text is shown
  } cases[] = {{"junk", "OGG: Input does not appear to be an Ogg bitstream"},
               {"tiny", "OGG: Run out of data"},
               {"cut", "OGG: End of file before finding all Vorbis headers"},
               {"fast", ""}};
  for (const Case& c : cases) {
    ClearMessageLines();
    EXPECT_FALSE(MusicStart(c.track)) << c.track;
    if (c.text[0]) {
      EXPECT_TRUE(HasMessage(c.text)) << c.track;
    }
    EXPECT_TRUE(HasMessage("Error initialising : ^Ldata\\ogg\\" + std::string(c.track) + ".ogg")) << c.track;
    // A refused track leaves no file open and the ring stopped.
    EXPECT_FALSE(MusicFileOpen());
    EXPECT_FALSE(MusicBufferRunning());
  }
  ClearMessageLines();
  EXPECT_TRUE(MusicStart("whole"));
  EXPECT_TRUE(HasMessage("OGG: TITLE=whole"));
  EXPECT_TRUE(MusicManualTrack());
  // A mono track plays on both sides.
  Track("mono", 0.2f, 44100, 1);
  std::vector<uint8_t> mono = ReadFileBytes(dir / "data/ogg/mono.ogg");
  std::vector<int16_t> frames(2 * 20000);
  uint32_t count = 0;
  ASSERT_TRUE(DecodeOggImage(mono.data(), mono.size(), 1.0f, nullptr, frames.data(), 20000, &count));
  // 0.2 seconds at 44100 Hz are 8820 frames; a mono file counts frames like a stereo one.
  EXPECT_EQ(count, 8820u);
  for (uint32_t f = 0; f < count; ++f) ASSERT_EQ(frames[2 * f], frames[2 * f + 1]);
}

TEST_F(Music, TheChoiceIsWeightedAndRepeatsTheFirstRound) {
  Track("A", 0.2f);
  Track("B", 0.2f);
  List({{"A", {3}}, {"B", {1}}}, 1);
  int firstA = 0;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    // Forgetting the recent tracks makes each seed a first choice, where the weights alone decide.
    gPlaylist.recentCount = 0;
    gSoundRandom = seed;
    MusicChooseNext(0);
    firstA += Current() == "A";
    MusicStop(0);
  }
  // Weights 3 and 1 give A three quarters of the 400 choices, which is 300.
  EXPECT_NEAR(firstA, 300, 40);
  gPlaylist.recentCount = 0;
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    MusicChooseNext(0);
    order.push_back(Current());
    MusicStop(0);
  }
  // With two tracks the second choice has to be the other one, and from then on the first round
  // repeats: choice 2 equals choice 0, choice 3 equals choice 1.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], order[static_cast<size_t>(i % 2)]) << i;
  EXPECT_NE(order[0], order[1]);
}

TEST_F(Music, AChannelBeyondTheLastIsLoweredAndAnEmptyListSwitchesMusicOff) {
  Track("A", 0.2f);
  // A has a weight only in channel 2, so it can be chosen only once channel 5 has been lowered to
  // the last of the three.
  List({{"A", {0, 0, 1}}}, 3);
  SetMusicContext(1);
  gConfig.musicGame = 1;
  gGameMode = GameMode::kLive;
  gConfig.musicChannel = 5;
  MusicChooseNext(0);
  EXPECT_EQ(gConfig.musicChannel, 2);
  EXPECT_EQ(Current(), "A");
  MusicStop(0);
  gPlaylist.Clear();
  // Channels without a track leave nothing to choose, and the channel becomes -1, music off.
  gPlaylist.channelCount = 3;
  MusicChooseNext(0);
  EXPECT_EQ(gConfig.musicChannel, -1);
  // Not allowed in this context: a playing track is asked to stop.
  gConfig.musicGame = 0;
  gConfig.musicChannel = 2;
  EXPECT_TRUE(MusicStart("A"));
  // MusicStart() marks a track as started by hand; the mark is removed so that the track is
  // treated like one from the playlist.
  MusicClearManualFlag();
  MusicChooseNext(0);
  MusicChooseNext(0);
  EXPECT_FALSE(MusicFileOpen());
}

TEST_F(Music, TwoTracksFollowEachOtherInTheRingWithoutAGap) {
  Track("A", 0.7f);
  Track("B", 0.5f);
  uint32_t framesA = 0, framesB = 0;
  std::vector<int16_t> scratch(2 * 100000);
  for (auto [name, frames] : {std::pair{"A", &framesA}, std::pair{"B", &framesB}}) {
    const std::vector<uint8_t> image = ReadFileBytes(dir / ("data/ogg/" + std::string(name) + ".ogg"));
    // Decoding the same files at the same gain gives the exact lengths against which the ring is
    // measured.
    ASSERT_TRUE(DecodeOggImage(image.data(), image.size(), gMusicGain, nullptr, scratch.data(), 100000, frames));
  }
  List({{"A", {1}}, {"B", {1}}}, 1);
  gSoundRandom = 0;
  MusicTick(0);
  const std::string first = Current();
  ASSERT_FALSE(first.empty());
  uint64_t written = 0;
  uint32_t lastWrite = MusicRingWritePosition();
  uint64_t atChange = 0;
  std::string playing = first;
  for (int frame = 0; frame < 200 && written < framesA + framesB; ++frame) {
    // Playing 2048 frames makes room in the ring, the update fills it, and the tick then moves on
    // to the next track if this one has ended.
    Pull(2048);
    MusicStreamUpdate();
    // Adding the ring's length first keeps the unsigned difference right after a wrap: from 100
    // before the end to 50 after the start is 150. It holds as long as one update writes less than
    // a whole ring.
    written += (MusicRingWritePosition() + kMusicRingFrames - lastWrite) % kMusicRingFrames;
    lastWrite = MusicRingWritePosition();
    MusicTick(0);
    if (Current() != playing && !Current().empty() && atChange == 0) {
      atChange = written;
      playing = Current();
    }
  }
  EXPECT_NE(playing, first);
  // The change is seen after exactly the first track's frames, so neither silence nor a cut lies
  // between the two.
  EXPECT_EQ(atChange, first == "A" ? framesA : framesB);
  EXPECT_EQ(written, static_cast<uint64_t>(framesA) + framesB);
  EXPECT_TRUE(MusicBufferRunning());
}

TEST_F(Music, ATrackLongerThanTheReadBufferIsRefilledAndPlaysToItsEnd) {
  Track("long", 40.0f);
  const std::vector<uint8_t> image = ReadFileBytes(dir / "data/ogg/long.ogg");
  // A file larger than the read buffer cannot be decoded from a single fill.
  ASSERT_GT(image.size(), kMusicReadBufferBytes + 4096u);
  std::vector<int16_t> expected(2 * 44100 * 41);
  uint32_t frames = 0;
  ASSERT_TRUE(DecodeOggImage(image.data(), image.size(), gMusicGain, nullptr, expected.data(), 44100 * 41, &frames));
  ASSERT_TRUE(MusicStart("long"));
  uint64_t written = 0;
  uint32_t lastWrite = MusicRingWritePosition();
  bool same = true;
  // Ends when the track closes its file; the limit of 2000 rounds, over four million frames, stops
  // a track that would never finish.
  for (int frame = 0; frame < 2000 && MusicFileOpen(); ++frame) {
    Pull(2048);
    MusicStreamUpdate();
    const uint32_t now = MusicRingWritePosition();
    const uint32_t added = (now + kMusicRingFrames - lastWrite) % kMusicRingFrames;
    // The new frames in the ring are the decoded track's next frames.
    for (uint32_t k = 0; k < added && same; k += 997) {
      void *p1, *p2;
      uint32_t n1, n2;
      const uint32_t at = (lastWrite + k) % kMusicRingFrames;
      // A stereo frame of 16-bit samples is 4 bytes, so the offset is at * 4. One aligned frame
      // cannot cross the end of the ring, and the second part is not needed.
      ASSERT_EQ(SoundOutput().Lock(gMusicBuffer, at * 4, 4, &p1, &n1, &p2, &n2), 0);
      // The count in written still excludes the new frames here, so it must be raised only after
      // the comparison. One left sample in 997 frames is compared.
      same = static_cast<int16_t*>(p1)[0] == expected[2 * (written + k)];
      SoundOutput().Unlock(gMusicBuffer);
    }
    written += added;
    lastWrite = now;
    MusicTick(1);
  }
  EXPECT_TRUE(same);
  // Equal content is not enough: the total shows that no frame at the end was dropped.
  EXPECT_EQ(written, frames);
  EXPECT_FALSE(MusicFileOpen());
}

}  // namespace
