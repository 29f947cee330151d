// The track selection screen on a copy of the sample data: the layout list's
// rules, choosing a site, Enter with and without a changed choice, and the
// choice sent to the host as packet 10.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "net/netstate.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "race/racestart.h"
#include "screens/least_screens.h"
#include "screens/setup_fixture.h"
#include "screens/setupscreen.h"
#include "services/screens.h"
#include "screens/trackselect.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "world/layoutfile.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

// The packets this copy applies as the host.
class HostPackets : public NullPacketProcessors {
 public:
  // The object is the installed packet processor for as long as it lives, and the destructor
  // leaves none installed, so a test declares it before the call that should deliver a packet.
  HostPackets() { Provider<PacketProcessorProvider>::Install(this); }
  ~HostPackets() override { Provider<PacketProcessorProvider>::Install(nullptr); }
  // Copies the bytes out of the caller's buffer, so a test can compare the whole packet after the
  // call has returned.
  int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t) override {
    received.emplace_back(packet, packet + length);
    return 1;
  }
  std::vector<std::vector<uint8_t>> received;
};

// The tests share one copy of the sample data, but each starts with an empty layout folder, a
// stopped clock and Westmoor as the session's track. The open screen is reached through
// gTrackSelectScreen, and TearDown closes and frees it if a test left it open.
class TrackSelect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { data_ = new testsupport::SampleData(); }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(data_->ok());
    cwd_ = std::make_unique<testsupport::ScopedCwd>(data_->path());
    // The data copy outlives a single test, so layout files left by an earlier one would show up
    // in the list and could win as the newest.
    std::filesystem::remove_all(data_->path() + "/data/layout");
    std::filesystem::create_directories(data_->path() + "/data/layout");
    ResetTexts();
    gRunMode = RunMode::kInteractive;
    gDeviceLost = 0;
    gMultiplayerOn = 0;
    gIsHost = 0;
    gGuestConnecting = 0;
    gSessionTrack = SessionTrack{};
    std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", "Westmoor");
  }
  void TearDown() override {
    if (gTrackSelectScreen) {
      // Drops an apply that a test left pending, so the closing frame does not carry it out.
      gTrackSelectScreen->applyState = 0;
      gTrackSelectScreen->base.Close();
      // Ends the wait after a send at the present fake time. Without it a screen that had just
      // sent its choice would survive the one frame below.
      gTrackSelectScreen->waitUntil = plat::TimeMs();
      Frame();
    }
    EXPECT_EQ(gTrackSelectScreen, nullptr);
    gFocusScreen = nullptr;  // the parents some tests make live on their stack
    // The global is a bare pointer to what world_ owns, so it is cleared before the world is
    // freed.
    gTrackWorld = nullptr;
    world_.reset();
    gDeviceLost = 1;
    cwd_.reset();
  }
  // Needs an open screen, as it goes through gTrackSelectScreen. A null result means the frame
  // freed the screen, and pointers to it must not be used afterwards.
  static ScreenBase* Frame() {
    ClearButtons();
    return gTrackSelectScreen->base.frame(&gTrackSelectScreen->base);
  }
  static int32_t Key(int32_t code) {
    gTrackSelectScreen->base.input(&gTrackSelectScreen->base, kInputKey, &code);
    return code;
  }
  // The layout file's write time, `age` seconds before now.
  static void Age(const char* name, int age) {
    const std::string path = plat::HostPath(std::string("data\\layout\\") + name + ".lyt");
    const std::time_t t = std::time(nullptr) - age;
    utimbuf times{t, t};
    // A failed ASSERT leaves just this helper; the test that called it carries on.
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
  }
  // Gives the file an explicit write time, because the newest file decides the selection and files
  // written moments apart could tie. A smaller age is a newer file.
  static void WriteLayout(const char* name, int age) {
    char path[64];
    ASSERT_TRUE(LayoutFilePath(name, path, sizeof path));
    ASSERT_TRUE(WriteEmptyLayout(path));
    Age(name, age);
  }
  static std::vector<std::string> Names(const TrackSelectScreen* s) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < s->layouts.count; ++i) names.emplace_back(s->layouts.entries[i].name);
    return names;
  }
  // A selectedLayout of -1 means no named layout is chosen and gives an empty string here.
  static const char* SelectedName(const TrackSelectScreen* s) {
    return s->selectedLayout >= 0 ? s->layouts.entries[s->selectedLayout].name : "";
  }

  static testsupport::SampleData* data_;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
  plat::FakeClock clock_{1000, std::time(nullptr)};
};
testsupport::SampleData* TrackSelect::data_ = nullptr;

