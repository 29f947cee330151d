// The car packets of the vehicle layer: the car state record both ways, the
// pit state record, the state checksums, the impact report and the
// wrong-way warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "car_fixtures.h"
#include "step_messages.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "vehicle/bodyworld.h"
#include "vehicle/carstate.h"

namespace {

// Checks the byte records a car writes and accepts, and the messages it sends about refused
// resets, impacts and driving the wrong way. The record tests load cars from the same kit data,
// encode one with Record, change chosen bytes and apply the result to another car or to the same
// one, then compare decoded fields or re-encoded bytes. The report and warning tests put one car
// in slot 0 of OneCarRace, step it and drain what was sent. Those tests work through shared
// globals such as gMultiplayerOn and gBodyWorld, so the set-up has to come before the step and the
// step before the drain.
constexpr int kHatch = 0;

struct SentPacket {
  int32_t connection;  // -1: to the host, -2: queued for all
  std::vector<uint8_t> bytes;
};

struct SentPackets {
  std::vector<SentPacket> sent;
};

// A race with at most one participant. Slot 0 answers for the car and every other slot gives null
// or -1. Player id 5 and connection 3 are fixed because the expected message bytes and
// destinations below contain them.
class OneCarRace final : public testsupport::Installed<SessionProvider, NullSession> {
 public:
  int32_t ParticipantCount() override { return car ? 1 : 0; }
  RigidBody* ParticipantCar(int32_t s) override { return s == 0 ? car : nullptr; }
  int32_t ParticipantPlayerKind(int32_t s) override { return s == 0 ? kind : -1; }
  int32_t ParticipantPlayerId(int32_t s) override { return s == 0 ? 5 : -1; }
  int32_t ParticipantConnection(int32_t s) override { return s == 0 ? 3 : -1; }
  Car* car = nullptr;
  int32_t kind = 0;
};

class CarState : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = carfix::LoadKitCar(kHatch);
    b_ = carfix::LoadKitCar(kHatch);
    ASSERT_TRUE(a_ && b_);
    ASSERT_GE(a_->wheelCount, 2);
  }
  // The 7 passed here ends up in byte 1 of the record, so two records from this helper differ only
  // where the cars do.
  std::vector<uint8_t> Record(const Car& car) {
    std::vector<uint8_t> r(kCarStateBytes);
    car.WriteDamageState(r.data(), 7);
    return r;
  }
  // Declared before the cars, so it is constructed first and destroyed after them.
  carfix::KitBodies bodies_;
  std::unique_ptr<Car> a_, b_;
};

