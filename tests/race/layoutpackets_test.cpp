// The session's layout and track packets on a host without graphics: the
// laps of 28 and 52 on an autocross course, the senders and shapes of 45
// and 46 the gate turns away, the end of the own transfer, and the track
// choice of packet 10 as a request and as the stream's change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/runstate.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/network.h"
#include "net/transport.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "ui/screen.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/trackworld.h"

namespace {

// Holds the track-change state in a plain field, so a test can pose as being in the middle of a
// change and read back what the packet code sets: the tests start from 2, 1 or 0 and check for 0
// after the last layout block and 1 after a taken track change.
class TrackChanges final : public testsupport::Installed<NetworkProvider, NullNetwork> {
 public:
  int32_t TrackChangeState() override { return state; }
  void SetTrackChangeState(int32_t s) override { state = s; }
  int32_t state = 0;
};

// Packs the records at 8 bytes each into a layout block. The buffer takes 16 × 8 = 128 bytes, so
// callers must pass at most 16 records; the packet is 132 bytes whatever the count, because the
// head adds 4.
std::vector<uint8_t> Block(const std::vector<LayoutObjectRecord>& records, bool last) {
  uint8_t bytes[16 * 8] = {};
  for (size_t i = 0; i < records.size(); ++i) records[i].ToBytes(bytes + 8 * i);
  std::vector<uint8_t> p(132);
  BuildLayoutBlock(bytes, static_cast<int32_t>(records.size()), last, p.data());
  return p;
}

// A start record that differs between calls only in x. Its index 0 refers to the one shared model
// SetUp adds to the world.
LayoutObjectRecord Start(int16_t x) {
  LayoutObjectRecord r;
  r.x = x;
  r.flags = 0x80;
  r.index = 0;
  r.heading = 128;
  return r;
}

// Builds packet 10 as a 4-byte head and a 32-byte site field. The copy stops at 31 characters over
// a zeroed buffer, so byte 35 stays 0 and the name is ended however long it is.
std::vector<uint8_t> TrackRequest(const char* site, uint8_t config, uint8_t reversed, uint8_t environment) {
  std::vector<uint8_t> p(36, 0);
  p[0] = 10;
  p[1] = config;
  p[2] = reversed;
  p[3] = environment;
  std::strncpy(reinterpret_cast<char*>(p.data() + 4), site, 31);
  return p;
}

class LayoutPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values follow the field order of Saved, and are taken before the lines below overwrite
    // them.
    saved_ = {gRunMode, gGameMode, gSetupScreen, gFixedRaceSettings, gSessionTrack};
    gRunMode = RunMode::kNoGraphics;  // records stand at their stored heights
    // The program's own processors are used, so each packet in these tests meets the real sender
    // and shape checks.
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    ResetMultiplayerSession(3, 0);
    CreateRaceState();
    std::strcpy(world_.siteName, "Westmoor");
    std::strcpy(gSessionTrack.site, "Westmoor");
    world_.sharedModels.emplace_back();  // a control record names model 0
    gTrackWorld = &world_;
    gGameMode = GameMode::kRaceStopped;
    gFixedRaceSettings = 0;
    ClearLayoutCourse();
    gLayoutState = 0;
    testsupport::DropQueuedPackets();
    testsupport::EmptyOwnRing();
  }
  // The global track pointer is cleared because world_ goes away with the fixture. The saved
  // globals are put back after the session and race state are reset, so those calls cannot disturb
  // the restored values.
  void TearDown() override {
    world_.ClearLayout();
    StopLayoutStream();
    gLayoutSend.awaited = false;
    gTrackWorld = nullptr;
    DestroyRaceState();
    ResetMultiplayerSession(1, 0);
    Provider<PacketProcessorProvider>::Install(nullptr);
    gRunMode = saved_.runMode;
    gGameMode = saved_.gameMode;
    gSetupScreen = saved_.setup;
    gFixedRaceSettings = saved_.fixed;
    gSessionTrack = saved_.track;
    testsupport::DropQueuedPackets();
    testsupport::EmptyOwnRing();
  }
  // Hands a packet straight to the session processor, without queueing it or waiting for a step.
  // The result is 1 for taken and 0 for refused; the default sender, connection 0, is the host.
  static int32_t Stream(std::vector<uint8_t> p, int32_t from = 0) {
    return PacketProcessors().ProcessSessionPacket(p.data(), static_cast<int32_t>(p.size()), from);
  }
  // The same for the immediate processor, which receives packet 10 as a request; Stream receives
  // it as the change itself.
  static int32_t Immediate(std::vector<uint8_t> p, int32_t from = 0) {
    return PacketProcessors().ProcessGamePacket(p.data(), static_cast<int32_t>(p.size()), from);
  }
  // The stream packets this copy queued or flushed, in order.
  static std::vector<std::vector<uint8_t>> Sent() {
    // Packets still queued are not in the ring yet, so they are flushed first.
    FlushGamePackets(1);
    std::vector<std::vector<uint8_t>> out;
    // A block is a chain of length bytes, each followed by its packet, ended by a 0 or by the
    // block's end. In 4,28,0,3,0,4,23,0,0,0,0 the walk reads at 0 and 5 and stops at 10. The last
    // condition keeps a length that runs past the block from being read.
    for (const std::vector<uint8_t>& b : testsupport::OwnRingBlocks())
      for (size_t at = 0; at < b.size() && b[at] && at + 1 + b[at] <= b.size(); at += 1 + b[at])
        out.emplace_back(b.begin() + static_cast<long>(at) + 1, b.begin() + static_cast<long>(at) + 1 + b[at]);
    // Emptying the ring makes each call return only what was sent since the previous one.
    testsupport::EmptyOwnRing();
    return out;
  }

  struct Saved {
    RunMode runMode;
    GameMode gameMode;
    ScreenBase* setup;
    int32_t fixed;
    SessionTrack track;
  } saved_{};
  TrackWorld world_;
  TrackChanges net_;
  testsupport::RecordingReports reports_;
};