TEST_F(TrackSelect, LayoutListHidesTheDefaultAndSelectsTheNewest) {
  // The second argument sets sendToHost and the third hotLapping, so this screen applies its
  // choice here and offers layouts.
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 0);
  ASSERT_NE(s, nullptr);
  // The empty default file is made; alone it offers no rows.
  EXPECT_STREQ(s->defaultLayout, "WE1_");
  EXPECT_TRUE(plat::FileExists("data\\layout\\WE1_.lyt"));
  EXPECT_EQ(s->layouts.count, 0);
  Age("WE1_", 300);
  WriteLayout("WE1_alpha", 200);
  WriteLayout("WE1_beta", 100);
  WriteLayout("WE2_other", 0);  // another configuration's
  // Ages are now 300 for the default, 200 for alpha and 100 for beta, so beta is selected.
  // WE2_other is newer still but belongs to configuration 2, so it is neither listed nor selected.
  ASSERT_EQ(TrackSelectScanLayouts(s), 1);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"WE1_alpha", "WE1_beta"}));
  EXPECT_STREQ(SelectedName(s), "WE1_beta");
  // The default newest: nothing selected, the named files still listed.
  Age("WE1_", 0);
  TrackSelectScanLayouts(s);
  EXPECT_EQ(s->selectedLayout, -1);
  EXPECT_EQ(s->layouts.count, 2);
  // Choosing a file makes it the newest; Clear makes the default newest.
  Age("WE1_", 300);
  // Index 0 is alpha, 200 seconds old against beta's 100, so it can end up selected only if
  // choosing it renews its write time.
  TrackSelectSelectLayout(s, 0);
  EXPECT_STREQ(SelectedName(s), "WE1_alpha");
  Age("WE1_", 300);
  Age("WE1_alpha", 200);
  // With the ages back at 300, 200 and 100, the default has to overtake beta for the selection to
  // become -1.
  TrackSelectSelectLayout(s, -1);
  EXPECT_EQ(s->selectedLayout, -1);
  EXPECT_EQ(s->layouts.count, 2);
  // Deleting asks with nothing selected does nothing; the selected file goes.
  TrackSelectDeleteLayout(s, 1);
  EXPECT_EQ(s->layouts.count, 2);
  // Clearing made the default the newest, so it is aged again to let beta, at 100, be selected for
  // the deletion.
  Age("WE1_", 300);
  TrackSelectScanLayouts(s);
  ASSERT_STREQ(SelectedName(s), "WE1_beta");
  TrackSelectDeleteLayout(s, 1);
  EXPECT_FALSE(plat::FileExists("data\\layout\\WE1_beta.lyt"));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"WE1_alpha"}));
}

TEST_F(TrackSelect, ANameTheLayoutFilesRefuseIsNotDeleted) {
  const std::string odd = plat::HostPath("data\\layout\\WE1_a..b.lyt");
  // Written straight to disk, since WriteLayout would stop at its ASSERT if LayoutFilePath refused
  // the name.
  testsupport::WriteFileText(odd, "VTLLYT");
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 0);
  Age("WE1_", 300);
  // The scan still lists and selects this name, so the deletion below has a real target to refuse.
  TrackSelectScanLayouts(s);
  ASSERT_STREQ(SelectedName(s), "WE1_a..b");
  TrackSelectDeleteLayout(s, 1);
  EXPECT_TRUE(std::filesystem::exists(odd));
}

TEST_F(TrackSelect, NoLayoutListForHotLappingOrAGuest) {
  WriteLayout("WE1_alpha", 0);
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 1);
  // The result says whether a list is offered, not how long it is: the first test gets 1 with two
  // names listed.
  EXPECT_EQ(TrackSelectScanLayouts(s), 0);
  EXPECT_EQ(s->layouts.count, 0);
  s->hotLapping = 0;
  // gIsHost is still 0 from SetUp, which makes this copy a guest.
  gMultiplayerOn = 1;
  EXPECT_EQ(TrackSelectScanLayouts(s), 0);
  gIsHost = 1;
  EXPECT_EQ(TrackSelectScanLayouts(s), 1);
  EXPECT_EQ(s->layouts.count, 1);
}

