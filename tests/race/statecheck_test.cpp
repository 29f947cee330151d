// The state checks of a multiplayer session: which state feeds which
// section of the record, the host's evaluation of a guest's reply (in sync,
// out of sync, the race-progress resync of a joining guest, the hold and the
// pause), the guest entering the race, and the program check of packets 61
// and 62. The host's guests are clients on local streams that the tests
// read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/grip.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/integritycheck.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "race/statecheck.h"
#include "services/session.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/tyre.h"
#include "world/trackworld.h"

namespace {

using testsupport::PeerStream;
using testsupport::RecordingReports;
using Record = std::vector<uint8_t>;

// The tests set the step counter to this value and never advance it by themselves, so every clock
// they expect is a plain sum on it, such as kClock + kStateCheckHoldSteps.
constexpr uint32_t kClock = 5000;
// The seed packet in StateCheckSeed carries these same four bytes in little-endian order, 34 12 34
// 12, so a reply to that packet can be compared with a record computed directly from this
// constant.
constexpr uint32_t kSeed = 0x12341234u;

// A host's live session of three connections (the host, "Anna" on client
// 0, "Bert" on client 1) and two participants with kit cars (the host's
// and Anna's) on a track world; everything put back afterwards.
class Session {
 public:
  // The members are built before this body runs, so the world it publishes already exists. The
  // session reset comes first because the flags, ids and names set after it have to survive.
  Session() {
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    ResetMultiplayerSession(3, 0);
    gMultiplayerOn = 1;
    gIsHost = 1;
    const char* const names[3] = {"Host", "Anna", "Bert"};
    for (int c = 0; c < 3; ++c) {
      gConnections[c].id = static_cast<uint8_t>(c * 2);
      std::strcpy(gConnections[c].name, names[c]);
    }
    gGameMode = GameMode::kLive;
    gSessionPhase = SessionPhase::kRace;
    gFramesDone = kClock;
    gRaceStartFrame = 1200;
    gTrackWorld = world.get();
    // The race state is cleared before the slots are filled, so nothing left by an earlier test
    // can enter a record.
    gRaceState = RaceState{};
    gRaceState.created = 1;
    gRaceState.slotCount = 2;
    // The two cars get different values (best laps 9000 and 9001, laps completed 3 and 4, player
    // ids 10 and 11). Bert has a connection but no slot, so the loop stops at two.
    for (int i = 0; i < 2; ++i) {
      cars[i] = carfix::LoadKitCar(i);
      RaceSlot& slot = gRaceState.slots[i];
      std::strcpy(slot.info.name, i ? "Anna" : "Host");
      slot.info.playerId = static_cast<uint8_t>(10 + i);
      slot.info.connectionIndex = static_cast<uint8_t>(i);
      slot.info.kind = 0;
      slot.car = cars[i].get();
      std::strcpy(slot.body.carName, gCarNames[i]);
      cars[i]->race.bestLap = 9000 + i;
      cars[i]->race.lapsCompleted = static_cast<uint16_t>(3 + i);
    }
    // This leaves the first byte of gStateCheck at 0, the mark of a host without a record, and the
    // check clocks in their starting state.
    ResetStateChecks();
  }
  // A destructor's body runs before the members are destroyed, so the global pointers to the world
  // and the cars are dropped here while those objects still live. The ready marks, session track
  // and game speed are reset by hand because rows of the section test change them.
  ~Session() {
    gTrackWorld = nullptr;
    gRaceState = RaceState{};
    ResetMultiplayerSession(1, 0);
    gMultiplayerOn = 0;
    gIsHost = 1;
    gGameMode = GameMode::kFrontEnd;
    gSessionPhase = SessionPhase::kOutsideRace;
    gRaceStartFrame = 0;
    std::memset(gReadyMarks, 0, sizeof gReadyMarks);
    gSessionTrack = SessionTrack{};
    gGameClock.gameSpeed = 1.0f;
    Provider<PacketProcessorProvider>::Install(nullptr);
  }