TEST_F(CarState, RoundTripOnASecondCarWithinQuantisation) {
  Car& a = *a_;
  a.engine.condition = 0.6f;
  a.engine.clutchHeat = 0.3f;
  a.fuelTankCapacity = 40.0f;
  a.fuel = 17.0f;
  CarWheel& w = a.wheels[0];
  const TyreShape& t = a.tyreShapes[w.axle & 1];
  ASSERT_GT(t.radius, 0.0f);
  w.damage[kDamageSpring] = 1;
  w.springSet = 0.011f * t.radius;
  w.damage[kDamageArm2] = 1;
  w.arm2Bend = 0.1f * t.arm1Length;
  w.damage[kDamageToe] = 1;
  w.toe = -0.1f;
  // The last four codes stay within 0 to 7, the range the depth and dirt checks below divide by;
  // the others stay within the 0 to 63 of a six-bit temperature code.
  const uint8_t codes[12] = {40, 41, 42, 30, 35, 36, 20, 0, 5, 4, 3, 2};
  std::memcpy(w.display, codes, sizeof codes);
  a.wheels[1].tyreDestroyed = 1;
  const std::vector<uint8_t> sent = Record(a);
  EXPECT_EQ(sent[0], 2);
  EXPECT_EQ(sent[1], 7);

  Car& b = *b_;
  // Fuel travels as a share of the tank, so the receiving car needs the same capacity to arrive at
  // the same litres.
  b.fuelTankCapacity = 40.0f;
  ASSERT_TRUE(b.ApplyDamageState(sent.data(), kCarStateBytes));
  // Encoding the decoded car must give identical bytes, so passing a state on repeatedly does not
  // make it drift.
  EXPECT_EQ(Record(b), sent);
  // Each tolerance is half a code step of the field's range. Fuel of 17 in 40 is 17 / 40 x 255 =
  // 108.4, sent as 108, which decodes to 16.94; the error of 0.06 is within 40 x 0.5 / 255 =
  // 0.078.
  EXPECT_NEAR(b.engine.condition, 0.6f, 0.5f / 255);
  EXPECT_NEAR(b.fuel, 17.0f, 40.0f * 0.5f / 255);
  const CarWheel& v = b.wheels[0];
  EXPECT_NEAR(v.springSet, w.springSet, 0.03f * t.radius * 0.5f / 255);
  EXPECT_NEAR(v.arm2Bend, w.arm2Bend, 0.333f * t.arm1Length * 0.5f / 255);
  // Toe is signed, with 127 steps to each side: -0.1 / 0.3927 x 127 = -32.3 goes out as -32 and
  // comes back as about -0.099.
  EXPECT_NEAR(v.toe, -0.1f, 0.3927f * 0.5f / 127);
  EXPECT_EQ(v.damage[kDamageSpring], 1);
  EXPECT_EQ(v.damage[kDamageArm1], 0);
  EXPECT_EQ(v.damage[kDamageToe], 1);
  // Entry 7 is left out of the comparison; the entries on both sides of it must arrive exactly.
  EXPECT_EQ(std::memcmp(v.display, codes, 7), 0);
  EXPECT_EQ(std::memcmp(v.display + 8, codes + 8, 4), 0);
  EXPECT_EQ(b.wheels[1].tyreDestroyed, 1);
  // Depth code 5 of 7 between the minimum and the new depth; the zone's heat
  // from code 40 at that depth.
  const float d0 = 0.03f * t.radius;
  // Works out to 0.5 d0 + 0.3 d0 = 0.8 d0, since code 0 stands for 30 % of the new depth and code
  // 7 for all of it.
  const float depth = (d0 - 0.3f * d0) * 5.0f / 7.0f + 0.3f * d0;
  EXPECT_NEAR(v.tread[0].zones[0].depth, depth, 1e-6f);
  // Codes 0 to 63 span 180 degrees upward from 293.15 K, so code 40 is about 407.4 K.
  const float T = 293.15f + 180.0f * 40.0f / 63.0f;
  EXPECT_NEAR(v.tread[0].zones[0].heat, t.zoneArea * depth * 2000.0f * 910.0f * T,
              1e-4f * std::fabs(v.tread[0].zones[0].heat) + 1e-6f);
  EXPECT_NEAR(v.tread[0].dirt, 2.0f * 0.16f / 7.0f, 1e-6f);
}