TEST_F(TrackSelect, ChoosingTheSameSiteChangesNothingAnotherTakesItsDefault) {
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 0);
  EXPECT_FALSE(s->outlines[0].Empty());  // Westmoor 1 and 3 have outlines
  EXPECT_TRUE(s->outlines[1].Empty());
  EXPECT_FALSE(s->outlines[2].Empty());
  // The value packs both choices as 2 * config + reversed: 7 gives config 3, reversed 1.
  TrackSelectSelectConfig(s, 2 * 3 + 1);
  TrackSelectSelectEnvironment(s, 1);
  TrackSelectLoadMapPaths(s, TrackSite::IndexOf("westmoor"));
  EXPECT_EQ(s->selection.config, 3);
  EXPECT_EQ(s->selection.reversed, 1);
  EXPECT_EQ(s->selection.environment, 1);
  const int32_t blackridge = TrackSite::IndexOf("Blackridge");
  TrackSelectLoadMapPaths(s, blackridge);
  EXPECT_STREQ(s->selection.site, "Blackridge");
  EXPECT_EQ(s->selection.config, gTrackSites[blackridge].defaultConfig);
  EXPECT_EQ(s->selection.config, 3);
  EXPECT_EQ(s->selection.reversed, 0);
  EXPECT_EQ(s->selection.environment, 0);
  // The default's name is two letters of the site, the config digit, an R if reversed, and an
  // underscore: BL3_ here, KE2R_ for Kestrel 2 reversed.
  EXPECT_STREQ(s->defaultLayout, "BL3_");
  // Index c holds the outline of config c + 1, so these are configs 1 to 3 and slot 3 stays empty.
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_FALSE(s->outlines[c].Empty()) << c;
    EXPECT_GT(s->outlines[c].length, 100.0f) << c;
    EXPECT_EQ(s->outlines[c].start, 0) << c;
  }
  EXPECT_TRUE(s->outlines[3].Empty());
}

TEST_F(TrackSelect, EnterClosesAnUnchangedChoiceAndAppliesAChangedOne) {
  gRunMode = RunMode::kNoGraphics;  // the environment changes without a device to reload
  world_ = setupfixture::LoadFirstSite();
  ASSERT_NE(world_, nullptr);
  gTrackWorld = world_.get();
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 0);
  ASSERT_EQ(Frame(), &s->base);
  EXPECT_EQ(s->okApplies, 0);
  Key(13);
  // Closing just marks the screen inactive. Its memory lasts until the next frame, so s can still
  // be read here.
  EXPECT_EQ(s->base.active, 0);
  EXPECT_EQ(s->applyState, 0);
  EXPECT_EQ(Frame(), nullptr);  // freed: nothing was applied
  EXPECT_EQ(gTrackSelectScreen, nullptr);

  s = OpenTrackSelectScreen(nullptr, 0, 0);
  TrackSelectSelectEnvironment(s, 1);
  Frame();
  EXPECT_EQ(s->okApplies, 1);
  Key(13);
  // Enter moves applyState to 1, the next frame draws the label and moves it to 2, and the one
  // after applies the choice and returns it to 0. The screen stays active until then.
  EXPECT_EQ(s->applyState, 1);
  EXPECT_EQ(s->base.active, 1);
  Frame();  // the label's frame
  EXPECT_EQ(s->applyState, 2);
  Frame();  // applied and closed
  EXPECT_EQ(s->applyState, 0);
  EXPECT_EQ(s->base.active, 0);
  EXPECT_EQ(gSessionTrack.environment, 1);
  EXPECT_EQ(gTrackWorld->currentEnvironment, 1);
}

TEST_F(TrackSelect, OkWhileAGuestConnectsOnlyAsksToWait) {
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 0, 0);
  gGuestConnecting = 1;
  TrackSelectConfirm(s, 1);
  EXPECT_EQ(s->applyState, 0);
  gGuestConnecting = 0;
  // The two calls differ in gGuestConnecting alone, so that flag is what held the first one back.
  TrackSelectConfirm(s, 1);
  EXPECT_EQ(s->applyState, 1);
}