// Packet 28 carries its length in bytes 2 and 3, low byte first, and 52 in byte 1. Too large
// values are capped: 0x2C + 256 = 300 becomes 238 through 28, and 200 becomes 190 through 52. With
// a start placed, a nonzero length becomes 1, while 0 stays 0.
TEST_F(LayoutPackets, AnAutocrossStartHoldsTheLapsOf28And52) {
  struct Case {
    bool start;  // placed by a block whose course was not derived yet
    std::vector<uint8_t> packet;
    int32_t laps;
  };
  const Case cases[] = {
      {false, {28, 0, 20, 0}, 20}, {true, {28, 0, 20, 0}, 1},   {false, {28, 0, 0x2C, 1}, 238},
      {false, {52, 200, 0, 0}, 190}, {true, {52, 200, 0, 0}, 1}, {true, {52, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    world_.ClearLayout();
    // The block is not marked as the last, so the start is placed but gLayoutStart stays
    // undefined. The laps must be held to 1 even in that state.
    if (c.start) ASSERT_EQ(Stream(Block({Start(0)}, false)), 1);
    ASSERT_EQ(gLayoutStart.defined, 0u);
    // Values no case expects as its outcome, so a packet that changes nothing is noticed.
    gRaceState.raceLength = 7;
    gRaceState.resultCount = 3;
    gHostRace.qualMinutes = gRaceState.qualifyingMinutes = 10;
    EXPECT_EQ(Stream(c.packet), 1);
    EXPECT_EQ(gRaceState.raceLength, c.laps) << int{c.packet[0]} << " start " << c.start;
    // Only 52 also wipes the results and the qualifying time; 28 leaves both alone.
    const bool clears = c.packet[0] == 52;
    EXPECT_EQ(gRaceState.resultCount, clears ? 0 : 3);
    EXPECT_EQ(gRaceState.qualifyingMinutes, clears ? 0 : 10);
  }
  // With fixed race settings both packets are refused and the length stays as it was.
  gFixedRaceSettings = 1;
  gRaceState.raceLength = 7;
  EXPECT_EQ(Stream({52, 9, 0, 0}), 0);
  EXPECT_EQ(Stream({28, 0, 9, 0}), 0);
  EXPECT_EQ(gRaceState.raceLength, 7);
}

TEST_F(LayoutPackets, TheGateTurnsAwayOtherSendersAndBadBlocks) {
  struct Case {
    const char* why;
    std::vector<uint8_t> packet;
    int32_t from;
    bool admin;
    int32_t placed;
  };
  std::vector<uint8_t> empty = Block({}, true);
  const std::vector<uint8_t> full = Block({Start(0)}, true);
  std::vector<uint8_t> longCount = Block({Start(0)}, true);
  // Byte 1 is the record count. 17 is one above what a block can hold, while the packet keeps its
  // proper 132 bytes.
  longCount[1] = 17;
  std::vector<uint8_t> edit(12);
  MakeLayoutEditPacket(edit.data(), kLayoutEditAdd, Start(0));
  // The malformed blocks come from connection 0 with administrator rights, so only their shape can
  // be the cause of refusal. The short one has 128 of the 132 bytes.
  const Case cases[] = {
      {"a guest's block", Block({Start(0)}, true), 1, false, 0},
      {"a guest's edit", edit, 2, false, 0},
      {"no records", empty, 0, true, 0},
      {"17 records", longCount, 0, true, 0},
      {"short", std::vector<uint8_t>(full.begin(), full.begin() + 128), 0, true, 0},
      {"an administrator's block", Block({Start(0)}, true), 1, true, 1},
      {"an administrator's edit", edit, 2, true, 1},
  };
  for (const Case& c : cases) {
    world_.ClearLayout();
    // Set for every case, since an earlier case may have left the same connection with other
    // rights.
    gConnections[c.from].admin = c.admin ? 1 : 0;
    Stream(c.packet, c.from);
    EXPECT_EQ(world_.layoutObjectCount, c.placed) << c.why;
  }
}

TEST_F(LayoutPackets, TheLastOwnBlockEndsTheHostsWaitWith23) {
  // The copy is waiting for its own transfer, with a race length of 3 to announce and a nonzero
  // change state that the last block must bring back to 0.
  gLayoutSend.awaited = true;
  gLayoutRaceLength = 3;
  net_.state = 2;
  ASSERT_EQ(Stream(Block({Start(0)}, false), 1), 0);  // not the host's: dropped
  EXPECT_EQ(Stream(Block({Start(0)}, true)), 1);
  EXPECT_EQ(net_.state, 0);
  EXPECT_FALSE(LayoutSendAwaited());
  const std::vector<std::vector<uint8_t>> sent = Sent();
  // The order matters here: the start's 28 with the length 3 goes out first, then the 23 that ends
  // the wait.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{28, 0, 3, 0}));
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{23, 0, 0, 0}));
  // A copy that waits for nothing sends nothing after a block.
  world_.ClearLayout();
  EXPECT_EQ(Stream(Block({Start(64)}, true)), 1);
  EXPECT_EQ(Sent().size(), 1u);  // only its own start's 28
}