  // Returns a copy, because the next computation overwrites gStateCheck. The call also leaves its
  // result there, and that is what the host compares replies with, so whichever record is computed
  // last counts as the host's own.
  Record Compute(uint32_t seed = kSeed) {
    ComputeStateChecks(seed);
    return Record(gStateCheck, gStateCheck + kStateCheckBytes);
  }
  Car& HostCar() { return *cars[0]; }
  Car& GuestCar() { return *cars[1]; }

  // Declared ahead of the cars, so it is built before them and destroyed after them.
  carfix::KitBodies bodies;
  std::unique_ptr<TrackWorld> world = std::make_unique<TrackWorld>();
  std::unique_ptr<Car> cars[2];
  RecordingReports reports;
};

// The names of the sections (1..15) in which two records differ, and " MAIN"
// when the overall sums differ.
std::string Differences(const Record& a, const Record& b) {
  std::string out;
  for (int s = 0; s < kStateSectionCount; ++s)
    if (a[1 + s] != b[1 + s]) out += StateSectionName(s);
  // The name at index kStateSectionCount, one past the last section, is the label of the overall
  // sum. Each name brings its own leading space, so the pieces join without a separator.
  if (plat::LoadLe32(a.data() + 16) != plat::LoadLe32(b.data() + 16)) out += StateSectionName(kStateSectionCount);
  return out;
}

// Each row computes a record, makes one change and computes again with the same seed, so whatever
// differs comes from that change alone. A new piece of checked state needs a row here naming the
// sections it moves.
TEST(StateCheckSections, EachPieceOfStateFeedsItsOwnSection) {
  struct Row {
    const char* what;
    bool live;
    std::function<void(Session&)> change;
    const char* sections;  // the differing sections, then " MAIN" when any differs
  };
  // The expected names stand in section order, since Differences walks the record from front to
  // back. One change may reach several sections: a fourth connection moves both MPSYS and CONNS.
  const Row rows[] = {
      {"the race start step", true, [](Session&) { gRaceStartFrame += 1u << 24; }, " COUNT MAIN"},
      {"the session clock", true, [](Session&) { ++gFramesDone; }, " COUNT MAIN"},
      {"the environment", true, [](Session&) { gSessionTrack.environment = 1; }, " MPSYS MAIN"},
      {"the configuration", true, [](Session&) { gSessionTrack.config = 2; }, " MPSYS MAIN"},
      {"a fourth connection", true, [](Session&) { gConnectionCount = 4; }, " MPSYS CONNS MAIN"},
      {"a nickname", true, [](Session&) { gConnections[2].name[3] = 'T'; }, " CONNS MAIN"},
      // A section keeps only its register's low byte, which the last three
      // bytes taken reach only in its higher bytes: the overall sum holds
      // them.
      {"the wind setting", true, [](Session&) { gRaceState.wind = 2; }, " MAIN"},
      {"an administrator flag", true, [](Session&) { gConnections[1].admin = 1; }, " CONNS MAIN"},
      {"a vote", true, [](Session&) { gConnections[2].vote = 1; }, " VOTE MAIN"},
      {"a ready mark", true, [](Session&) { gReadyMarks[1] = 1; }, " READY MAIN"},
      {"the game speed", true, [](Session&) { gGameClock.gameSpeed = 0.5f; }, " RACE MAIN"},
      {"the gravity", true, [](Session& s) { s.world->gravity = -9.0f; }, " RACE MAIN"},
      {"a grip curve", true, [](Session&) { gGripCurveTables[3].samples[63] += 0.5f; }, " RACE MAIN"},
      {"the wind", true, [](Session& s) { s.world->windBaseSpeed = 3.0f; }, " RACE WIND MAIN"},
      {"a driver name", true, [](Session&) { gRaceState.slots[1].info.name[0] = 'a'; }, " PLY MAIN"},
      {"a start position", true, [](Session&) { gRaceState.slots[0].info.startPosition = 1; }, " PLY MAIN"},
      {"a car name", true, [](Session&) { gRaceState.slots[0].body.carName[0] ^= 0x20; }, " PLY MAIN"},
      {"a colour", true, [](Session&) { gRaceState.slots[1].body.colours.body[3][1] ^= 1; }, " COL MAIN"},
      {"a setup", true, [](Session&) { gRaceState.slots[1].body.setup.rearWing ^= 1; }, " SET MAIN"},
      {"the layout objects", true, [](Session& s) { s.world->layoutObjectCount = 3; }, " OBJS MAIN"},
      {"a car's mass", true, [](Session& s) { s.GuestCar().mass += 1.0f; }, " CAR MAIN"},
      {"a tyre", true, [](Session& s) { s.HostCar().tyreShapes[1].treadWidth += 0.01f; }, " WHL MAIN"},
      {"an engine", true, [](Session& s) { s.GuestCar().engine.peakTorque += 1.0f; }, " ENG MAIN"},
      {"a car's race progress", true, [](Session& s) { s.GuestCar().race.bestLap -= 1; }, " RES MAIN"},
      // Which copy drives a car is no part of the checked state.
      {"whose car is local", true, [](Session&) { gRaceState.slots[1].info.kind = 1; }, ""},
      // Outside a live session neither the cars nor the wind are checked.
      {"a car outside the race", false, [](Session& s) { s.GuestCar().race.bestLap -= 1; }, ""},
      {"the wind outside the race", false, [](Session& s) { s.world->windBaseSpeed = 3.0f; }, ""},
  };
  // The grip curves are global and the Session fixture does not restore them, so the test keeps
  // its own copy of the one table a row alters.
  const GripCurveTable savedCurve = gGripCurveTables[3];
  for (const Row& row : rows) {
    // A new session for each row keeps one row's change out of the next.
    Session s;
    // The mode is switched before the first record, so both records are taken outside the live
    // session and the switch itself cannot show as a difference.
    if (!row.live) gGameMode = GameMode::kRaceStopped;
    const Record before = s.Compute();
    row.change(s);
    const Record after = s.Compute();
    // Put back after the second record is taken; any earlier and the grip curve row would show no
    // difference.
    gGripCurveTables[3] = savedCurve;
    EXPECT_EQ(Differences(before, after), row.sections) << row.what;
  }
}

// The seed must leave the section bytes alone, or two machines could not tell from them which part
// of their state differs. It still has to change the overall sum.
TEST(StateCheckSections, EqualStateGivesEqualRecordsAndTheSeedMovesOnlyTheOverallSum) {
  Session s;
  EXPECT_EQ(gStateCheck[0], 0) << "no record before the first check";
  const Record first = s.Compute();
  EXPECT_EQ(first[0], 47);
  EXPECT_EQ(s.Compute(), first);
  const Record other = s.Compute(kSeed + 1);
  EXPECT_EQ(Differences(first, other), " MAIN");
}

TEST(StateCheckSeed, AGuestRepliesInTheStreamAndTheHostNotesTheStep) {
  Session s;
  // Type 36 in byte 0, then the seed from byte 4: 34 12 34 12 read in little-endian order is
  // 0x12341234, which is kSeed.
  const uint8_t seed[8] = {36, 0, 0, 0, 0x34, 0x12, 0x34, 0x12};
  {
    // Each role has its own log in its own scope, so the guest's packet 47 cannot be counted
    // against the host further down.
    testsupport::TransportLog log;
    gIsHost = 0;
    gOwnConnection = 1;
    // The last argument is the sending connection. Here the guest on connection 1 takes the seed
    // from the host, connection 0.
    EXPECT_EQ(ProgramPacketProcessors().ProcessSessionPacket(seed, 8, 0), 1);
    const std::vector<std::vector<uint8_t>> replies = log.OfType(47);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], Record(gStateCheck, gStateCheck + kStateCheckBytes));
    EXPECT_EQ(replies[0], s.Compute(kSeed)) << "the seed is the u32 at 4";
    // A seed from a guest is refused.
    std::memset(gStateCheck, 0, sizeof gStateCheck);
    // The record was zeroed just before, so a first byte still at 0 proves that the refused seed
    // computed nothing, beyond the return value of 0.
    EXPECT_EQ(ProgramPacketProcessors().ProcessSessionPacket(seed, 8, 2), 0);
    EXPECT_EQ(gStateCheck[0], 0);
  }
  {
    testsupport::TransportLog log;
    gIsHost = 1;
    gOwnConnection = 0;
    EXPECT_EQ(ProgramPacketProcessors().ProcessSessionPacket(seed, 8, 0), 1);
    EXPECT_TRUE(log.OfType(47).empty()) << "the host keeps its record";
    EXPECT_EQ(gStateCheck[0], 47);
    // The host stamps the step at which it handled its own seed, here 5000.
    EXPECT_EQ(gStateCheckClock.lastSeedStep, kClock);
  }
}


