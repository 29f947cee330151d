// The race packets a copy applies at their step: laps that finish cars into
// the results, penalties with their texts, pit stops and the refused car.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "net/connections.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "race/racesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/pitstop.h"
#include "world/layoutdata.h"
#include "vehicle/car.h"
#include "vehicle/carphys.h"
#include "vehicle/catalogue.h"
#include "support/queued_packets.h"

namespace {

// Collects system messages in the order shown, so tests can compare whole lists of lines.
class RecordingReports : public NullReports {
 public:
  void ShowMessageSystem(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class RecordingSound : public NullSound {
 public:
  void PlayUiSound(UiSound sound) override { sounds.push_back(sound); }
  std::vector<UiSound> sounds;
};

// Three cars, Ann, Bob and Cy with ids 10, 11 and 12, sit in slots 0 to 2 of a live two-lap race
// that is well under way. Tests build raw packets, pass them through Apply and read the effect
// from the race state, the cars and the messages. cars_ owns the cars; the slots borrow them.
class RacePackets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The body models are in place before the first car is created, and TearDown clears the same
    // table.
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies_.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies_.back().get();
    }
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    Provider<ReportProvider>::Install(&reports_);
    // One connection, with this copy at index 0, which is also the index the players get from
    // their zeroed PlayerInfo.
    ResetMultiplayerSession(1, 0);
    CreateRaceState();
    gGameMode = GameMode::kLive;
    gSessionPhase = SessionPhase::kRace;
    gRaceState.raceLength = 2;
    gRaceState.delaySeconds = 1;
    // Far past the start, so packets count. Tests lower this to 50 or 10 to go back before it.
    gRaceState.raceFrame = 5000;
    const char* names[3] = {"Ann", "Bob", "Cy"};
    for (int i = 0; i < 3; ++i) {
      // Two definitions serve three cars, so Ann and Cy drive the same kind.
      const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(i % 2);
      cars_[i].reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[i % 2], 0, nullptr, 0, nullptr));
      ASSERT_TRUE(cars_[i]);
      PlayerInfo info{};
      std::snprintf(info.name, sizeof info.name, "%s", names[i]);
      info.playerId = static_cast<uint8_t>(10 + i);
      info.kind = 2;
      RaceSlot* slot = gRaceState.AddSlot(info);
      ASSERT_TRUE(slot);
      // Slots are added in the order of the names, so slot i and cars_[i] are the same car
      // throughout.
      slot->car = cars_[i].get();
    }
  }
  void TearDown() override {
    // The cars still belong to cars_, so the slots let go of them before the race state is
    // destroyed and nothing there can reach or free them.
    for (int i = 0; i < gRaceState.slotCount; ++i) gRaceState.slots[i].car = nullptr;
    DestroyRaceState();
    gGameMode = GameMode::kFrontEnd;
    gSessionPhase = SessionPhase::kOutsideRace;
    ResetMultiplayerSession(1, 0);
    Provider<ReportProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    Provider<NetworkProvider>::Install(nullptr);
    for (int i = 0; i < kBodyModelCount; ++i) gBodyObjects[i] = nullptr;
  }
  // Gives back what the packet processor answers: 1 for a packet that was applied, 0 for one that
  // was refused. The packet is taken by value, so the processor works on a private copy.
  static int32_t Apply(std::vector<uint8_t> p) {
    return PacketProcessors().ProcessSessionPacket(p.data(), static_cast<int32_t>(p.size()), 0);
  }
  // Packet 38: id, checkpoint, a zero byte, then the time in hundredths, low byte first. A time of
  // 2500 becomes 196, 9, 0, 0.
  static std::vector<uint8_t> Split(uint8_t id, uint8_t checkpoint, uint32_t time) {
    std::vector<uint8_t> p(8, 0);
    p[0] = 38;
    p[1] = id;
    p[2] = checkpoint;
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(time >> (8 * i));
    return p;
  }
  // Packet 39: id, laps done in two bytes, then the lap time and the total in four bytes each, low
  // byte first and in hundredths, so 12000 is two minutes.
  static std::vector<uint8_t> Lap(uint8_t id, uint16_t laps, uint32_t lap, uint32_t total) {
    std::vector<uint8_t> p(12, 0);
    p[0] = 39;
    p[1] = id;
    p[2] = static_cast<uint8_t>(laps);
    p[3] = static_cast<uint8_t>(laps >> 8);
    for (int i = 0; i < 4; ++i) {
      p[4 + i] = static_cast<uint8_t>(lap >> (8 * i));
      p[8 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    return p;
  }

  // Declared before cars_, so the models are destroyed after the cars.
  std::vector<std::unique_ptr<QmeObject>> bodies_;
  std::unique_ptr<Car> cars_[3];
  RecordingReports reports_;
};

// A car finishes when its lap count reaches the race length of two, or when it crosses the line
// after the winner's total time. Cy has one lap, but his 13000 is past Bob's 12000.
TEST_F(RacePackets, LapsFinishCarsIntoTheResultsInOrder) {
  Apply(Lap(10, 1, 6000, 6000));
  Apply(Lap(11, 1, 6100, 6100));
  EXPECT_EQ(gRaceState.resultCount, 0);
  Apply(Lap(11, 2, 5900, 12000));  // Bob finishes first
  ASSERT_EQ(gRaceState.resultCount, 1);
  EXPECT_STREQ(gRaceState.results[0].name, "Bob");
  EXPECT_EQ(gRaceState.results[0].raceTime, 12000u);
  EXPECT_EQ(cars_[1]->race.bestLap, 5900);
  EXPECT_EQ(gFastestLapPlayer, 11) << "the best lap of the race so far";
  EXPECT_EQ(gFastestLapNotice, 400);
  // Its 5000 would be the quickest lap of all, yet Bob must not appear in the results a second
  // time.
  Apply(Lap(11, 3, 5000, 17000));  // a lap after the finish adds nothing
  EXPECT_EQ(gRaceState.resultCount, 1);
  Apply(Lap(10, 2, 6000, 12050));
  ASSERT_EQ(gRaceState.resultCount, 2);
  EXPECT_STREQ(gRaceState.results[1].name, "Ann");
  // Cy is a lap down but past the winner's time: finished too.
  Apply(Lap(12, 1, 13000, 13000));
  ASSERT_EQ(gRaceState.resultCount, 3);
  EXPECT_STREQ(gRaceState.results[2].name, "Cy");
  // Unknown ids are ignored.
  EXPECT_EQ(Apply(Lap(99, 2, 1, 1)), 0);
}

TEST_F(RacePackets, LapsBeforeTheStartAreIgnored) {
  // With a start delay of one second, frame 50 is still before the green light.
  gRaceState.raceFrame = 50;
  EXPECT_EQ(Apply(Lap(10, 2, 6000, 12000)), 0);
  EXPECT_EQ(gRaceState.resultCount, 0);
  // The value -1 means that no lap has been set, so the refused packet has left no trace on the
  // car.
  EXPECT_EQ(cars_[0]->race.bestLap, -1);
}

TEST_F(RacePackets, PenaltiesShowTheirTextsAndAreStored) {
  // The rows run in order on one car, so each begins with the penalty of the row before: the
  // "completed" text appears while a drive-through is held, the "cleared" text with cause 1 while
  // a stop-go is.
  const struct {
    uint8_t penalty, cause;
    const char* line;
  } cases[] = {
      {5, 0, "Ann^8 : 30 SECOND TIME PENALTY"},
      {6, 0, "Ann^8 : 45 SECOND TIME PENALTY"},
      {2, 0, "Ann^8 : DRIVE-THROUGH PENALTY"},
      {0, 0, "Ann^8 : completed drive-through penalty"},
      {4, 0, "Ann^8 : STOP-GO PENALTY"},
      {0, 1, "Ann^8 : PENALTY CLEARED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    reports_.lines.clear();
    // Pretends that the car has asked for a penalty, to show that any answer ends the wait, even a
    // different penalty or none.
    cars_[0]->race.requestedPenalty = 3;
    ASSERT_EQ(Apply({66, 10, c.penalty, c.cause}), 1);
    EXPECT_EQ(cars_[0]->race.requestedPenalty, 0) << "the request has come back";
    ASSERT_EQ(reports_.lines.size(), 1u);
    EXPECT_EQ(reports_.lines[0], c.line);
    EXPECT_EQ(cars_[0]->race.penalty, c.penalty);
  }
  // Before the start only a false start (cause 3) counts.
  gRaceState.raceFrame = 10;
  EXPECT_EQ(Apply({66, 11, 5, 0}), 0);
  EXPECT_EQ(Apply({66, 11, 1, 3}), 1);
  EXPECT_EQ(cars_[1]->race.penalty, 1);
}

TEST_F(RacePackets, ADriveThroughOrStopGoGivenAtTheBoxIsServedLater) {
  // Ann's car (driven here) stands at its box with pit work under way; Bob's
  // does not.
  cars_[0]->race.pitPhase = 1;
  ASSERT_EQ(Apply({66, 10, 4, 5}), 1);
  ASSERT_EQ(Apply({66, 11, 2, 4}), 1);
  EXPECT_EQ(cars_[0]->race.penalty, 4);
  // Apply stores the stop-go as it came; the change to the later kind arrives through the
  // multiplayer steps. The loop ends as soon as it does, and after 200 steps at the latest.
  for (int i = 0; i < 200 && cars_[0]->race.penalty == 4; ++i) MultiplayerStep();
  EXPECT_EQ(cars_[0]->race.penalty, 3) << "the stop-go comes back as one for a later stop";
  EXPECT_EQ(cars_[0]->race.penaltyReason, 5);
  // Bob has no pit phase running, so his drive-through stays servable at once.
  EXPECT_EQ(cars_[1]->race.penalty, 2);
}

TEST_F(RacePackets, ADriverRecordSetsItsConnectionsControllerLetter) {
  gGameMode = GameMode::kRaceStopped;
  const struct {
    uint16_t flags;
    const char* letter;
  } cases[] = {{0x400, "M"}, {0x800, "Kn"}, {0x1000, "Ks"}, {0x0008, "W"}};
  // The same id arrives four times and is accepted each time, with the new letter replacing the
  // old one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    PlayerInfo info{};
    std::snprintf(info.name, sizeof info.name, "Dee");
    info.playerId = 20;
    info.flags = c.flags;
    // A header of four bytes comes before the player record. The connection index inside is 0 from
    // the zeroed info, which is why gConnections[0] changes.
    std::vector<uint8_t> p(4 + kPlayerInfoBytes, 0);
    p[0] = 4;
    info.WriteBytes(p.data() + 4);
    ASSERT_EQ(Apply(p), 1);
    EXPECT_STREQ(gConnections[0].controlLetter, c.letter);
  }
}

TEST_F(RacePackets, FlagMarksAndARemoteCarsPitStop) {
  // The high bit 0x80 sets the marks named in the lower bits; without it the same packet clears
  // them. Blue and slow go on, then blue alone goes off, and slow remains.
  ASSERT_EQ(Apply({70, 10, 0x80 | kRaceFlagBlue | kRaceFlagSlow, 0}), 1);
  EXPECT_EQ(cars_[0]->race.flagMask, kRaceFlagBlue | kRaceFlagSlow);
  Apply({70, 10, kRaceFlagBlue, 0});
  EXPECT_EQ(cars_[0]->race.flagMask, kRaceFlagSlow);
  // Bob's car is driven on another copy; Ann's here keeps its own pit work.
  cars_[1]->remote = 1;
  // A value unlike the packet's 0x21, so an overwritten mask would be noticed.
  cars_[0]->race.pitWorkMask = 6;
  // Both cars get the same packet. Bob's remote car takes over the mask and the mark, while the
  // car driven here ignores them.
  for (uint8_t id : {10, 11}) Apply({75, id, 0, 0, 0x21, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(cars_[1]->race.pitMark, 1);
  EXPECT_EQ(cars_[1]->race.pitWorkMask, 0x21u);
  EXPECT_EQ(cars_[0]->race.pitMark, 0);
  EXPECT_EQ(cars_[0]->race.pitWorkMask, 6u);
  // Packet 76 reports that the car has left its box and takes the mark away again.
  Apply({76, 11, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(cars_[1]->race.pitMark, 0);
}

TEST_F(RacePackets, APitStopCountsAndARefusedCarKeepsOnlyItsName) {
  // Cy has no pit phase running, so the report counts his stop and also resets the lane state to
  // 0.
  cars_[2]->race.pitLaneState = 3;
  Apply({60, 12, 0, 0});
  EXPECT_EQ(cars_[2]->race.pitStops, 1);
  EXPECT_EQ(cars_[2]->race.pitLaneState, 0);
  // The report of a stop under way here comes back while the car stands in
  // its box: its work goes on.
  cars_[0]->race.pitPhase = 1;
  cars_[0]->race.pitLaneState = 2;
  Apply({60, 10, 0, 0});
  EXPECT_EQ(cars_[0]->race.pitStops, 1);
  EXPECT_EQ(cars_[0]->race.pitLaneState, 2);
  RaceSlot& slot = gRaceState.slots[2];
  std::snprintf(slot.body.carName, sizeof slot.body.carName, "Kit Car");
  // Set to something other than 0, so that the clearing can be seen while the name beside it
  // survives.
  slot.body.setup.rearWing = 9;
  Apply({86, 12, 0, 0});
  EXPECT_STREQ(slot.body.carName, "Kit Car");
  EXPECT_EQ(slot.body.setup.rearWing, 0);
}

}  // namespace

namespace {

// A guest's driver going to the pits in a live race: the car's last impact
// report leaves for the host, then the car is released; a car of the same
// connection without impacts sends nothing.
TEST_F(RacePackets, ADriverWhoGoesToThePitsSendsItsLastImpactReportToTheHost) {
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  // TearDown does not put these two back, so the test keeps their values and restores them itself.
  const int32_t oldOn = gMultiplayerOn, oldHost = gIsHost;
  gMultiplayerOn = 1;
  gIsHost = 0;
  testsupport::PeerStream toHost(0, 0);
  for (int i = 0; i < 2; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    slot.info.kind = 0;
    slot.info.connectionIndex = 0;
    // From here the slot's pointer is the last one. Without the release the unique_ptr would free
    // the car a second time at the end of the test.
    cars_[i].release();  // going to the pits frees the car
  }
  // Fixed point again: 10 * 65536 leaves as the single byte 10. Only this car has a pending
  // impact, so one message is expected from the two cars.
  gRaceState.slots[0].car->impactAccumulators[0] = 10 * 65536;
  gRaceState.slots[0].car->pendingImpact = 1;
  // One packet names the connection and not a player, so it sends both of its drivers to the pits.
  // Cy keeps kind 2 and gets no line.
  EXPECT_EQ(Apply({static_cast<uint8_t>(PacketType::kToPits), 0, 0, 0}), 1);
  EXPECT_EQ(toHost.Messages(), (std::vector<std::vector<uint8_t>>{{kMsgImmediate, 48, 0, 10, 0}}));
  EXPECT_EQ(gRaceState.slots[0].car, nullptr);
  EXPECT_EQ(gRaceState.slots[1].car, nullptr);
  EXPECT_EQ(reports_.lines, (std::vector<std::string>{"Ann^8 pitted", "Bob^8 pitted"}));
  gMultiplayerOn = oldOn;
  gIsHost = oldHost;
  Provider<SessionProvider>::Install(nullptr);
}

}  // namespace

namespace {

TEST_F(RacePackets, TimeAddedCountsFromTheStartAndRanksTheResults) {
  // Before the green light only an autocross false start (kind 3) counts.
  gRaceState.raceFrame = 50;
  // Packet 50 carries id, seconds and kind. The seconds are stored as hundredths, so the 30 that
  // count here become 3000.
  EXPECT_EQ(Apply({50, 10, 45, 2}), 0);
  EXPECT_EQ(Apply({50, 10, 30, 3}), 1);
  EXPECT_EQ(cars_[0]->race.addedTime, 3000);
  gRaceState.raceFrame = 5000;
  // The sums build up from row to row: Ann's 3000 from the false start plus 4500 makes 7500, and
  // Bob's 2 s are 200. The unknown id leaves both as they are.
  const struct {
    uint8_t id, seconds, kind;
    int32_t applied, ann, bob;
  } cases[] = {
      {10, 45, 2, 1, 7500, 0},  // a wrong route
      {11, 2, 0, 1, 7500, 200},  // a hit object
      {99, 45, 2, 0, 7500, 200},  // nobody has that id
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id) * 100 + c.seconds);
    EXPECT_EQ(Apply({50, c.id, c.seconds, c.kind}), c.applied);
    EXPECT_EQ(cars_[0]->race.addedTime, c.ann);
    EXPECT_EQ(cars_[1]->race.addedTime, c.bob);
  }
  // Ann crosses the line first, but her 75 s put her behind Bob and Cy;
  // Bob's 2 s keep him ahead of Cy by a hundredth.
  ASSERT_EQ(Apply(Lap(10, 2, 3000, 6000)), 1);
  ASSERT_EQ(Apply(Lap(11, 2, 3000, 6299)), 1);
  ASSERT_EQ(Apply(Lap(12, 2, 3000, 6500)), 1);
  ASSERT_EQ(gRaceState.resultCount, 3);
  EXPECT_EQ(gRaceState.results[0].playerId, 11);
  EXPECT_EQ(gRaceState.results[0].raceTime, 6499u);
  EXPECT_EQ(gRaceState.results[0].penaltySeconds, 2);
  EXPECT_EQ(gRaceState.results[1].playerId, 12);
  EXPECT_EQ(gRaceState.results[2].playerId, 10);
  EXPECT_EQ(gRaceState.results[2].raceTime, 13500u);
  EXPECT_EQ(gRaceState.results[2].penaltySeconds, 75);
}

TEST_F(RacePackets, AnAutocrossRunsResultTakesItsAddedTime) {
  // Marks the layout as having a start of its own, which TearDown does not undo; the test sets it
  // back after the lap.
  gLayoutStart.defined = 1;
  gRaceState.raceLength = 1;
  cars_[1]->race.addedTime = 3000;  // a false start
  ASSERT_EQ(Apply(Lap(11, 1, 4210, 4210)), 1);
  gLayoutStart.defined = 0;
  ASSERT_EQ(gRaceState.resultCount, 1);
  // 4210 for the run plus 3000 added gives 7210, and the penalty is shown as 30 whole seconds.
  EXPECT_EQ(gRaceState.results[0].raceTime, 7210u);
  EXPECT_EQ(gRaceState.results[0].penaltySeconds, 30);
}

// The two "later" kinds turn into their servable forms at the car's next crossing; penalties that
// are already servable, time penalties and none stay as they are.
TEST_F(RacePackets, TheNextCrossingMakesADriveThroughOrStopGoServable) {
  const struct {
    uint8_t before, after;
  } cases[] = {
      {kPenaltyDriveThroughLater, kPenaltyDriveThrough},
      {kPenaltyStopGoLater, kPenaltyStopGo},
      {kPenaltyDriveThrough, kPenaltyDriveThrough},
      {kPenaltyAdd30, kPenaltyAdd30},
      {kPenaltyNone, kPenaltyNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    ASSERT_EQ(Apply({66, 10, c.before, 2}), 1);
    // Bob holds a penalty that could change too, so a crossing applied to the wrong car would
    // show.
    cars_[1]->race.penalty = kPenaltyStopGoLater;
    ASSERT_EQ(Apply(Split(10, 3, 2500)), 1);
    EXPECT_EQ(cars_[0]->race.penalty, c.after);
    EXPECT_EQ(cars_[1]->race.penalty, kPenaltyStopGoLater) << "another car's crossing";
  }
  // A crossing before the start changes nothing.
  ASSERT_EQ(Apply({66, 10, kPenaltyDriveThroughLater, 2}), 1);
  // The packet above was accepted during the race; now the frame goes back before the start, so
  // the crossing is refused with 0.
  gRaceState.raceFrame = 50;
  EXPECT_EQ(Apply(Split(10, 3, 2500)), 0);
  EXPECT_EQ(cars_[0]->race.penalty, kPenaltyDriveThroughLater);
}

TEST_F(RacePackets, ARemoteCarsSplitHoldsItsTimeOnScreen) {
  cars_[1]->remote = 1;
  // 360000 hundredths are one hour. A time from 1 up to 359999 can be held on screen; 0 and a full
  // hour leave the hold at 0.
  const struct {
    uint32_t time;
    int32_t hold;
  } cases[] = {{2500, 6000}, {359999, 6000}, {360000, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    cars_[1]->race.lapTimeHold = 0;
    ASSERT_EQ(Apply(Split(11, 3, c.time)), 1);
    EXPECT_EQ(cars_[1]->race.lapTimeHold, c.hold);
  }
}

// This copy is the second guest: its connection index is 2, its id 9.
TEST_F(RacePackets, OwnDriversAreFoundByConnectionIndexNotId) {
  RecordingSound sound;
  Provider<SoundProvider>::Install(&sound);
  // Three connections, with this copy at index 2. The ids set below differ from the indices, so
  // mixing up the two gives a wrong answer.
  ResetMultiplayerSession(3, 2);
  gConnections[1].id = 7;
  gConnections[2].id = 9;
  gRaceState.slots[0].info.connectionIndex = 2;  // Ann drives here
  gRaceState.slots[1].info.connectionIndex = 1;  // Bob on the first guest
  // 9 is this copy's id, so a search by id would take Cy for the local driver in place of Ann.
  gRaceState.slots[2].info.connectionIndex = 9;  // no such index
  reports_.lines.clear();
  // The stop of the driver on this copy brings no message; Bob's, reported next, does.
  ASSERT_EQ(Apply({60, 10, 0, 0}), 1);
  ASSERT_EQ(Apply({60, 11, 0, 0}), 1);
  EXPECT_EQ(reports_.lines, (std::vector<std::string>{"Bob^8 made a pit stop"}));
  // Only the driver's own copy hears a new penalty.
  ASSERT_EQ(Apply({66, 11, 5, 0}), 1);
  EXPECT_TRUE(sound.sounds.empty());
  ASSERT_EQ(Apply({66, 10, 5, 0}), 1);
  EXPECT_EQ(sound.sounds, (std::vector<UiSound>{UiSound::kError}));
  // sound is a local object, so the provider must drop it before the test returns.
  Provider<SoundProvider>::Install(nullptr);
}

}  // namespace