TEST_F(LayoutPackets, TrackRequestsAreRefusedWithTheirReasons) {
  gMultiplayerOn = 1;
  gIsHost = 1;
  struct Case {
    const char* why;
    GameMode mode;
    int32_t changing;
    std::vector<uint8_t> request;
    const char* failure;  // null: accepted
  };
  std::vector<uint8_t> unended = TrackRequest("Westmoor", 1, 0, 0);
  // Overwrites the terminator in the last byte of the site field.
  unended[35] = 'x';
  const Case cases[] = {
      {"live", GameMode::kLive, 0, TrackRequest("Westmoor", 1, 0, 0), "Can't change track during race"},
      {"changing", GameMode::kRaceStopped, 1, TrackRequest("Westmoor", 1, 0, 0), "Changing track"},
      {"unknown", GameMode::kRaceStopped, 0, TrackRequest("Nowhere", 1, 0, 0), "Nowhere is not enabled on this host"},
      {"unended", GameMode::kRaceStopped, 0, unended, nullptr},
      {"accepted", GameMode::kRaceStopped, 0, TrackRequest("Westmoor", 2, 1, 1), nullptr},
  };
  for (const Case& c : cases) {
    reports_.failures.clear();
    gGameMode = c.mode;
    net_.state = c.changing;
    const int32_t taken = Immediate(c.request);
    EXPECT_EQ(reports_.failures, c.failure ? std::vector<std::string>{c.failure} : std::vector<std::string>{})
        << c.why;
    const std::vector<std::vector<uint8_t>> sent = Sent();
    // A null failure text does not settle the outcome: the unended name is also refused, but
    // without a message. The case's name tells the two apart.
    const bool accepted = std::string(c.why) == "accepted";
    EXPECT_EQ(taken, accepted ? 1 : 0) << c.why;
    EXPECT_EQ(sent.size(), accepted ? 1u : 0u) << c.why;
    // An accepted request goes out on the stream byte for byte, to be applied when it comes back
    // as the change.
    if (accepted) EXPECT_EQ(sent[0], c.request);
  }
  // These two are not among the saved globals, so the test resets them itself.
  gMultiplayerOn = 0;
  gIsHost = 0;
}