// The host with Anna (connection 1) on client 0 and Bert (connection 2) on
// client 1, its own record computed, both guests awaiting a reply.
class HostWithGuests : public Session {
 public:
  // The base constructor has finished by now, so the record covers the complete session. It also
  // stays in gStateCheck, where the reply handler finds it.
  HostWithGuests() {
    host = Compute();
    gConnections[1].awaitingSync = 1;
    gConnections[2].awaitingSync = 1;
  }
  // Anna's reply: the host's record with the given sections' bytes changed
  // (and the overall sum, as a real difference would).
  Record Reply(std::initializer_list<int> sections, bool mainToo = true) const {
    // Section s lies at byte 1 + s. The XOR with a nonzero value guarantees a different byte
    // whatever the host computed. An empty list changes just the low byte of the overall sum.
    Record r = host;
    for (int s : sections) r[1 + static_cast<size_t>(s)] ^= 0x5A;
    if (mainToo) r[16] ^= 1;
    return r;
  }
  int32_t Send(const Record& reply, int32_t from = 1) {
    return ProgramPacketProcessors().ProcessSessionPacket(reply.data(), kStateCheckBytes, from);
  }
  // The immediate packets a guest's client received.
  static std::vector<Record> Received(PeerStream& stream) {
    // Reading takes the messages off the stream: the resync test expects exactly one new packet
    // after every reply. Call this once, keep the result and filter it by type, as a second call
    // would miss what the first returned.
    std::vector<Record> packets;
    for (const std::vector<uint8_t>& m : stream.Messages())
      if (!m.empty() && m[0] == kMsgImmediate) packets.emplace_back(m.begin() + 1, m.end());
    return packets;
  }
  static std::vector<Record> OfType(const std::vector<Record>& packets, uint8_t type) {
    std::vector<Record> out;
    for (const Record& p : packets)
      if (!p.empty() && p[0] == type) out.push_back(p);
    return out;
  }
  // The text starts at byte 4 and is read up to its terminating zero; byte 1 of the same packet is
  // the alert value.
  static std::string Text(const Record& p) { return std::string(reinterpret_cast<const char*>(p.data() + 4)); }

