// What the physics frame hands on after the step: the step's messages to the
// network, its interface sounds and its reports in their order, the race
// rules' among them, the host's wrong-way action, the cars' sound cues and
// the car-sound block.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "race/racerules.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "base/report.h"
#include "net/network.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/stepoutputs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every call as one line: how, then the connection or the first byte. What
// went into the transport ("queue", "record" with a replay being recorded,
// "flush") is read from it and takes its place among the other calls.
class RecordingNetwork final : public testsupport::Installed<NetworkProvider, NullNetwork> {
 public:
  RecordingNetwork() {
    session_.log = &log_;
    gSprRecording = 1;
  }
  ~RecordingNetwork() override { gSprRecording = 0; }
  bool VoteAllowsAction() override { return voteAllows; }
  int32_t ClientState(int32_t c) override { return c == 3 ? state : -1; }
  void SetClientState(int32_t c, int32_t s) override {
    if (c == 3) state = s;
  }
  void BanClient(int32_t c, const char* tag) override { Note("ban " + std::to_string(c) + " " + tag); }
  void Note(const std::string& call) {
    Sync();
    calls_.push_back(call);
  }
  const std::vector<std::string>& Calls() {
    Sync();
    return calls_;
  }
  void Clear() {
    log_.Clear();
    calls_.clear();
    logged_ = 0;
  }
  bool voteAllows = true;
  int32_t state = 0;

 private:
  void Sync() {
    const std::vector<testsupport::Sent>& sent = log_.All();
    for (; logged_ < sent.size(); ++logged_) {
      const testsupport::Sent& e = sent[logged_];
      if (e.how == 'F') calls_.push_back("flush");
      else calls_.push_back((e.how == 'R' ? "record " : "queue ") + std::to_string(e.bytes[0]));
    }
  }
  testsupport::TransportLog log_;
  testsupport::Installed<SessionProvider, testsupport::ReplayNotingSession<NullSession>> session_;
  std::vector<std::string> calls_;
  size_t logged_ = 0;
};

// The interface sounds go into the network's call list, so one list shows
// the order of both.
class RecordingSound final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  explicit RecordingSound(RecordingNetwork& net) : net(net) {}
  bool SoundDeviceExists() override { return device; }
  void SoundStreamWrite(int32_t lastStep) override { blocks.push_back(lastStep); }
  void PlayUiSound(UiSound s) override { net.Note("sound " + std::to_string(static_cast<int32_t>(s))); }
  RecordingNetwork& net;
  bool device = false;
  std::vector<int32_t> blocks;
};

// Each report as one line: kind, colour, texts; into the network's
// call list for the tests that check the order of all three.
class RecordingReports final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessage(const char* t, uint32_t colour) override { Note("message " + Hex(colour) + " " + t); }
  void ShowFailure(const char* t) override { Note(std::string("failure ") + t); }
  void ShowMessagePair(const char* a, const char* b, uint32_t colour) override {
    Note("pair " + Hex(colour) + " " + a + "|" + b);
  }
  void ShowMessageSystem(const char* t) override { Note(std::string("system ") + t); }
  static std::string Hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%08x", v);
    return t;
  }
  void Note(const std::string& line) {
    if (net) net->Note(line);
    else lines.push_back(line);
  }
  RecordingNetwork* net = nullptr;
  std::vector<std::string> lines;
};

class StepDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    gStepOutputs.Clear();
    savedHost_ = gIsHost;
    gIsHost = 0;  // a guest: what goes to the host leaves on the stream of client 0
  }
  void TearDown() override {
    gStepOutputs.Clear();
    gIsHost = savedHost_;
  }
  void Packet(StepSend how, uint8_t type) {
    const uint8_t p[4] = {type, 1, 0, 0};
    gStepOutputs.Send(how, p, 4);
  }
  RecordingNetwork net_;
  RecordingSound sound_{net_};
  RecordingReports reports_;
  int32_t savedHost_ = 1;
  testsupport::PeerStream toHost_{0, 0};
  testsupport::PeerStream toThree_{1, 3};
  testsupport::PeerStream toSeven_{2, 7};
};