TEST_F(LayoutPackets, TheStreamsTrackChangeClearsTheLayoutOnTheSetupScreenOnly) {
  ScreenBase setup{};
  // The lower-case name still finds the site Westmoor, and the session keeps the spelling of the
  // packet.
  const std::vector<uint8_t> change = TrackRequest("westmoor", 9, 0, 7);
  struct Case {
    const char* why;
    ScreenBase* screen;
    int32_t from;
    int32_t changing;
    std::vector<uint8_t> packet;
    bool taken;
  };
  const Case cases[] = {
      {"no setup screen", nullptr, 0, 0, change, false},
      {"from a guest", &setup, 1, 0, change, false},
      {"a change running", &setup, 0, 1, change, false},
      {"unknown site", &setup, 0, 0, TrackRequest("Nowhere", 1, 0, 0), false},
      {"taken", &setup, 0, 0, change, true},
  };
  for (const Case& c : cases) {
    world_.ClearLayout();
    // Each case starts with an object, a layout name and a marked guest, so a refused change can
    // be seen to leave all of them untouched.
    ASSERT_EQ(AddLayoutObject(Start(0), false, false, nullptr, nullptr, 0), 1);
    SetLayoutName("course", "WE1");
    gConnections[1].inRaceMark = 1;
    gSetupScreen = c.screen;
    net_.state = c.changing;
    EXPECT_EQ(Stream(c.packet, c.from), c.taken ? 1 : 0) << c.why;
    EXPECT_EQ(world_.layoutObjectCount, c.taken ? 0 : 1) << c.why;
    EXPECT_EQ(gLayoutState, c.taken ? 0 : 1) << c.why;
    EXPECT_STREQ(gLayoutName, c.taken ? "" : "course") << c.why;
    EXPECT_EQ(gConnections[1].inRaceMark, c.taken ? 0 : 1) << c.why;
    if (c.taken) {
      // The change now counts as running, the same state that makes the third case refuse its
      // packet.
      EXPECT_EQ(net_.state, 1);
      EXPECT_STREQ(gSessionTrack.site, "westmoor");
    }
  }
}

}  // namespace