  Record host;
  // The first number is the client and the second the connection, so Anna's stream is client 0 on
  // connection 1.
  PeerStream anna{0, 1};
  PeerStream bert{1, 2};
};

TEST(StateCheckReply, TheHostComparesAndReports) {
  // A guest already in sync is reported as OOS, one still joining as JOOS. The differing sections
  // follow in section order, and MAIN is named only if no section differs: changing CAR, RES and
  // the sum gives " CAR RES", changing the sum alone gives " MAIN".
  const std::string oos = "\x9B" " Anna^1 : OOS -";
  const std::string joos = "\x9B" " Anna^1 : JOOS -";
  struct Row {
    const char* what;
    std::function<void(HostWithGuests&)> setup;
    std::function<Record(HostWithGuests&)> reply;
    // Anna's connection after the reply. State 5 is kConnectionFailed. The host clears the
    // awaiting mark even when it then ignores the reply because of a hold, a pause or its own
    // missing record.
    uint8_t inSync, state, resyncs, awaiting;
    std::string line;  // the 43 both guests get ("" none)
    // Anna gets 3 when she falls out of sync and 2 when she fails while joining; Bert's copy of
    // the same line carries 0.
    uint8_t alert;     // its byte 1 for Anna
    size_t resyncPackets;
    const char* message;  // a line on the host's own message lines
  };
  const auto joining = [](HostWithGuests&) {};
  const auto inSync = [](HostWithGuests&) { gConnections[1].inSync = 1; };
  // The order of the host's tests shows in these rows: replies that are unexpected, held, paused
  // or without a host record to compare are dropped before any comparison. Only a joiner whose
  // sole differing section is RES gets packet 59 instead of failing, and only until five have been
  // sent.
  const Row rows[] = {
      {"a matching reply", joining, [](HostWithGuests& h) { return h.host; }, 1, 0, 0, 0, "", 0, 0, nullptr},
      {"a reply nobody waits for", [](HostWithGuests&) { gConnections[1].awaitingSync = 0; },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 0, 0, 0, 0, "", 0, 0, "Anna^8 - Unexpected Sync Reply"},
      {"a reply within the hold after a removal",
       [](HostWithGuests&) {
         gConnections[1].inSync = 1;
         // The hold is set with the clock turned back and the clock is then restored. With a hold
         // of H steps it ends at 5000 - (H - 1) + H = 5001, one step ahead of the current 5000, so
         // the reply is ignored.
         gFramesDone -= kStateCheckHoldSteps - 1;
         HoldStateChecks();
         gFramesDone += kStateCheckHoldSteps - 1;
       },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 1, 0, 0, 0, "", 0, 0, nullptr},
      {"a reply just past the hold",
       [](HostWithGuests&) {
         gConnections[1].inSync = 1;
         // Here the hold ends at 5000 - (H + 1) + H = 4999, one step behind the clock, so the same
         // reply is evaluated and fails Anna.
         gFramesDone -= kStateCheckHoldSteps + 1;
         HoldStateChecks();
         gFramesDone += kStateCheckHoldSteps + 1;
       },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 1, 5, 0, 0, oos + " CAR", 3, 0, nullptr},
      {"a reply while a joiner pauses the checks",
       [](HostWithGuests&) {
         gConnections[1].inSync = 1;
         PauseStateChecks();
       },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 1, 0, 0, 0, "", 0, 0, nullptr},
      {"a reply before the host's own record",
       [](HostWithGuests&) {
         gConnections[1].inSync = 1;
         // A zero first byte means that no record has been computed yet, so there is nothing to
         // judge the reply against.
         gStateCheck[0] = 0;
       },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 1, 0, 0, 0, "", 0, 0, nullptr},
      {"car and race progress differ", inSync, [](HostWithGuests& h) { return h.Reply({kSecRes, kSecCar}); }, 1, 5,
       0, 0, oos + " CAR RES", 3, 0, nullptr},
      {"only the overall sum differs", inSync, [](HostWithGuests& h) { return h.Reply({}); }, 1, 5, 0, 0,
       oos + " MAIN", 3, 0, nullptr},
      {"a joiner lacks only the race progress", joining, [](HostWithGuests& h) { return h.Reply({kSecRes}); }, 0, 0,
       1, 0, "", 0, 1, nullptr},
      {"a joiner lacks the race progress after five resyncs", [](HostWithGuests&) { gConnections[1].resyncCount = 5; },
       [](HostWithGuests& h) { return h.Reply({kSecRes}); }, 0, 5, 5, 0, joos + " RES", 2, 0, nullptr},
      {"a joiner differs in more than the race progress", joining,
       [](HostWithGuests& h) { return h.Reply({kSecCar, kSecRes}); }, 0, 5, 0, 0, joos + " CAR RES", 2, 0, nullptr},
      {"a guest in sync differs in the race progress", inSync, [](HostWithGuests& h) { return h.Reply({kSecRes}); },
       1, 5, 0, 0, oos + " RES", 3, 0, nullptr},
      {"a guest that failed already",
       [](HostWithGuests&) {
         gConnections[1].inSync = 1;
         // A failed guest stays failed, but no second line goes out to the guests.
         gConnections[1].state = kConnectionFailed;
       },
       [](HostWithGuests& h) { return h.Reply({kSecCar}); }, 1, 5, 0, 0, "", 0, 0, nullptr},
      {"a guest's copy", [](HostWithGuests&) { gIsHost = 0; }, [](HostWithGuests& h) { return h.Reply({kSecCar}); },
       0, 0, 0, 1, "", 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    HostWithGuests h;
    // The setup has to come before the reply is sent, as it alters the connection, the clocks or
    // the role that the handler reads.
    row.setup(h);
    h.Send(row.reply(h));
    const GameConnection& anna = gConnections[1];
    EXPECT_EQ(anna.inSync, row.inSync) << row.what;
    EXPECT_EQ(anna.state, row.state) << row.what;
    EXPECT_EQ(anna.resyncCount, row.resyncs) << row.what;
    EXPECT_EQ(anna.awaitingSync, row.awaiting) << row.what;
    EXPECT_EQ(gConnections[2].state, 0) << row.what << ": Bert";
    // Each stream is read once and the result is filtered twice below, for the line (43) and for
    // the resync (59).
    const std::vector<Record> toAnna = HostWithGuests::Received(h.anna);
    const std::vector<Record> toBert = HostWithGuests::Received(h.bert);
    const std::vector<Record> annaLines = HostWithGuests::OfType(toAnna, 43);
    const std::vector<Record> bertLines = HostWithGuests::OfType(toBert, 43);
    if (row.line.empty()) {
      EXPECT_TRUE(annaLines.empty() && bertLines.empty()) << row.what;
    } else if (annaLines.size() != 1 || bertLines.size() != 1) {
      // A wrong count is recorded without leaving the loop, which keeps the indexing below from
      // reading an empty list and lets the remaining rows run.
      ADD_FAILURE() << row.what << ": one line to each guest expected";
    } else {
      EXPECT_EQ(HostWithGuests::Text(annaLines[0]), row.line) << row.what;
      EXPECT_EQ(annaLines[0][1], row.alert) << row.what;
      EXPECT_EQ(HostWithGuests::Text(bertLines[0]), row.line) << row.what;
      EXPECT_EQ(bertLines[0][1], 0) << row.what;
    }
    EXPECT_EQ(HostWithGuests::OfType(toAnna, 59).size(), row.resyncPackets) << row.what;
    EXPECT_TRUE(HostWithGuests::OfType(toBert, 59).empty()) << row.what;
    // A null message means that the row makes no claim about the host's own lines, not that there
    // must be none.
    if (row.message) {
      ASSERT_FALSE(h.reports.messages.empty()) << row.what;
      EXPECT_EQ(h.reports.messages.back(), row.message) << row.what;
    }
  }
}

// Anna's differing record is made by altering her car on the host for one computation. The same
// record is then sent six times: five bring a resync and the sixth fails her.
TEST(StateCheckReply, AJoinerIsResentTheRaceProgressFiveTimesAndTheResyncMends) {
  HostWithGuests h;
  // Anna's copy holds other race progress for her car.
  const int32_t hostBest = h.GuestCar().race.bestLap;
  // Her best lap becomes 9051 against the host's 9001. Both fields belong to the race progress, so
  // RES is the only section to move.
  h.GuestCar().race.bestLap = hostBest + 50;
  h.GuestCar().race.pitStops = 1;
  const Record annas = h.Compute();
  h.GuestCar().race.bestLap = hostBest;
  h.GuestCar().race.pitStops = 0;
  // Needed after the car is restored: gStateCheck still holds Anna's record at this point, and her
  // replies would match it.
  ComputeStateChecks(kSeed);
  // The resync depends on RES being the only differing section, so the rest of the test means
  // nothing unless this holds.
  ASSERT_EQ(Differences(h.host, annas), " RES MAIN");

  std::vector<Record> resyncs;
  for (int i = 1; i <= kStateMaxResyncs; ++i) {
    // Every handled reply clears the mark, and without it the next one would be reported as
    // unexpected and bring no resync.
    gConnections[1].awaitingSync = 1;
    h.Send(annas);
    EXPECT_EQ(gConnections[1].resyncCount, i);
    EXPECT_EQ(gConnections[1].state, 0);
    const std::vector<Record> got = HostWithGuests::OfType(HostWithGuests::Received(h.anna), 59);
    ASSERT_EQ(got.size(), 1u) << "resync " << i;
    resyncs.push_back(got[0]);
  }
  // The count now stands at the limit of five, so this reply is judged as a failure although its
  // contents are the same.
  gConnections[1].awaitingSync = 1;
  h.Send(annas);
  EXPECT_EQ(gConnections[1].state, kConnectionFailed);
  const std::vector<Record> lines = HostWithGuests::OfType(HostWithGuests::Received(h.anna), 43);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(HostWithGuests::Text(lines[0]), "\x9B" " Anna^1 : JOOS - RES");
  EXPECT_EQ(lines[0][1], 2);

  // On Anna's copy the host's packet 59 puts her progress back: her next
  // record matches the host's.
  const std::vector<Record> blocks = resyncs;
  ASSERT_EQ(blocks[0].size(), 132u);
  EXPECT_EQ(blocks[0][1], 0);
  // The wrong progress is put back so that the packet has something to mend; the role is then
  // switched to the guest on connection 1, who takes it from connection 0.
  h.GuestCar().race.bestLap = hostBest + 50;
  h.GuestCar().race.pitStops = 1;
  gIsHost = 0;
  gOwnConnection = 1;
  EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(blocks[0].data(), 132, 0), 1);
  gIsHost = 1;
  gOwnConnection = 0;
  testsupport::DropQueuedPackets();
  // The whole record is compared, overall sum included, so packet 59 must restore both the best
  // lap and the pit stops and disturb nothing else that is checked.
  EXPECT_EQ(h.Compute(), h.host);
}