TEST_F(StepDelivery, MessagesLeaveInTheOrderTheStepWroteThemAndTheOutputsEmpty) {
  for (const bool vote : {true, false}) {
    SCOPED_TRACE(vote);
    net_.Clear();
    net_.voteAllows = vote;
    Packet(StepSend::kQueueAndRecord, 60);
    Packet(StepSend::kQueueIfVoteAllows, 57);
    Packet(StepSend::kQueue, 75);
    gStepOutputs.FlushQueue();
    Packet(StepSend::kToHost, 48);
    const uint8_t warning[4] = {68, 5, 1, 2};
    gStepOutputs.SendToConnection(3, warning, 4, "WARN");
    gStepOutputs.SendToConnection(7, warning, 4, "WARN");  // no client there: not sent
    DeliverStepOutputs(gStepOutputs);
    std::vector<std::string> want = {"record 60", "queue 57", "queue 75", "flush"};
    if (!vote) want.erase(want.begin() + 1);
    EXPECT_EQ(net_.Calls(), want);
    // After them the report on the host's stream, the warning on the stream
    // of connection 3 only.
    EXPECT_EQ(toHost_.Messages(), (std::vector<Bytes>{{kMsgImmediate, 48, 1, 0, 0}}));
    EXPECT_EQ(toThree_.Messages(), (std::vector<Bytes>{{kMsgImmediate, 68, 5, 1, 2}}));
    EXPECT_TRUE(toSeven_.Messages().empty());
    EXPECT_EQ(gStepOutputs.messageCount, 0);
  }
  // A packet longer than a message holds is refused when written.
  const Bytes big(StepMessage::kMaxBytes + 1, 60);
  EXPECT_FALSE(gStepOutputs.Send(StepSend::kQueue, big.data(), static_cast<int32_t>(big.size())));
  EXPECT_EQ(gStepOutputs.messageCount, 0);
}