TEST_F(TrackSelect, TheSetupScreensChoiceGoesToTheHostAsPacketTen) {
  HostPackets host;
  // As the host, this copy handles its own packet during TrackSelectApply, so it can be checked
  // straight after the call.
  gIsHost = 1;
  TrackSelectScreen* s = OpenTrackSelectScreen(nullptr, 1, 0);
  TrackSelectLoadMapPaths(s, TrackSite::IndexOf("Kestrel"));
  TrackSelectSelectConfig(s, 2 * 2 + 1);
  TrackSelectSelectEnvironment(s, 2);
  TrackSelectApply(s);
  ASSERT_EQ(host.received.size(), 1u);
  // The type byte 10 is followed by the choice's three numbers, with reversed in the middle, then
  // the site's name padded with zeros to the packet's fixed size.
  std::vector<uint8_t> expected = {10, 2, 1, 2, 'K', 'e', 's', 't', 'r', 'e', 'l'};
  expected.resize(kTrackSelectionBytes, 0);
  EXPECT_EQ(host.received[0], expected);
  // Closed, it shows the label until 1500 ms have passed.
  s->base.Close();
  EXPECT_EQ(Frame(), &s->base);
  // At 1499 ms the screen is still kept; one more millisecond reaches 1500 exactly, and that frame
  // frees it.
  clock_.Advance(kTrackSelectSendWaitMs - 1);
  EXPECT_EQ(Frame(), &s->base);
  clock_.Advance(1);
  EXPECT_EQ(Frame(), nullptr);
  EXPECT_EQ(gTrackSelectScreen, nullptr);
  // The session's own track is not changed here.
  EXPECT_STREQ(gSessionTrack.site, "Westmoor");
}

}  // namespace

namespace {

// The program's screens open the track screen as the setup child: over the
// race setup screen it sends to the host (hot lapping as that screen's),
// over another screen it applies here; the session's track is taken in
// again when it changes.
TEST_F(TrackSelect, OpensAsTheSetupChildAndFollowsTheSessionTrack) {
  LeastScreens screens;
  EXPECT_TRUE(screens.SetupChildAvailable(kSetupChildTrackSelect));
  ScreenBase entry{};
  entry.Init(nullptr, nullptr, nullptr, nullptr, 1);
  ScreenBase* child = screens.OpenSetupChild(kSetupChildTrackSelect, &entry);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(entry.child, child);
  EXPECT_EQ(child, &gTrackSelectScreen->base);
  EXPECT_EQ(gTrackSelectScreen->sendToHost, 0u);
  EXPECT_EQ(screens.OpenSetupChild(kSetupChildTrackSelect, &entry), nullptr);  // one at a time

  std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", "Kestrel");
  gSessionTrack.config = 2;
  gSessionTrack.reversed = 1;
  screens.RefreshTrackSelect();
  EXPECT_STREQ(gTrackSelectScreen->selection.site, "Kestrel");
  EXPECT_EQ(gTrackSelectScreen->selection.config, 2);
  EXPECT_EQ(gTrackSelectScreen->selection.reversed, 1);
  EXPECT_STREQ(gTrackSelectScreen->defaultLayout, "KE2R_");
  gTrackSelectScreen->base.Close();
  // Nothing was sent to a host, so there is no wait and the first frame after closing frees the
  // screen.
  EXPECT_EQ(Frame(), nullptr);

  SetupScreen setup;
  setup.base.Init(nullptr, nullptr, nullptr, nullptr, 1);
  setup.hotLapping = 1;
  // Marks the parent as the race setup screen, which turns sendToHost on. It points at a local
  // object, so it is cleared as soon as the child is open.
  gSetupScreen = &setup.base;
  child = screens.OpenSetupChild(kSetupChildTrackSelect, &setup.base);
  gSetupScreen = nullptr;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(gTrackSelectScreen->sendToHost, 1u);
  EXPECT_EQ(gTrackSelectScreen->hotLapping, 1u);
  // The hot lapping flag taken from the setup screen leaves the layout list empty.
  EXPECT_EQ(gTrackSelectScreen->layouts.count, 0);
}

}  // namespace