// Postponing only ever moves the next check later. From 0 it goes to kClock +
// kStateCheckPostponeSteps, while a check due at 6200 stays there.
TEST(StateCheckClocks, PostponingHoldingAndPausing) {
  Session s;
  PostponeSyncCheck();
  EXPECT_EQ(gStateCheckClock.nextCheckStep, kClock + kStateCheckPostponeSteps);
  // A check already due later stays where it is.
  gStateCheckClock.nextCheckStep = kClock + 1200;
  PostponeSyncCheck();
  EXPECT_EQ(gStateCheckClock.nextCheckStep, kClock + 1200);
  HoldStateChecks();
  EXPECT_EQ(gStateCheckClock.holdStep, kClock + kStateCheckHoldSteps);
  // A packet that changes checked state postpones: the wind.
  gStateCheckClock.nextCheckStep = 0;
  gGameMode = GameMode::kRaceStopped;
  const uint8_t wind[4] = {29, 1, 0, 0};
  EXPECT_EQ(ProgramPacketProcessors().ProcessSessionPacket(wind, 4, 0), 1);
  EXPECT_EQ(gStateCheckClock.nextCheckStep, kClock + kStateCheckPostponeSteps);
  // A new session forgets all of it.
  PauseStateChecks();
  ResetMultiplayerSession(3, 0);
  EXPECT_EQ(gStateCheckClock.paused, 0);
  EXPECT_EQ(gStateCheckClock.holdStep, 0u);
  EXPECT_EQ(gStateCheck[0], 0);
}