// In the step, a race rule's packets and interface sounds wait behind the
// vehicle's message written before them and leave only at delivery, in the
// order the rules made them; the same rules run outside the step (a key)
// send and play at once.
TEST_F(StepDelivery, RaceRulesSendAndPlayAtDeliveryInTheStepAndAtOnceOutsideIt) {
  // The vehicle's message (pit work, 75), the refused switch's sound (3),
  // the false start's sound (4) and its time-added packet (50).
  const struct {
    bool inStep;
    std::vector<std::string> beforeDelivery, atDelivery;
  } cases[] = {
      {true, {}, {"queue 75", "sound 3", "sound 4", "queue 50"}},
      {false, {"sound 3", "sound 4", "queue 50"}, {"queue 75"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inStep);
    net_.Clear();
    Car car;
    car.controls[ControlWord::kSpeedLimiter] = 1;  // a car without a pit limiter
    {
      std::optional<StepRunning> step;
      if (c.inStep) step.emplace();
      Packet(StepSend::kQueue, 75);
      ApplyDriverSwitches(car, 0);
      SendAutocrossFalseStart(car, 0);
      EXPECT_EQ(net_.Calls(), c.beforeDelivery);
    }
    EXPECT_FALSE(gStepOutputs.stepping);
    EXPECT_EQ(car.race.falseStart, 1);
    net_.Clear();
    DeliverStepOutputs(gStepOutputs);
    EXPECT_EQ(net_.Calls(), c.atDelivery);
  }
}

// The step's reports (a refused switch, an invalid hot lap, a refused reset)
// leave Reports() alone until delivery, then arrive once, in the order made
// among the step's packets and sounds: the same lines the same rules report
// at once outside the step.
TEST_F(StepDelivery, StepReportsArriveOnceAtDeliveryInTheOrderMade) {
  reports_.net = &net_;
  const uint32_t savedValidity = gRaceState.lapValidity;
  const auto run = [&](bool inStep) {
    net_.Clear();
    Car car;
    car.controls[ControlWord::kSpeedLimiter] = 1;  // a car without a pit limiter
    gRaceState.lapValidity = 1;
    std::vector<std::string> before;
    {
      std::optional<StepRunning> step;
      if (inStep) step.emplace();
      Packet(StepSend::kQueue, 75);
      ApplyDriverSwitches(car, 0);
      gRaceState.InvalidateHotLap(1);
      ShowResetRefusal(kResetHitsCar);
      before = net_.Calls();
    }
    net_.Clear();
    DeliverStepOutputs(gStepOutputs);
    const std::vector<std::string> at = net_.Calls();
    net_.Clear();
    DeliverStepOutputs(gStepOutputs);
    EXPECT_TRUE(net_.Calls().empty());
    return std::make_pair(before, at);
  };
  const auto [atOnce, vehicleMessage] = run(false);
  ASSERT_EQ(vehicleMessage, std::vector<std::string>{"queue 75"});
  ASSERT_EQ(atOnce.size(), 4u);
  EXPECT_EQ(atOnce[0].rfind("message ", 0), 0u);
  EXPECT_EQ(atOnce[1], "sound " + std::to_string(static_cast<int32_t>(UiSound::kInvalidKey)));
  EXPECT_EQ(atOnce[2].rfind("system ", 0), 0u);
  EXPECT_EQ(atOnce[3], "message ffffffff Can't reset - could hit another car");

  const auto [inStepBefore, delivered] = run(true);
  EXPECT_TRUE(inStepBefore.empty());
  std::vector<std::string> want = {"queue 75"};
  want.insert(want.end(), atOnce.begin(), atOnce.end());
  EXPECT_EQ(delivered, want);
  gRaceState.lapValidity = savedValidity;
}

// A report's texts are copied when written (the caller's buffer may change
// before delivery) and cut to what a record holds; a full record drops the
// report.
TEST_F(StepDelivery, StepReportTextsAreCopiedAndCutAndAFullRecordDropsThem) {
  reports_.net = &net_;
  {
    const StepRunning step;
    std::string first(3 * StepMessage::kMaxText, 'x');
    char second[8] = "pit";
    ReportMessagePair(first.c_str(), second, 0x123456u);
    ReportFailure(nullptr);
    first.assign(first.size(), 'y');
    second[0] = 0;
  }
  DeliverStepOutputs(gStepOutputs);
  const std::string cut(StepMessage::kMaxText - 1, 'x');
  EXPECT_EQ(net_.Calls(), (std::vector<std::string>{"pair 00123456 " + cut + "|pit", "failure "}));

  net_.Clear();
  while (gStepOutputs.FlushQueue()) {
  }
  EXPECT_FALSE(gStepOutputs.Report(StepReport::kSystem, "lost", nullptr, 0));
  DeliverStepOutputs(gStepOutputs);
  EXPECT_EQ(net_.Calls(), std::vector<std::string>(StepOutputs::kMaxMessages, "flush"));
}

TEST_F(StepDelivery, TheWrongWayActionSparesAClientAlreadyMarkedOrBanned) {
  const struct {
    int32_t state, action, connection, wantState;
    bool banned;
  } cases[] = {{0, 1, 3, 3, false}, {0, 2, 3, 4, true}, {3, 2, 3, 3, false},
               {4, 1, 3, 4, false}, {0, 2, 9, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state * 10 + c.action);
    net_.Clear();
    net_.state = c.state;
    gStepOutputs.WrongWayAction(c.connection, c.action, "WRONG WAY");
    DeliverStepOutputs(gStepOutputs);
    EXPECT_EQ(net_.state, c.wantState);
    EXPECT_EQ(net_.Calls(), c.banned ? std::vector<std::string>{"ban 3 WRONG WAY"} : std::vector<std::string>{});
  }
}

// A gear shift waits for the mixer and the starter sounds only while a
// device exists; the cues are taken either way; the block asked for is
// written after the messages.
TEST_F(StepDelivery, CarSoundCuesReachTheSoundOnlyWithADevice) {
  Car car;
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device);
    sound_.device = device;
    sound_.blocks.clear();
    car.gearShiftSounds = 0;
    car.starterRunning = 1;
    car.soundCues.gearShifts = 2;
    car.soundCues.starterCued = 1;
    car.soundCues.starter = 1;
    DeliverCarSoundCues(car, device);
    EXPECT_EQ(car.gearShiftSounds, device ? 2 : 0);
    EXPECT_EQ(car.starterRunning, device ? 1 : 0);
    EXPECT_EQ(car.soundCues.gearShifts, 0);
    EXPECT_EQ(car.soundCues.starterCued, 0);
    // A cue-less car keeps what the mixer has not played yet.
    DeliverCarSoundCues(car, device);
    EXPECT_EQ(car.gearShiftSounds, device ? 2 : 0);

    gStepOutputs.soundBlock = 1;
    DeliverStepOutputs(gStepOutputs);
    EXPECT_EQ(sound_.blocks, std::vector<int32_t>{1});
    DeliverStepOutputs(gStepOutputs);  // nothing asked for
    EXPECT_EQ(sound_.blocks, std::vector<int32_t>{1});
  }
}

}  // namespace