TEST_F(CarState, SpringBreaksOnceAndZeroRestoresTheSetupRates) {
  Car& b = *b_;
  ASSERT_TRUE(b.setup);
  std::vector<uint8_t> r = Record(b);
  CarWheel& w = b.wheels[0];
  // Byte 8 is the first wheel's spring byte: 255 means broken, which gives damage state 3 and a
  // rate of 0, and 0 means undamaged.
  r[8] = 255;
  ASSERT_TRUE(b.ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(w.damage[kDamageSpring], 3);
  EXPECT_EQ(w.springRate, 0.0f);
  w.springRate = 123.0f;  // a second 255 leaves the broken state alone
  ASSERT_TRUE(b.ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(w.springRate, 123.0f);
  // Going back to 0 is a repair: the set is cleared, and the spring, bump and rebound rates are
  // read again from the setup of the wheel's axle.
  r[8] = 0;
  ASSERT_TRUE(b.ApplyDamageState(r.data(), kCarStateBytes));
  const AxleSetup& g = b.setup->axles[w.axle & 1];
  EXPECT_EQ(w.damage[kDamageSpring], 0);
  EXPECT_EQ(w.springSet, 0.0f);
  EXPECT_EQ(w.springRate, g.springStiffness);
  EXPECT_EQ(w.bumpRate, g.bumpDamping);
  EXPECT_EQ(w.reboundRate, g.reboundDamping);
}

TEST_F(CarState, ToeBytesGiveTheirDamageStates) {
  // The byte is read as signed, so 129 is -127 and 200 is -56. Either end of the range gives state
  // 3, and the values in between give state 1: 200 decodes to -56 x 0.3927 / 127 = -0.173 rad.
  const struct {
    uint8_t byte;
    uint8_t state;
  } cases[] = {{127, 3}, {129, 3}, {64, 1}, {200, 1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> r = Record(*b_);
    r[8 + 3] = c.byte;
    ASSERT_TRUE(b_->ApplyDamageState(r.data(), kCarStateBytes));
    EXPECT_EQ(b_->wheels[0].damage[kDamageToe], c.state) << int(c.byte);
    EXPECT_NEAR(b_->wheels[0].toe, static_cast<int8_t>(c.byte) * 0.39269908f / 127.0f, 1e-6f);
  }
  std::vector<uint8_t> r = Record(*b_);
  // A zero byte does not mean zero toe. It returns the wheel to its setup angle, stored in tenths
  // of a degree with an offset of 9, so a setup value of 10 is 0.1 degree.
  r[8 + 3] = 0;
  ASSERT_TRUE(b_->ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(b_->wheels[0].damage[kDamageToe], 0);
  EXPECT_NEAR(b_->wheels[0].toe, (b_->setup->axles[b_->wheels[0].axle & 1].toe - 9) * 3.14159265f / 1800.0f,
              1e-7f);
}

TEST_F(CarState, TemperatureCodesOneApartAreIgnoredAndSaturateAt63) {
  CarWheel& w = b_->wheels[0];
  w.display[kDisplayZone0] = 40;
  // A marker value: it survives as long as the zone's heat is not recomputed from a received code.
  w.tread[0].zones[0].heat = 5.0f;
  std::vector<uint8_t> r = Record(*b_);
  // Zone 0 occupies bits 18 to 23 of the word at byte 12. The old code is masked out first,
  // because OR-ing 42 over 41 would give 43.
  const auto setZone0 = [&](uint32_t code) {
    uint32_t first = PacketU32(&r[12]);
    first = (first & ~(63u << 18)) | (code << 18);
    PutPacketU32(&r[12], first);
  };
  setZone0(41);
  ASSERT_TRUE(b_->ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(w.display[kDisplayZone0], 40);
  EXPECT_EQ(w.tread[0].zones[0].heat, 5.0f);
  setZone0(42);
  ASSERT_TRUE(b_->ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(w.display[kDisplayZone0], 42);
  EXPECT_NE(w.tread[0].zones[0].heat, 5.0f);

  // Both codes exceed six bits. Masking alone would turn 70 into 6 and 200 into 8, making a hot
  // tyre look cold, so the writer has to clamp to 63.
  w.display[kDisplayZone0] = 70;
  w.display[kDisplayRim] = 200;
  r = Record(*b_);
  EXPECT_EQ((PacketU32(&r[12]) >> 18) & 63u, 63u);
  EXPECT_EQ(PacketU32(&r[16]) & 63u, 63u);
}

TEST_F(CarState, RecordsOfAnotherLengthOrTypeChangeNothing) {
  std::vector<uint8_t> r = Record(*a_);
  // A spring byte that would visibly break the wheel if either refused record were applied.
  r[8] = 255;
  r[2] = 0;
  const float condition = b_->engine.condition;
  EXPECT_FALSE(b_->ApplyDamageState(r.data(), kCarStateBytes - 1));
  r[0] = 3;
  EXPECT_FALSE(b_->ApplyDamageState(r.data(), kCarStateBytes));
  EXPECT_EQ(b_->engine.condition, condition);
  EXPECT_EQ(b_->wheels[0].damage[kDamageSpring], 0);

  // Bytes 4 and 5 hold the lap count, low byte first, so 0x34, 0x12 reads as 0x1234. Byte 7 is
  // read back below as takeOver[1].
  uint8_t pit[kPitStateBytes] = {1, 2, 3, 4, 0x34, 0x12, 255, 9, 1, 0, 0, 0, 2, 0, 0, 0};
  ASSERT_TRUE(b_->ApplyPitState(pit, kPitStateBytes));
  uint8_t back[kPitStateBytes];
  b_->WritePitState(back);
  EXPECT_EQ(std::memcmp(back, pit, kPitStateBytes), 0);
  EXPECT_EQ(b_->race.lapsCompleted, 0x1234);
  pit[1] = 7;  // no such penalty
  EXPECT_FALSE(b_->ApplyPitState(pit, kPitStateBytes));
  // The valid penalty is put back so that the next refusal can only come from the connection byte.
  pit[1] = 2;
  pit[7] = 100;  // no such connection
  EXPECT_FALSE(b_->ApplyPitState(pit, kPitStateBytes));
  EXPECT_FALSE(b_->ApplyPitState(pit, kPitStateBytes - 1));
  EXPECT_EQ(b_->race.takeOver[1], 9);
}

TEST_F(CarState, ChecksumsAgreeForEqualCarsAndFollowEachGroup) {
  uint32_t x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 4};
  a_->StateChecksum(x);
  b_->StateChecksum(y);
  EXPECT_EQ(std::memcmp(x, y, sizeof x), 0);
  // Starts from the same four words as x, so any difference comes from the car. The two changes
  // must show in words 2 and 3 and leave words 0 and 1 as they were.
  uint32_t z[4] = {1, 2, 3, 4};
  b_->race.bestLap += 1;
  b_->engine.inertia *= 2.0f;
  b_->StateChecksum(z);
  EXPECT_EQ(z[0], x[0]);
  EXPECT_EQ(z[1], x[1]);
  EXPECT_NE(z[2], x[2]);
  EXPECT_NE(z[3], x[3]);
}

TEST(ResetRefusal, ShowsTheReasonsText) {
  testsupport::RecordingReports reports;
  // Reason 0 has no text of its own and shows the same one as reason 4.
  for (int32_t reason : {1, 2, 3, 4, 0}) ShowResetRefusal(reason);
  EXPECT_EQ(reports.messages,
            (std::vector<std::string>{"Can't reset - could hit another car", "Can't reset - could hit a recently reset car",
                                      "Can't reset - would cause a yellow flag", "Can't reset - too dangerous",
                                      "Can't reset - too dangerous"}));
}

TEST(ImpactReport, WordsAreClampedAndSmallImpactsStayQuiet) {
  SentPackets net;
  OneCarRace race;
  Car car;
  race.car = &car;
  testsupport::DropQueuedPackets();
  const int32_t oldOn = gMultiplayerOn, oldHost = gIsHost;
  gMultiplayerOn = 1;
  gIsHost = 0;  // a guest: its reports go on the stream to the host
  testsupport::PeerStream toHost(0, 0);
  // What went to the host since the last call, as packets to connection -1,
  // and what the transport queued, as packets to -2.
  const auto take = [&] {
    // Only immediate messages count. Their leading kind byte is dropped, so the stored bytes begin
    // with the packet's own type.
    for (const std::vector<uint8_t>& m : toHost.Messages())
      if (!m.empty() && m[0] == kMsgImmediate) net.sent.push_back({-1, {m.begin() + 1, m.end()}});
    for (std::vector<uint8_t>& p : testsupport::QueuedPackets()) net.sent.push_back({-2, std::move(p)});
    testsupport::DropQueuedPackets();
  };
  // What the race's pit processor does with the car's report.
  const auto report = [&] {
    if (uint8_t p[kReportPacketBytes]; car.TakeImpactReport(0, p)) SendToHost(p, kReportPacketBytes);
  };
  // The accumulators hold whole units in their upper 16 bits. 2047 passes through unchanged, 3000
  // is cut to 65534 and -1 is sent as 65535. A first value of 3 is too small to send alone, but
  // goes out once the second is 1; a pending flag sends even zeros.
  const struct {
    int32_t first, second;
    uint8_t pending;
    bool sent;
    uint16_t word;
  } cases[] = {{3000, 0, 0, true, 65534}, {-1, 0, 1, true, 65535}, {2047, 0, 0, true, 2047},
               {3, 0, 0, false, 0},      {3, 1, 0, true, 3},        {0, 0, 1, true, 0}};
  for (const auto& c : cases) {
    net.sent.clear();
    car.impactAccumulators[0] = c.first * 65536;
    car.impactAccumulators[1] = c.second * 65536;
    car.pendingImpact = c.pending;
    report();
    take();
    // Checked before the unsent case is skipped: an impact too small to report is discarded, not
    // carried into the next report.
    EXPECT_EQ(car.impactAccumulators[0], 0);
    ASSERT_EQ(net.sent.size(), c.sent ? 1u : 0u) << c.first;
    if (!c.sent) continue;
    const std::vector<uint8_t>& p = net.sent[0].bytes;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(net.sent[0].connection, -1);
    EXPECT_EQ(p[0], 48);
    EXPECT_EQ(p[1], c.second);
    EXPECT_EQ(p[2] | (p[3] << 8), c.word) << c.first;
    EXPECT_EQ(car.pendingImpact, 0);
  }
  race.kind = 1;  // only a local human driver reports
  // A pending flag alone was enough to send in the last case above, so silence here is due to the
  // participant kind.
  car.pendingImpact = 1;
  net.sent.clear();
  report();
  take();
  EXPECT_TRUE(net.sent.empty());
  gMultiplayerOn = oldOn;
  gIsHost = oldHost;
}

TEST(WrongWay, NeutralWarnsAfter15StepsAndFullThrottleAfter3) {
  OneCarRace race;
  BodyWorld world;
  BodyWorld* oldWorld = gBodyWorld;
  gBodyWorld = &world;
  Car car;
  race.car = &car;
  // In neutral the throttle makes no difference: full throttle takes as many steps as a closed one
  // in gear. In gear, more throttle brings the warning sooner, after 15, 5 and 3 steps.
  const struct {
    int32_t gear;
    uint16_t throttle;
    int steps;
  } cases[] = {{1, 65535, 15}, {2, 65535, 3}, {2, 3000, 5}, {2, 0, 15}};
  gStepOutputs.Clear();
  for (const auto& c : cases) {
    car.race.wrongWaySteps = 0;
    car.gearIndex = c.gear;
    car.controls[ControlWord::kThrottle] = c.throttle;
    // Runs one step fewer than the case needs, and these must stay silent; the single call after
    // the check is the one that warns.
    for (int i = 1; i < c.steps; ++i) car.CheckWrongWay();
    EXPECT_TRUE(stepmsg::Take().empty()) << c.steps;
    car.CheckWrongWay();
    const std::vector<stepmsg::Message> sent = stepmsg::Take();
    ASSERT_EQ(sent.size(), 1u) << c.steps;
    EXPECT_EQ(sent[0].how, StepSend::kToHost);
    // Byte 1 is the player id from OneCarRace. Byte 2 is 0 in a first warning and carries the
    // host's action in the later ones.
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{68, 5, 0, 2}));
  }

  // A guest's second warning carries the host's action and goes to its
  // connection; the third level sends the action and asks the host to take
  // it on the guest's connection (what a marked client is spared is the
  // delivery's, tests/race/stepdelivery_test.cpp).
  race.kind = 1;
  gHostWrongWayAction = 1;
  car.gearIndex = 1;
  // One neutral step from 44 is enough for the second warning, and one from 59 for the third
  // level, which saves stepping through the whole count.
  car.race.wrongWaySteps = 44;
  car.CheckWrongWay();
  std::vector<stepmsg::Message> sent = stepmsg::Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].how, StepSend::kToConnection);
  EXPECT_EQ(sent[0].connection, 3);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{68, 5, 1, 2}));
  car.race.wrongWaySteps = 59;
  car.CheckWrongWay();
  sent = stepmsg::Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].how, StepSend::kToHost);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{68, 5, 1, 2}));
  EXPECT_EQ(sent[1].how, StepSend::kWrongWayAction);
  EXPECT_EQ(sent[1].connection, 3);
  EXPECT_EQ(sent[1].value, 1);
  // The action is read when it is applied, so the new value 2 appears both in the message and in
  // the request to the host, without another counted step.
  gHostWrongWayAction = 2;
  car.ApplyWrongWayAction();
  sent = stepmsg::Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{68, 5, 2, 2}));
  EXPECT_EQ(sent[1].how, StepSend::kWrongWayAction);
  EXPECT_EQ(sent[1].value, 2);

  // With this option bit set the check does not count: the car is still in neutral, where a step
  // would otherwise move the counter off 0.
  gHostOptions = 0x200;
  car.race.wrongWaySteps = 0;
  car.CheckWrongWay();
  EXPECT_EQ(car.race.wrongWaySteps, 0);
  gHostOptions = 0;
  gHostWrongWayAction = 0;
  gBodyWorld = oldWorld;
}

}  // namespace