// Packet 41 from a guest is accepted only on the host, in a live race and with a track. It then
// lifts the pause, sends one packet 40, flushes the queue and postpones the next check. Each
// refusing row lacks one of the three conditions.
TEST(StateCheckClocks, AGuestEnteringTheRaceResumesTheChecksWithNewRaceConditions) {
  struct Row {
    const char* what;
    bool host, live, track;
    bool resumed;
  };
  const Row rows[] = {
      {"the host in a live race", true, true, true, true},
      {"a guest's copy", false, true, true, false},
      {"the setup screen", true, false, true, false},
      {"no track", true, true, false, false},
  };
  for (const Row& row : rows) {
    Session s;
    testsupport::TransportLog log;
    gIsHost = row.host ? 1 : 0;
    if (!row.live) gGameMode = GameMode::kRaceStopped;
    if (!row.track) gTrackWorld = nullptr;
    // The checks start out paused, so a refused packet shows as a pause that is still in force.
    PauseStateChecks();
    const uint8_t inGame[4] = {41, 0, 0, 0};
    EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(inGame, 4, 1), row.resumed ? 1 : 0) << row.what;
    EXPECT_EQ(gStateCheckClock.paused, row.resumed ? 0 : 1) << row.what;
    EXPECT_EQ(log.OfType(40).size(), row.resumed ? 1u : 0u) << row.what;
    EXPECT_EQ(log.Flushes() > 0, row.resumed) << row.what;
    if (row.resumed) {
      EXPECT_GE(gStateCheckClock.nextCheckStep, kClock + kStateCheckPostponeSteps) << row.what;
    }
  }
}

}  // namespace
